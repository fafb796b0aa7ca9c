// quillmark-cli convert, run as a process.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ConvertCommand : public testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("quillmark-convert-" + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // args go to the shell as they are; paths are quoted with quoted().
    Outcome run(const std::string& args, const std::string& input = "") {
        const fs::path in = write("stdin.bin", input);
        std::string command = quoted(QUILLMARK_CLI);
        command += " convert " + args;
        command += " < " + quoted(in) + " > " + quoted(dir_ / "out");
        command += " 2> " + quoted(dir_ / "err");
        const int raw = std::system(command.c_str());
        return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(dir_ / "out"),
                       read(dir_ / "err")};
    }
    static std::string quoted(const fs::path& path) {
        std::string text(1, '\'');
        text += path.string();
        text += '\'';
        return text;
    }

    fs::path dir_;
};

TEST_F(ConvertCommand, StandardInputKeepsLineEnds) {
    const Outcome r = run("--to hant", "一干下去\r\n皇后\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "一幹下去\r\n皇后\n");
    EXPECT_EQ(r.err, "");
}

// Pieces of the stream split characters and phrases; the output must not show it.
TEST_F(ConvertCommand, LongStandardInputAcrossReadPieces) {
    std::string input = "x";  // puts the three-byte characters off the piece boundary
    std::string expected = "x";
    while (input.size() < 3 * (1 << 20)) {
        input += "著名畫，";
        expected += "著名画，";
    }
    const Outcome r = run("--to hans", input);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected);  // too long to print
}

TEST_F(ConvertCommand, StandardInputBytesThatAreNotUtf8PassUnchanged) {
    const Outcome r = run("--to hant", "后\xFF后\xE4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "後\xFF後\xE4");
    EXPECT_NE(r.err.find("标准输入不是有效的UTF-8"), std::string::npos);
}

TEST_F(ConvertCommand, FileSignatureDroppedAndLineEndsMadeLf) {
    const fs::path file = write("a.txt", "\xEF\xBB\xBF后\r\n后\r后\n");
    const Outcome r = run("--to hant " + quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "後\n後\n後\n");
}

TEST_F(ConvertCommand, PhraseAcrossTheFileReadBoundary) {
    // 一 ends at 256 KiB, where one read piece ends and the next begins with
    // 干. The Chinese first line makes the file detected as UTF-8.
    const std::string head = "中文\n";
    const std::string padding((1 << 18) - head.size() - 3, 'a');
    const fs::path file = write("a.txt", head + padding + "一干下去");
    const Outcome r = run("--to hant " + quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == head + padding + "一幹下去");
}

TEST_F(ConvertCommand, FilesAreReadAsListedFilesInOrderAndBadOnesReported) {
    const fs::path first = write("1.txt", "后");
    // "第一章 夜雨\r\n这是一个测试文件，用来检查编码。\r\n" in GBK, with a stray
    // 0xFF that makes the reading fall back to GBK and drop it.
    const fs::path gbk =
        write("2.txt",
              "\xb5\xda\xd2\xbb\xd5\xc2\x20\xd2\xb9\xd3\xea\x0d\x0a\xd5\xe2\xca\xc7\xd2\xbb\xb8\xf6"
              "\xb2\xe2\xca\xd4\xce\xc4\xbc\xfe\xa3\xac\xd3\xc3\xc0\xb4\xbc\xec\xb2\xe9\xb1\xe0\xc2"
              "\xeb\xa1\xa3\xff\x0d\x0a");
    const fs::path third = write("3.txt", "發");
    const fs::path missing = dir_ / "missing.txt";
    const Outcome r = run("--to hant " + quoted(first) + " " + quoted(gbk) + " " + quoted(missing) +
                          " " + quoted(third));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "後第一章 夜雨\n這是一個測試文件，用來檢查編碼。\n發");
    EXPECT_NE(r.err.find(missing.string()), std::string::npos);
}

TEST_F(ConvertCommand, WidthAndCase) {
    struct Row {
        const char* to;
        std::string input;
        std::string output;
    } rows[] = {
        {"full", "a b!", "ａ　ｂ！"},   {"half", "ａ　ｂ！", "a b!"},
        {"upper", "straße", "STRASSE"}, {"lower", "ΟΔΟΣ", "οδος"},
        {"title", "it's ß", "It'S Ss"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        const Outcome r = run(std::string("--to ") + row.to, row.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, row.output);
    }
}

// Far more text than one read piece, so piece borders fall inside words,
// between a sigma and what decides it, and inside runs of combining marks.
// Each unit ends a word, so the whole converts unit by unit.
TEST_F(ConvertCommand, CaseOfATextLongerThanAPiece) {
    const std::string marks = [] {
        std::string run;
        for (int i = 0; i < 700; ++i) {
            run += "\u0301";
        }
        return run;
    }();
    const std::string unit = "ΟΔΟΣ" + marks + " ΑΣ" + marks + "Β it's straße ";
    struct Row {
        const char* to;
        std::string unit;
    } rows[] = {
        {"upper", "ΟΔΟΣ" + marks + " ΑΣ" + marks + "Β IT'S STRASSE "},
        {"lower", "οδος" + marks + " ασ" + marks + "β it's straße "},
        {"title", "Οδος" + marks + " Ασ" + marks + "β It'S Straße "},
    };
    std::string input = "中文\n";  // detected as UTF-8
    const std::size_t units = 3 * (1 << 20) / unit.size();
    for (std::size_t i = 0; i < units; ++i) {
        input += unit;
    }
    const fs::path file = write("long.txt", input);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        std::string expected = "中文\n";
        for (std::size_t i = 0; i < units; ++i) {
            expected += row.unit;
        }
        const Outcome fromFile = run(std::string("--to ") + row.to + " " + quoted(file));
        EXPECT_EQ(fromFile.status, 0);
        EXPECT_TRUE(fromFile.out == expected);  // too long to print
        const Outcome fromInput = run(std::string("--to ") + row.to, input);
        EXPECT_EQ(fromInput.status, 0);
        EXPECT_TRUE(fromInput.out == expected);
    }
}

TEST_F(ConvertCommand, UnknownTargetIsAUsageError) {
    const Outcome r = run("--to klingon", "abc");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

}  // namespace
