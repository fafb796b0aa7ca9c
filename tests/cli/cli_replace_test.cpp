/*
 * Drives the replace subcommand of the built program end to end. Each test writes files into a
 * TempDir, runs the program through runCli or a bash pipeline, and checks the exit status, the
 * stdout rows, the stderr summary and the bytes left on disk. A file that is rewritten comes back
 * with CRLF line ends, while a file with nothing found, a refused run or a preview leaves the
 * bytes as they were. OptionsAndExitStatus is table-driven: each row gives options, contents
 * before and after, and the expected streams. The CliReplacePlan fixture moves the process working
 * directory into its temp folder for each test, because a plan named without --plan-file is read
 * from ReplacePlan.ini there.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "replace/replace_plan.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// Turns every "\n" into "\r\n" and copies other bytes, so "a\nb\n" gives "a\r\nb\r\n". Input must
// be LF-only: an existing "\r\n" would become "\r\r\n". Used to model how a rewritten file looks
// on disk.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// As the program receives them, the find text is \t|\\, which matches a tab or a backslash, and
// [\g<0>] wraps the whole match in brackets. In "a\tb\\c\n" the tab is at offset 1 and the
// backslash at offset 3. Those offsets make up the second column of the two rows.
TEST(CliReplace, PrintsEscapedRowsAndRewritesTheFiles) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "a\tb\\c\n");
    const std::string b = dir.write("b.txt", "none\n");
    const auto result = runCli({"replace", "--find", "\\t|\\\\", "--replace", "[\\g<0>]", a, b});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // In each row, a tab in the matched text or replacement is printed as \t and a backslash is
    // doubled, so the tab separators between columns stay unambiguous.
    EXPECT_EQ(result.out, a + "\t1\t\\t\t[\\t]\n" + a + "\t3\t\\\\\t[\\\\]\n");
    EXPECT_EQ(result.err, "已成功替换2处！\n");
    // Both matches are replaced in one rewrite, and the line end becomes CRLF.
    EXPECT_EQ(readBytes(a), "a[\t]b[\\]c\r\n");
    EXPECT_EQ(readBytes(b), "none\n");  // nothing found: not rewritten
}

// After 200,000 ASCII bytes the detector sees only the tail. 乾隆 in GBK is
// valid UTF-8 too ("Ǭ¡"), and read so, the lower case turned 乾 into 黔.
TEST(CliReplace, SpecialConversionKeepsAFewGbkCharactersAfterALongAsciiStart) {
    TempDir dir;
    std::string upper, lower;
    // 20000 lines of 11 bytes give 220,000 ASCII bytes before the last line, past the 200,000 the
    // comment above speaks of.
    for (int i = 0; i < 20000; ++i) {
        upper += "ABCDEFGHI\r\n";
        lower += "abcdefghi\r\n";
    }
    // Every ASCII letter must be lowered while the final line's four bytes come back unchanged.
    const std::string path = dir.write("a.txt", upper + "\xC7\xAC\xC2\xA1\r\n");
    const auto result = runCli({"replace", "--special", "lower", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // EXPECT_TRUE on == keeps a failure from printing both strings of over 220,000 bytes.
    EXPECT_TRUE(readBytes(path) == lower + "\xC7\xAC\xC2\xA1\r\n");
}

// A reader that stops reading (head) stops the run as Ctrl-C would: no
// temporary left, every file either replaced or as it was, and the status
// a pipeline expects of a program its closed pipe ended.
TEST(CliReplace, AClosedOutputStopsTheRunCleanly) {
    // 300 files of 4000 lines each give far more rows than head reads. The program is therefore
    // still writing after head has exited and closed the pipe.
    TempDir dir;
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "第" + std::to_string(i) + "章 夜雨\n";
    }
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(dir.write("f" + std::to_string(i) + ".txt", text));
    }
    // The command runs inside the temp folder so that f*.txt expands there. --jobs 1 handles the
    // files one at a time, and --no-undo keeps no journal. PIPESTATUS[0] makes the shell exit with
    // the program's status rather than head's.
    std::string command = "cd " + testkit::shellQuote(dir.path().string()) + " && " +
                          testkit::shellQuote(QUILLMARK_CLI_PATH) +
                          " replace --find 夜雨 --replace 晴 --jobs 1 --no-undo f*.txt 2>.err | "
                          "head -1 >.out; exit ${PIPESTATUS[0]}";
    // PIPESTATUS is a bash feature, and std::system runs /bin/sh, hence the explicit bash -c.
    const int raw = std::system(("bash -c " + testkit::shellQuote(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // 141 is 128 plus SIGPIPE's 13, the status a shell reports for a pipeline stage ended by its
    // closed pipe.
    EXPECT_EQ(WEXITSTATUS(raw), 141) << readBytes(dir.file(".err"));
    // Told as a Ctrl-C is.
    EXPECT_EQ(readBytes(dir.file(".err")).rfind("已取消：处理完", 0), 0u)
        << readBytes(dir.file(".err"));
    // Builds the fully replaced text. The 6 is the UTF-8 byte length of the two-character find
    // text.
    std::string replaced = text;
    for (std::size_t at = 0; (at = replaced.find("夜雨", at)) != std::string::npos;) {
        replaced.replace(at, 6, "晴");
    }
    // Counts files left untouched. At least one must be, which shows the run stopped before
    // reaching the end of the list.
    std::size_t untouched = 0;
    for (const std::string& file : files) {
        const std::string now = readBytes(file);
        untouched += now == text ? 1 : 0;
        // Each file is either exactly the original or the complete CRLF rewrite, never a partial
        // write.
        EXPECT_TRUE(now == text || now == withCrLf(replaced)) << file;
    }
    EXPECT_GT(untouched, 0u);
    // No entry whose name begins ".quillmark-" may remain in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".quillmark-", 0), std::string::npos)
            << entry.path();
    }
}

TEST(CliReplace, OptionsAndExitStatus) {
    // name labels the SCOPED_TRACE, and options go between "replace" and the path. In out, the
    // first "FILE" stands for the file's path. An err of "?" accepts any non-empty stderr.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string before, after;
        int exitCode;
        std::string out, err;
    };
    const Case cases[] = {
        {"preview writes nothing",
         {"--find", "B", "--replace", "x", "--mode", "preview"},
         "abc\n",
         "abc\n",
         0,
         "FILE\t1\tb\tx\n",
         ""},
        {"nothing found in a counting mode: nothing written",
         {"--find", "q", "--mode", "replace"},
         "abc\n",
         "abc\n",
         1,
         "",
         "未能找到“q”内容！\n"},
        {"nothing found in direct mode is no failure, and writes nothing",
         {"--find", "q", "--mode", "direct"},
         "abc\n",
         "abc\n",
         0,
         "",
         "替换成功！\n"},
        {"literal with case",
         {"--find", "A.", "--replace", "x", "--literal", "--ignore-case"},
         "a. A.\n",
         "a. x\r\n",
         0,
         "FILE\t3\tA.\tx\n",
         "已成功替换1处！\n"},
        {"case and no multi-line",
         {"--find", "^a", "--replace", "x", "--case", "--no-multiline"},
         "ab\na\n",
         "xb\r\na\r\n",
         0,
         "FILE\t0\ta\tx\n",
         "已成功替换1处！\n"},
        {"plain mode inserts as written",
         {"--find", "a.", "--replace", "\\n", "--mode", "plain"},
         "a.b\n",
         "\\nb\r\n",
         0,
         "",
         "替换成功！\n"},
        {"a value that looks like an option",
         {"--find=-x", "--replace=+"},
         "a-x\n",
         "a+\r\n",
         0,
         "FILE\t1\t-x\t+\n",
         "已成功替换1处！\n"},
        {"no find text", {"--replace", "x"}, "abc\n", "abc\n", 1, "", "请输入查找内容！\n"},
        {"a rejected template", {"--find", "a", "--replace", "\\q"}, "abc\n", "abc\n", 1, "", "?"},
        {"a kept file",
         {"--find", "b", "--replace", "\xF0\x9F\x98\x80", "--mode", "replace"},
         "abc\n",
         "abc\n",
         1,
         "",
         "?"},
        {"special conversion",
         {"--special", "hant"},
         "汉语的文字\n",
         "漢語的文字\r\n",
         0,
         "",
         "简体转繁体成功！\n"},
        {"test",
         {"--test", "--find", "b", "--replace", "x"},
         "abc\n",
         "abc\n",
         0,
         "",
         "原内容：\n【...abc...】\n替换为：\n【...axc...】\n"},
        {"test without a match",
         {"--test", "--find", "q"},
         "abc\n",
         "abc\n",
         1,
         "",
         "未能找到“q”内容！\n"},
    };
    // Each case gets a fresh TempDir, so no case sees another's rewrite.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("a.txt", c.before);
        std::vector<std::string> args{"replace"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(readBytes(path), c.after);
        std::string out = c.out;
        // Only the first FILE is replaced, which is enough because no expected out holds more than
        // one row.
        if (const auto at = out.find("FILE"); at != std::string::npos) {
            out.replace(at, 4, path);
        }
        EXPECT_EQ(result.out, out);
        if (c.err != "?") {
            EXPECT_EQ(result.err, c.err);
        } else {
            EXPECT_FALSE(result.err.empty());
        }
    }
}

// The plan file is looked up in the working directory.
class CliReplacePlan : public ::testing::Test {
  protected:
    // Saves the working directory before switching to the temp folder, since current_path changes
    // it for the whole process.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // Restoring it lets later tests in the same process see the original directory, and lets the
    // TempDir be removed from outside itself.
    void TearDown() override { std::filesystem::current_path(previous_); }
    TempDir dir;

  private:
    std::filesystem::path previous_;
};

// The plan file is written from defaultPlanFileBytes and must be byte-identical at the end: using
// a plan never rewrites it.
TEST_F(CliReplacePlan, UsesAListedPlanWithOptionsOverridingIt) {
    const std::string plans = defaultPlanFileBytes();
    dir.write("ReplacePlan.ini", plans);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string after;
    };
    // "删除多余空格": ^[ \u3000\s]+ to nothing, multi-line off.
    const Case cases[] = {
        {"the plan as stored", {}, "a\r\n  b\r\n"},
        {"multi-line given", {"--multiline"}, "a\r\nb\r\n"},
        {"replacement given", {"--replace", "-"}, "-a\r\n  b\r\n"},
    };
    // Given "  a\n  b\n", the stored plan with multi-line off lets ^ match only at the start of
    // the text, so only "a" loses its spaces. --multiline strips both lines, and --replace "-"
    // swaps the first run of spaces for "-".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("a.txt", "  a\n  b\n");
        // Direct mode prints no rows, so only the file bytes are checked.
        std::vector<std::string> args{"replace", "--plan", "删除多余空格", "--mode", "direct"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readBytes(path), c.after);
    }
    EXPECT_EQ(readBytes(dir.file("ReplacePlan.ini")), plans);
}

TEST_F(CliReplacePlan, AnUnknownPlanOrAMissingFileIsRefused) {
    const std::string path = dir.write("a.txt", "abc\n");
    // With no ReplacePlan.ini in the working folder, the run exits 1 and the message names the
    // file it looked for.
    const auto missing = runCli({"replace", "--plan", "删除空行", path});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("ReplacePlan.ini"), std::string::npos);
    // Never created by the command line.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ReplacePlan.ini")));

    dir.write("ReplacePlan.ini", defaultPlanFileBytes());
    // An unknown plan name is refused by name, and the file is left as it was.
    const auto unknown = runCli({"replace", "--plan", "没有这个", path});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("没有这个"), std::string::npos);
    EXPECT_EQ(readBytes(path), "abc\n");
}

// --plan-file reads the plans from any file (the window's, say), listed as
// the window lists them; the working folder's file is not looked at.
TEST_F(CliReplacePlan, PlansComeFromTheFileNamedAndAreListed) {
    // The window's plan file holds the defaults plus a third plan whose caption contains a tab.
    std::filesystem::create_directory(dir.path() / "window");
    const std::string windowPlans = dir.file("window/ReplacePlan.ini");
    dir.write("window/ReplacePlan.ini",
              defaultPlanFileBytes() +
                  // GBK, as the default content: 甲 is BC D7, 乙 D2 D2.
                  "Caption003=\xBC\xD7\tA\r\nFind003=\xBC\xD7\r\nReplace003=\xD2\xD2\r\n"
                  "Regular003=0\r\n"
                  "Caption005=not listed\r\n");
    dir.write("ReplacePlan.ini", "Caption001=here\r\nFind001=甲\r\nReplace001=丙\r\n");
    // Captions are listed one per line, with the tab in a caption printed as \t.
    const auto listed = runCli({"replace", "--list-plans", "--plan-file", windowPlans});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "删除空行\n删除多余空格\n甲\\tA\n");
    // Without --plan-file, the listing comes from the working folder's ReplacePlan.ini only.
    EXPECT_EQ(runCli({"replace", "--list-plans"}).out, "here\n");

    const std::string path = dir.write("a.txt", "甲甲\n");
    // The plan is chosen by its caption with a real tab, not by the escaped form the listing
    // prints.
    const auto used = runCli(
        {"replace", "--plan", "甲\tA", "--plan-file", windowPlans, "--mode", "direct", path});
    EXPECT_EQ(used.exitCode, 0) << used.err;
    EXPECT_EQ(readBytes(path), "乙乙\r\n");

    const auto missing = runCli({"replace", "--list-plans", "--plan-file", dir.file("none.ini")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.ini"), std::string::npos) << missing.err;
    // "here" exists only in the working folder's file, so naming the window's file makes it
    // unknown. The file keeps the contents of the previous run.
    const auto unknown =
        runCli({"replace", "--plan", "here", "--plan-file", windowPlans, "--mode", "direct", path});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "“" + windowPlans + "”中没有名为“here”的方案\n");
    EXPECT_EQ(readBytes(path), "乙乙\r\n");
}

}  // namespace
}  // namespace quillmark
