// The file list every command builds: FILE arguments, names read from
// --files-from lists (lines or NUL-separated, the standard input), and
// --from-dir with --recursive; entries absolute and normalised.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

class CliFileList : public ::testing::Test {
  protected:
    void SetUp() override { root_ = fs::canonical(dir_.path()).string(); }
    std::string write(const std::string& name, const std::string& bytes = "x") {
        fs::create_directories((fs::path(root_) / name).parent_path());
        return dir_.write(name, bytes);
    }
    // The command run in the test's folder.
    testkit::CliResult runHere(const std::vector<std::string>& args,
                               const std::string& input = {}) {
        return runCli(args, input, {"env", "-C", root_});
    }
    TempDir dir_;
    std::string root_;
};

// Names are taken byte for byte, in order, after the FILE arguments; the
// rows show them escaped, one a line.
TEST_F(CliFileList, NamesFromListsAreTakenExactlyAndKeepTheirOrder) {
    const std::string spaced = " two  spaces .txt";
    const std::string newline = "line\nbreak.txt";
    const std::string latin1 = "caf\xE9.txt";  // not UTF-8
    write("list.txt", "b.txt\n" + spaced + "\n\n" + latin1 + "\n");
    write("nul.lst", "b.txt" + std::string(1, '\0') + newline + std::string(1, '\0') + spaced +
                         std::string(1, '\0') + std::string(1, '\0') + "a.txt");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> entries;  // relative to the folder, as printed
    } cases[] = {
        {"lines after the arguments",
         {"list", "a.txt", "--files-from", "list.txt"},
         "",
         {"a.txt", "b.txt", spaced, latin1}},
        {"NUL-separated, a line feed in a name, no last NUL",
         {"list", "--files-from", "nul.lst", "-0"},
         "",
         {"b.txt", "line\\nbreak.txt", spaced, "a.txt"}},
        {"the standard input",
         {"list", "--files-from", "-", "--null"},
         "c.txt" + std::string(1, '\0') + "sub/../d.txt",
         {"c.txt", "d.txt"}},
        {"a line without its line feed, a CR kept",
         {"list", "--files-from=-"},
         "c.txt\r\nd.txt",
         {"c.txt\\r", "d.txt"}},
        {"two lists in order",
         {"list", "--files-from", "-", "--files-from", "list.txt", "z.txt"},
         "y.txt\n",
         {"z.txt", "y.txt", "b.txt", spaced, latin1}},
        {"an empty list", {"list", "--files-from", "-"}, "", {}},
    };
    for (const auto& c : cases) {
        std::string expected;
        for (const std::string& entry : c.entries) {
            expected += root_ + "/" + entry + "\n";
        }
        const auto result = runHere(c.args, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, expected) << c.name;
    }
}

TEST_F(CliFileList, ListsThatCannotBeReadFailAndUsageErrorsAreRefused) {
    write("a.txt", "abc");
    const auto missing = runHere({"replace", "--find", "a", "--files-from", "none.lst"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "无法读取文件列表“none.lst”：文件或文件夹不存在\n");
    const auto folder = runHere({"list", "--files-from", "."});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("无法读取文件列表“.”"), std::string::npos) << folder.err;
    const auto nul = runHere({"list", "-0", "a.txt"});
    EXPECT_EQ(nul.exitCode, 2);
    EXPECT_EQ(
        nul.err,
        "选项“--null”需要与“--files-from”一起使用\n运行“quillmark-cli list --help”查看用法。\n");
    const auto recursive = runHere({"list", "--recursive", "a.txt"});
    EXPECT_EQ(recursive.exitCode, 2);
    EXPECT_NE(recursive.err.find("“--recursive”需要与“--from-dir”一起使用"), std::string::npos);
    EXPECT_EQ(runHere({"list"}).exitCode, 2);
    EXPECT_EQ(readBytes(root_ + "/a.txt"), "abc");
}

