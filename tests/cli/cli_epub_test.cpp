/*
 * Runs the epub command through the CLI on small texts in a fresh folder: a dry run prints one row
 * per section and writes nothing, a real run writes the book and prints its path, and undo removes
 * it. Conflicting options, an unknown chapter preset and an unreadable cover are refused without a
 * book.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::runCli;
using testkit::TempDir;

TEST(CliEpub, DryRunPrintsTheContentsAndWritesNothing) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "简短的开头\n第一卷 甲\n第一章 乙\n文\n");
    const testkit::CliResult result = runCli({"epub", "--dry-run", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string book = dir.file("a.epub");
    // The last two fields are start and length in characters: the five-character opening and its
    // line feed give 0 and 6, the volume line starts at 6 and is 6 long, and the chapter with its
    // text line takes the last 8 from 12.
    EXPECT_EQ(result.out, book + "\t" + file + "\t章\t前言\t0\t6\n" + book + "\t" + file +
                              "\t卷\t第一卷 甲\t6\t6\n" + book + "\t" + file +
                              "\t章\t第一章 乙\t12\t8\n");
    EXPECT_FALSE(fs::exists(book));
}

TEST(CliEpub, MakesTheBookPrintsItsPathAndUndoTakesItBack) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "第一章 乙\n文\n");
    fs::create_directory(dir.path() / "out");
    // --out names the folder; the book takes the text's base name with .epub.
    const testkit::CliResult made = runCli({"epub", "--out", dir.file("out"), file});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    const std::string book = dir.file("out/a.epub");
    EXPECT_EQ(made.out, book + "\n");
    EXPECT_EQ(made.err, "成功生成1本电子书！\n");
    EXPECT_TRUE(fs::exists(book));
    // undo with no arguments takes back the last run, removing the book.
    const testkit::CliResult undone = runCli({"undo"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_FALSE(fs::exists(book));
}

TEST(CliEpub, UsageErrorsAndRefusals) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "第一章\n");
    // Conflicting options and preset 7 are usage errors with exit 2; a missing cover is a refusal
    // with exit 1.
    EXPECT_EQ(runCli({"epub", "--chapter-preset", "1", "--chapter-regex", "x", file}).exitCode, 2);
    EXPECT_EQ(runCli({"epub", "--traditional", "--simplified", file}).exitCode, 2);
    EXPECT_EQ(runCli({"epub", "--chapter-preset", "7", file}).exitCode, 2);
    const testkit::CliResult refused = runCli({"epub", "--cover", dir.file("none.png"), file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("封面须是可读取的JPEG或PNG图片"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "a.epub"));
}

}  // namespace
}  // namespace quillmark
