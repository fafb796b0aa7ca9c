/*
 * Drives the split subcommand: each test writes sources into a TempDir, runs the program, and
 * checks the stdout rows, the stderr summary and which files exist afterwards. A row holds, tab
 * separated, a row number, the source path, the character offset where the piece starts, a number,
 * and the piece's file name. --dry-run reports the rows but writes no piece. Sources stay unless
 * --delete-sources is given and every piece was written. Refused or failed runs exit with 1, and
 * usage errors with 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// With no options the file is split at chapter headings, and the preface before the first heading
// joins the first piece, so that piece starts at offset 0. In characters, "序\n" and "第一章 起\n" and
// "甲\n" add up to 2 + 6 + 2 = 10, the start of the second piece.
TEST(CliSplit, DefaultsAsTheWindowStarts) {
    TempDir dir;
    const std::string a = dir.write("小说.txt", "序\n第一章 起\n甲\n第二章 承\n乙\n");
    const auto result = runCli({"split", a});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "1\t" + a + "\t0\t1\t01 第一章 起.txt\n2\t" + a + "\t10\t2\t02 第二章 承.txt\n");
    EXPECT_EQ(result.err, "成功将1个文件分割为2个文件！\n");
    // Pieces are written next to the source with CRLF line ends.
    EXPECT_EQ(readBytes(dir.file("02 第二章 承.txt")), "第二章 承\r\n乙\r\n");
    EXPECT_EQ(readBytes(a), "序\n第一章 起\n甲\n第二章 承\n乙\n");
}

TEST(CliSplit, OptionsChooseRuleCountsAndNames) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Each case lists only the fields after the source column. The loop below adds the row
        // number and source path to rebuild the full rows.
        std::string out;  // the rows after the source column, "|" between rows
    };
    const Case cases[] = {
        {"lines, blank lines not counted",
         {"--by", "lines", "--lines", "2", "--naming", "6"},
         "0\t1\t01.txt|5\t2\t02.txt"},
        {"lines, blank lines counted",
         {"--by", "lines", "--lines", "2", "--count-blank", "--naming", "3", "--width", "3"},
         "0\t1\ta 001.txt|3\t2\ta 002.txt|8\t3\ta 003.txt"},
        {"characters",
         {"--by", "chars", "--chars", "0.03", "--ratio", "100", "--naming", "0", "--start", "5"},
         "0\t1\t05 a.txt|3\t2\t06 a.txt|6\t3\t07 a.txt|9\t4\t08 a.txt"},
        {"another expression, two chapters a piece",
         {"--regex", "^[a-z]", "--chapters", "2"},
         "0\t1\t01 a.txt|8\t2\t02 d.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Character offsets of the lines: "a\n" at 0, the blank at 2, "b\n" at 3, " c\n" at 5,
        // "d\n" at 8. Two lines without blanks give starts 0 and 5; with blanks counted they give
        // 0, 3 and 8. The regex ^[a-z] skips " c", so two headings a piece gives pieces starting
        // at a (0) and d (8).
        const std::string a = dir.write("a.txt", "a\n\nb\n c\nd\n");
        std::vector<std::string> args{"split", "--dry-run"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(a);
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        std::string rows;
        std::size_t number = 1;
        std::size_t from = 0;
        // When find returns npos, substr takes the rest of the string as the last row. The update
        // then wraps from to 0, but the loop condition stops the loop.
        for (std::size_t bar = 0; bar != std::string::npos; from = bar + 1) {
            bar = c.out.find('|', from);
            rows +=
                std::to_string(number++) + "\t" + a + "\t" + c.out.substr(from, bar - from) + "\n";
        }
        EXPECT_EQ(result.out, rows) << c.name;
        // A dry run leaves the folder holding only the source.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"a.txt"}) << c.name << ": dry run";
    }
}

TEST(CliSplit, RowsEscapeTheirFields) {
    TempDir dir;
    // The file name contains a real backslash, and the row prints it doubled.
    const std::string a = dir.write("a\\b.txt", "第一章\t甲\n");
    const auto result = runCli({"split", "--dry-run", "--naming", "4", a});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A tab in the title gives the piece number; the backslash of the name is escaped.
    EXPECT_EQ(result.out, "1\t" + dir.file("a\\\\b.txt") + "\t0\t1\t01.txt\n");
}

// b's only piece is named "b 03" because numbering carries across sources: a's two one-line pieces
// took 01 and 02.
TEST(CliSplit, OutputFolderAndDeletion) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "out");
    const std::string a = dir.write("a.txt", "一\n二\n");
    const std::string b = dir.write("b.txt", "没有\n");
    const auto result = runCli({"split", "--by", "lines", "--naming", "1", "--out", dir.file("out"),
                                "--delete-sources", a, b});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(dir.file("out/a 01.txt")), "一\r\n");
    EXPECT_EQ(readBytes(dir.file("out/b 03.txt")), "没有\r\n");
    // Both sources are deleted once all their pieces are written, leaving only the output folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
}

// "." and a one-letter folder are folders like any other.
TEST(CliSplit, AOneCharacterOutputFolderIsAFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "o");
    const std::string a = dir.write("a.txt", "一\n二\n");
    // The shell starts in the temp folder, so "." and "o" are relative to it. The exit status must
    // be 0 for both.
    for (const char* out : {".", "o"}) {
        SCOPED_TRACE(out);
        const std::string command = "cd " + testkit::shellQuote(dir.path().string()) + " && " +
                                    testkit::shellQuote(QUILLMARK_CLI_PATH) +
                                    " split --by lines --lines 2 --naming 6 --no-undo --out " +
                                    out + " a.txt >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    EXPECT_EQ(readBytes(dir.file("01.txt")), "一\r\n二\r\n");
    EXPECT_EQ(readBytes(dir.file("o/01.txt")), "一\r\n二\r\n");
}

TEST(CliSplit, RefusedOrFailedExitsWithOneAndKeepsTheSources) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string message;
    };
    // "OUT_UNDER_FILE" becomes a path under the source file itself, a folder that cannot exist.
    // Naming by title would give the source's own name, so that case is refused. The last case
    // collides with the read-only 01.txt, so one piece cannot be written.
    const Case cases[] = {
        {"lines named by title",
         {"--by", "lines", "--naming", "4"},
         "按行分割时不能以章节名来命名！"},
        {"chapter count zero", {"--chapters", "0"}, "章节数不能小于1：“0”"},
        {"width not a number", {"--width", "宽"}, "“宽”不是有效的数字！"},
        {"expression refused", {"--regex", "(第"}, "(第"},
        {"output folder missing", {"--out", "OUT_UNDER_FILE"}, "输出文件夹不存在"},
        {"a piece on its own source", {"--naming", "4"}, "分割文件会覆盖列表中的文件"},
        {"a piece that cannot be written",
         {"--naming", "6", "--by", "lines"},
         "有1个分割文件未能写入，源文件均未删除"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string a = dir.write("第一章.txt", "第一章\n");
        // Marked read-only: not replaced, also for root.
        dir.write("01.txt", "别人的\n");
        std::filesystem::permissions(dir.file("01.txt"), std::filesystem::perms::owner_read);
        std::vector<std::string> args{"split", "--delete-sources"};
        for (const std::string& option : c.options) {
            args.push_back(option == "OUT_UNDER_FILE" ? a + "/out" : option);
        }
        args.push_back(a);
        const auto result = runCli(args);
        // Every case uses --delete-sources, yet the source must survive unchanged with exit status
        // 1.
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(readBytes(a), "第一章\n") << c.name;
    }
}

TEST(CliSplit, AnUnreadableFileFailsWhileTheOthersAreSplit) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一章\n");
    // The missing file comes first, yet a is still split and deleted. The run exits 1 only because
    // of the unreadable file.
    const auto result = runCli({"split", "--delete-sources", dir.file("missing.txt"), a});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readBytes(dir.file("01 第一章.txt")), "第一章\r\n");
    EXPECT_NE(result.err.find("以下1个文件无法读取，未分割：\n"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST(CliSplit, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"split", "--by", "words", "x"},
          std::vector<std::string>{"split", "--naming", "7", "x"}}) {
        // Each argument list holds a value the program refuses at parse time: args[2] names the
        // offending option in the failure message.
        EXPECT_EQ(runCli(args).exitCode, 2) << args[2];
    }
}

}  // namespace
}  // namespace quillmark
