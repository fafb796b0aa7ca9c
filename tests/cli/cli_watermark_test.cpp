/*
 * Runs quillmark-cli watermark as a separate process against files in temporary folders, and
 * checks what it prints, what it writes and its exit status. The preview tests read stdout row by
 * row through linesOf. The insertion tests compare exact file bytes and the stderr report. The
 * table of refusals checks that a rejected run leaves its file as it was: status 1 for values the
 * tool refuses, 2 for command lines that do not parse.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// Splits on '\n' only, so a final newline adds no empty row and any '\r' stays in its row. For
// example, "0\tab\n1\tab\n" gives {"0\tab", "1\tab"}, and empty text gives no rows.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The code set is a backslash and a tab, and each drawn code is one character long. Every row is
// therefore the mark with one of the two inserted between a and b, shown in escaped form so that
// no raw tab sits inside a row.
TEST(CliWatermark, PreviewPrintsTwentyThreeEscapedRowsAndWritesNothing) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "abc\n");
    const auto first = runCli({"watermark", "--text", "ab", "--code-chars", "\\\t", "--code-min",
                               "1", "--code-max", "1", "--seed", "7", "--preview", file});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> rows = linesOf(first.out);
    ASSERT_EQ(rows.size(), 23u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each row opens with its zero-based index and a tab: row 12 must start with "12\t", and
        // the rest is the shown mark.
        const std::string number = std::to_string(i) + "\t";
        ASSERT_EQ(rows[i].substr(0, number.size()), number);
        seen.insert(rows[i].substr(number.size()));
    }
    // As bytes these are a\\b and a\tb, each code written with a backslash escape, so both codes
    // turned up among the 23 rows.
    EXPECT_EQ(seen, (std::set<std::string>{"a\\\\b", "a\\tb"}));
    // A preview leaves the named file as it was; the repeat run below even drops the file and must
    // still print the same rows.
    EXPECT_EQ(readBytes(file), "abc\n");
    // The seed repeats the draws.
    EXPECT_EQ(runCli({"watermark", "--text", "ab", "--code-chars", "\\\t", "--code-min", "1",
                      "--code-max", "1", "--seed", "7", "--preview"})
                  .out,
              first.out);
}

// --code-min alone gives a length but no set to draw from, so row 5 carries the bare mark. With
// --codes, row 0 keeps "ab" right after its index and gains one or two more bytes.
TEST(CliWatermark, CodesAreOffUnlessASetIsGiven) {
    const auto plain = runCli({"watermark", "--text", "ab", "--code-min", "3", "--preview"});
    EXPECT_EQ(linesOf(plain.out).at(5), "5\tab");
    const auto digits =
        runCli({"watermark", "--text", "ab", "--codes", "3", "--code-at", "1", "--preview"});
    const std::string row = linesOf(digits.out).at(0);
    EXPECT_EQ(row.substr(0, 4), "0\tab");
    EXPECT_GE(row.size(), 5u);
    EXPECT_LE(row.size(), 6u);
}

// In a, the mark goes before lines one and three, and the LF ends come back as CRLF. b, one line
// with no end, gets the mark before it and no line end added. Two plus one makes the 3 in the
// stderr report, and nothing goes to stdout.
TEST(CliWatermark, InsertsAndReportsOnStderr) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n三\n四\n");
    const std::string b = dir.write("b.txt", "乙");
    const auto result = runCli({"watermark", "--text", "水印", "--file-at", "6", "--count", "2",
                                "--line-at", "2", "--line-pos", "0", a, b});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "成功插入3个水印！\n");
    EXPECT_EQ(readBytes(a), "水印一\r\n二\r\n水印三\r\n四\r\n");
    EXPECT_EQ(readBytes(b), "水印乙");
}

// A file of plain ASCII gets no mark and keeps its bytes while the UTF-8 one is marked, and one
// unmarked file is enough to make the status 1.
TEST(CliWatermark, AFileLeftUnchangedExitsWithOne) {
    TempDir dir;
    const std::string ascii = dir.write("ascii.txt", "plain\r\n");
    const std::string utf8 = dir.write("utf8.txt", "正文");
    const auto result = runCli({"watermark", "--text", "水印", ascii, utf8});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readBytes(ascii), "plain\r\n");
    EXPECT_EQ(readBytes(utf8), "水印正文");
    // rfind from position 0 matches only at the start, so this checks that stderr begins with the
    // summary; the unmarked file's path must follow somewhere after it.
    EXPECT_EQ(result.err.rfind("插入完成：共插入1个水印，有1个文件未插入水印，原文件未改动：\n", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(ascii), std::string::npos);
}

// Status 1 cases are values the tool itself refuses, each with its own message; status 2 cases
// fail as command lines, two of them with no message checked.
TEST(CliWatermark, RefusalsAndUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after "watermark"; a file follows
        int exitCode;
        std::string message;  // in stderr
    };
    const Case cases[] = {
        {"empty text", {"--text", ""}, 1, "请输入要插入的文本水印！"},
        {"count zero in the middle",
         {"--text", "W", "--file-at", "6", "--count", "0"},
         1,
         "中间位置数量“0”不能小于1！"},
        {"fixed below zero",
         {"--text", "W", "--file-at", "5", "--line-at", "2", "--line-pos", "-1"},
         1,
         "行中位置“-1”不能小于0！"},
        {"negative code length",
         {"--text", "W", "--codes", "1", "--code-max", "-2"},
         1,
         "干扰码字符数“-2”不能小于0！"},
        {"two code sets", {"--text", "W", "--codes", "1", "--code-chars", "xy"}, 2, ""},
        {"shift out of range", {"--text", "W", "--shift", "10"}, 2, ""},
        {"count no number", {"--text", "W", "--count", "x"}, 2, "“x”不是有效的数字！"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps one case's writes out of the next.
        TempDir dir;
        const std::string file = dir.write("a.txt", "abc");
        std::vector<std::string> args{"watermark"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
        // find of an empty string returns 0, never npos, so a case with "" checks only the status
        // and the file bytes.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(readBytes(file), "abc") << c.name;
    }
}

}  // namespace
}  // namespace quillmark