// Every name becomes the absolute path it names, without "." or ".."; a
// ".." after a link goes up from where the link leads.
TEST_F(CliFileList, EntriesAreAbsoluteAndNormalised) {
    write("deep/er/x.txt");
    fs::create_directory_symlink(root_ + "/deep/er", root_ + "/link");
    const auto result = runHere({"list", "src/../out/a.txt", "./b.txt", root_ + "//c.txt",
                                 "link/../y.txt", "--from-dir", "deep/./er/"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, root_ + "/out/a.txt\n" + root_ + "/b.txt\n" + root_ + "/c.txt\n" + root_ +
                              "/deep/y.txt\n" + root_ + "/deep/er/x.txt\n");
}

// A folder's own files first, then each subfolder in name order (ignoring
// case), depth first; links are not followed and hidden folders not
// entered; the two filters look at each file's own name.
TEST_F(CliFileList, RecursionTakesSubfoldersInNameOrderAndFiltersEachName) {
    for (const char* name :
         {"b.txt", "A.txt", "z.md", "sub/第1章.txt", "sub/inner/第2章.txt", "sub/note.txt",
          "Sub2/第3章.TXT", ".git/第4章.txt", ".quillmark-undo-0/第5章.txt"}) {
        write(std::string("top/") + name);
    }
    write("elsewhere/第6章.txt");
    fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/top/sub/linked");
    fs::create_symlink(root_ + "/elsewhere/第6章.txt", root_ + "/top/第7章.txt");
    const struct {
        const char* name;
        std::vector<std::string> filters;
        std::vector<std::string> entries;
    } cases[] = {
        {"all files",
         {},
         {"A.txt", "b.txt", "z.md", "sub/note.txt", "sub/第1章.txt", "sub/inner/第2章.txt",
          "Sub2/第3章.TXT"}},
        {"extension",
         {"--ext", "*.txt,文本文件"},
         {"A.txt", "b.txt", "sub/note.txt", "sub/第1章.txt", "sub/inner/第2章.txt",
          "Sub2/第3章.TXT"}},
        {"name expression",
         {"--name-regex", "^第"},
         {"sub/第1章.txt", "sub/inner/第2章.txt", "Sub2/第3章.TXT"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"list", "--from-dir", "top", "--recursive"};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        std::string expected;
        for (const std::string& entry : c.entries) {
            expected += root_ + "/top/" + entry + "\n";
        }
        const auto result = runHere(args);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, expected) << c.name;
    }
    // Without --recursive, the folder alone, as "++" adds it.
    EXPECT_EQ(runHere({"list", "--from-dir", "top"}).out,
              root_ + "/top/A.txt\n" + root_ + "/top/b.txt\n" + root_ + "/top/z.md\n");
}

// However the list was given, a run is one batch, and one undo takes all of
// it back.
TEST_F(CliFileList, OneRunIsOneUndoBatchWhateverTheListsSource) {
    const std::string a = write("a.txt", "夜雨\r\n");
    write("b c.txt", "夜雨\r\n");
    write("dir/d.txt", "夜雨\r\n");
    write("dir/sub/e.txt", "夜雨\r\n");
    const TempDir state;
    const std::vector<std::string> runner = {"env", "-C", root_,
                                             "XDG_STATE_HOME=" + state.path().string()};
    const auto replace =
        runCli({"replace", "--find", "夜雨", "--replace", "晴天", "--mode", "direct", "a.txt",
                "--files-from", "-", "-0", "--from-dir", "dir", "--recursive"},
               std::string("b c.txt") + '\0', runner);
    ASSERT_EQ(replace.exitCode, 0) << replace.err;
    for (const char* name : {"a.txt", "b c.txt", "dir/d.txt", "dir/sub/e.txt"}) {
        EXPECT_EQ(readBytes(root_ + "/" + name), "晴天\r\n") << name;
    }
    const auto listed = runCli({"undo", "--list"}, {}, runner);
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;
    EXPECT_NE(listed.out.find("\t替换\t4\t"), std::string::npos) << listed.out;
    EXPECT_EQ(runCli({"undo"}, {}, runner).exitCode, 0);
    for (const char* name : {"a.txt", "b c.txt", "dir/d.txt", "dir/sub/e.txt"}) {
        EXPECT_EQ(readBytes(root_ + "/" + name), "夜雨\r\n") << name;
    }
    EXPECT_EQ(readBytes(a), "夜雨\r\n");
}

TEST_F(CliFileList, ConvertReadsItsFilesFromAList) {
    write("甲.txt", "简体\n");
    write("乙 丙.txt", "体\n");
    const auto result = runHere({"convert", "--to", "hant", "--files-from", "-", "-0"},
                                std::string("甲.txt") + '\0' + "乙 丙.txt" + '\0');
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "簡體\n體\n");
    // With an empty list there is nothing to convert: the standard input,
    // which held the list, is not read as text.
    const auto empty = runHere({"convert", "--to", "hant", "--files-from", "-"}, "");
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}

}  // namespace
}  // namespace quillmark
