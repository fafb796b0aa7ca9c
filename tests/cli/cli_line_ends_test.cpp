// --line-ends on every command that writes files: crlf as the window
// writes, lf, and keep, each line end as its source had it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// Every kind of line end, and a last line without one.
const std::string kMixed = "第一行\r\n第二行\n第三行\r第四行\r\n\n末行";

// One run of a command. In `args`, the placeholders FILE and OUT are swapped by the loop for the
// temporary file and folder, and `expected` is the exact bytes `written` must hold afterwards.
struct Case {
    const char* name;
    std::vector<std::string> args;  // FILE is the mixed file, OUT the folder
    const char* written;            // the file to look at, in OUT
    std::string expected;
};

// Every case rewrites the same mixed file, so the expected bytes show how the style treated each
// kind of end. Under keep each source end survives; under crlf and lf every end is rewritten, the
// lone "\n" line included; the last line never gains an end.
TEST(CliLineEnds, EveryWritingCommand) {
    // The split case cuts the six lines two at a time, so piece 02 holds the third and fourth
    // lines with their own ends "\r" and "\r\n". The check cases compare the exact output bytes,
    // line ends included.
    const std::vector<Case> cases = {
        {"replace keep",
         {"replace", "--mode", "direct", "--literal", "--find", "二", "--replace", "2",
          "--line-ends", "keep", "FILE"},
         "mixed.txt",
         "第一行\r\n第2行\n第三行\r第四行\r\n\n末行"},
        {"replace crlf by default",
         {"replace", "--mode", "direct", "--literal", "--find", "二", "--replace", "2", "FILE"},
         "mixed.txt",
         "第一行\r\n第2行\r\n第三行\r\n第四行\r\n\r\n末行"},
        // (A special conversion that changes nothing here no longer writes.)
        {"replace lf",
         {"replace", "--find", "末", "--replace", "尾", "--line-ends", "lf", "FILE"},
         "mixed.txt",
         "第一行\n第二行\n第三行\n第四行\n\n尾行"},
        {"watermark keep",
         {"watermark", "--text", "印", "--file-at", "0", "--line-ends", "keep", "FILE"},
         "mixed.txt",
         "印第一行\r\n第二行\n第三行\r第四行\r\n\n末行"},
        {"split keep",
         {"split", "--by", "lines", "--lines", "2", "--naming", "0", "--out", "OUT/pieces",
          "--line-ends", "keep", "FILE"},
         "pieces/02 mixed.txt",
         "第三行\r第四行\r\n"},
        {"check keep",
         {"check", "--repair", "--to", "utf-8-bom", "--all", "--line-ends", "keep", "FILE"},
         "mixed.txt",
         "\xEF\xBB\xBF" + kMixed},
        {"check lf",
         {"check", "--repair", "--to", "gb18030", "--all", "--line-ends", "lf", "FILE"},
         "mixed.txt",
         "\xB5\xDA\xD2\xBB\xD0\xD0\n\xB5\xDA\xB6\xFE\xD0\xD0\n\xB5\xDA\xC8\xFD\xD0\xD0\n"
         "\xB5\xDA\xCB\xC4\xD0\xD0\n\n\xC4\xA9\xD0\xD0"},
    };
    // A fresh folder per case keeps one command's output from reaching the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("mixed.txt", kMixed);
        // Split writes into OUT/pieces, and that folder has to exist before the command runs.
        std::filesystem::create_directory(dir.path() / "pieces");
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            if (arg == "FILE") {
                args.push_back(file);
            } else if (arg.starts_with("OUT")) {
                // OUT is replaced by the folder path and the rest is kept, so "OUT/pieces" becomes
                // the folder followed by "/pieces".
                args.push_back(dir.path().string() + arg.substr(3));
            } else {
                args.push_back(arg);
            }
        }
        const auto result = runCli(args);
        // err is streamed so a failing case shows the program's own message.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readBytes(dir.file(c.written)), c.expected) << dir.names().size();
    }
}

// The first source has two LF ends and one CRLF, so LF is its commonest, and each inserted front
// line keeps LF, even the one before the second source. Both sources keep their own ends byte for
// byte.
TEST(CliLineEnds, MergeKeepsEachSourcesOwnAndInsertsInTheFirstOnesCommonest) {
    TempDir dir;
    const std::string first = dir.write("first.txt", "甲甲\n乙乙\n丙丙\r\n");
    const std::string mixed = dir.write("mixed.txt", kMixed);
    const auto result = runCli({"merge", "--out", dir.file("out.txt"), "--front", "【头】\n",
                                "--line-ends", "keep", first, mixed});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(dir.file("out.txt")), "【头】\n甲甲\n乙乙\n丙丙\r\n【头】\n" + kMixed);
}

// QUILLMARK_LINE_ENDS gives every writing command its default; the option
// given wins; a value that names no style is a usage error only where line
// ends are written.
TEST(CliLineEnds, TheEnvironmentGivesTheDefault) {
    // The replace arguments carry no --line-ends and no FILE (the loop appends the file), so the
    // environment alone picks the style.
    const std::string replace[] = {"replace", "--mode", "direct",    "--literal",
                                   "--find",  "二",     "--replace", "2"};
    // Each case sets QUILLMARK_LINE_ENDS to `value`. An `exitCode` of 2 means a usage error, and
    // then the file must still hold kMixed unchanged.
    const struct {
        const char* name;
        std::string value;
        std::vector<std::string> args;  // FILE, OUT as above
        const char* written;
        std::string expected;
        int exitCode;
    } cases[] = {
        {"replace lf",
         "lf",
         {std::begin(replace), std::end(replace)},
         "mixed.txt",
         "第一行\n第2行\n第三行\n第四行\n\n末行",
         0},
        {"the option wins",
         "lf",
         {"replace", "--mode", "direct", "--find", "二", "--replace", "2", "--line-ends", "crlf"},
         "mixed.txt",
         "第一行\r\n第2行\r\n第三行\r\n第四行\r\n\r\n末行",
         0},
        {"empty is no default",
         "",
         {std::begin(replace), std::end(replace)},
         "mixed.txt",
         "第一行\r\n第2行\r\n第三行\r\n第四行\r\n\r\n末行",
         0},
        {"watermark keep",
         "keep",
         {"watermark", "--text", "印", "--file-at", "0"},
         "mixed.txt",
         "印第一行\r\n第二行\n第三行\r第四行\r\n\n末行",
         0},
        {"merge lf",
         "lf",
         {"merge", "--out", "OUT/out.txt", "FILE"},
         "out.txt",
         "第一行\n第二行\n第三行\n第四行\n\n末行第一行\n第二行\n第三行\n第四行\n\n末行",
         0},
        {"split lf",
         "lf",
         {"split", "--by", "lines", "--lines", "2", "--naming", "0", "--out", "OUT/pieces"},
         "pieces/02 mixed.txt",
         "第三行\n第四行\n",
         0},
        {"repair lf",
         "lf",
         {"check", "--repair", "--to", "gb18030", "--all"},
         "mixed.txt",
         "\xB5\xDA\xD2\xBB\xD0\xD0\n\xB5\xDA\xB6\xFE\xD0\xD0\n\xB5\xDA\xC8\xFD\xD0\xD0\n"
         "\xB5\xDA\xCB\xC4\xD0\xD0\n\n\xC4\xA9\xD0\xD0",
         0},
        {"a wrong value", "cr", {std::begin(replace), std::end(replace)}, "mixed.txt", kMixed, 2},
        {"a wrong value under the option",
         "cr",
         {"replace", "--mode", "direct", "--find", "二", "--replace", "2", "--line-ends", "lf"},
         "mixed.txt",
         "第一行\n第2行\n第三行\n第四行\n\n末行",
         0},
        {"a wrong value where nothing is written", "cr", {"check"}, "mixed.txt", kMixed, 0},
    };
    // "merge lf" lists FILE once and the loop appends it again, giving merge two sources, so the
    // expected text is the LF form of kMixed twice in a row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("mixed.txt", kMixed);
        std::filesystem::create_directory(dir.path() / "pieces");
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(arg == "FILE"            ? file
                           : arg.starts_with("OUT") ? dir.path().string() + arg.substr(3)
                                                    : arg);
        }
        // Every case takes the mixed file as its last argument; the merge case takes it a second
        // time.
        args.push_back(file);
        // The variable is passed with the case's value, the empty one included, and an empty value
        // must act as if no default were set.
        const auto result = runCli(args, {}, {"env", "QUILLMARK_LINE_ENDS=" + c.value});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(readBytes(dir.file(c.written)), c.expected);
        // Only the rejected value checks err: the message names the variable, the bad value and
        // the three choices, then points to that command's help.
        if (c.exitCode == 2) {
            EXPECT_EQ(result.err,
                      "环境变量QUILLMARK_LINE_ENDS的值“cr”无效，可选的值：crlf、lf、keep\n"
                      "运行“quillmark-cli replace --help”查看用法。\n");
        }
    }
}

// Each bad call exits 2, and the file still holds what was written.
TEST(CliLineEnds, UsageErrors) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "abc\n");
    EXPECT_EQ(
        runCli({"replace", "--find", "a", "--replace", "b", "--line-ends", "cr", file}).exitCode,
        2);
    EXPECT_EQ(runCli({"check", "--to", "utf-8", file}).exitCode, 2);  // --to needs --repair
    // latin1 is not among the encodings --to accepts.
    EXPECT_EQ(runCli({"check", "--repair", "--to", "latin1", file}).exitCode, 2);
    EXPECT_EQ(readBytes(file), "abc\n");
}

// The ASCII file prints no row, so only the UTF-8 file would be converted.
TEST(CliCheck, DryRunPrintsTheRowsThatWouldChangeAndWritesNothing) {
    TempDir dir;
    const std::string ascii = dir.write("ascii.txt", "plain\r\n");
    const std::string utf8 = dir.write("utf8.txt", "第一章 夜雨，这是一个测试文件。\r\n");
    const auto result = runCli(
        {"check", "--repair", "--to", "gbk", "--all", "--dry-run", "--seed", "1", ascii, utf8});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The row as the file stands: still UTF-8, to be converted.
    EXPECT_EQ(result.out, utf8 + "\t第一章夜雨，这是一个测试文件。\tUTF-8\t需转码\n");
    // The file keeps its space and its CRLF, although the printed row shows the text without them.
    EXPECT_EQ(readBytes(utf8), "第一章 夜雨，这是一个测试文件。\r\n");
    // The summary goes to err and counts the one file that would be converted.
    EXPECT_NE(result.err.find("有1个需要转换为GBK（试运行，未写入任何文件）"), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace quillmark
