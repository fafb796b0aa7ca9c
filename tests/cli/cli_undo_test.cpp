// quillmark-cli undo: the journal every writing command keeps, taken back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/folder_snapshot.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::folderSnapshot;
using testkit::readBytes;
using testkit::TempDir;

class CliUndo : public ::testing::Test {
  protected:
    // The command with a state folder of the test's own.
    testkit::CliResult run(const std::vector<std::string>& args) {
        // Every run gets XDG_STATE_HOME pointing at state_, so each test's journal is its own and
        // starts empty.
        return testkit::runCli(args, {}, {"env", "XDG_STATE_HOME=" + state_.path().string()});
    }

    // Splits the stdout of undo --list into lines, then each line into its tab-separated fields.
    // For example, "a\tb\nc\n" gives {{"a", "b"}, {"c"}}.
    std::vector<std::vector<std::string>> list() {
        const auto result = run({"undo", "--list"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::vector<std::string>> rows;
        std::size_t start = 0;
        while (start < result.out.size()) {
            const std::size_t end = result.out.find('\n', start);
            std::vector<std::string> fields;
            std::string line = result.out.substr(start, end - start);
            for (std::size_t from = 0;;) {
                const std::size_t tab = line.find('\t', from);
                fields.push_back(line.substr(from, tab - from));
                if (tab == std::string::npos) {
                    break;
                }
                from = tab + 1;
            }
            rows.push_back(fields);
            start = end + 1;
        }
        return rows;
    }

    TempDir state_;
    TempDir dir_;
};

TEST_F(CliUndo, AReplaceIsListedUndoneAndItsUndoUndone) {
    const std::string a = dir_.write("a.txt", "夜雨\r\n");
    const std::string b = dir_.write("b.txt", "夜雨 夜雨\r\n");
    const std::vector<std::string> before = folderSnapshot(dir_.path());
    ASSERT_EQ(
        run({"replace", "--find", "夜雨", "--replace", "晴天", "--mode", "direct", a, b}).exitCode,
        0);
    const std::vector<std::string> after = folderSnapshot(dir_.path());

    auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 6u);
    EXPECT_EQ(rows[0][2], "替换");
    EXPECT_EQ(rows[0][3], "2");
    // 23 is the bytes of the two old files: "夜雨\r\n" is 8 and "夜雨 夜雨\r\n" is 15.
    EXPECT_EQ(rows[0][4], "23");  // the old contents, by size
    EXPECT_EQ(rows[0][5], "no");
    EXPECT_EQ(rows[0][1].size(), 25u) << rows[0][1];  // 2024-01-01T00:00:00+08:00
    const std::string first = rows[0][0];

    // A dry run prints one restore row per file, with two empty trailing fields, and leaves the
    // folder exactly as after the replace.
    const auto dry = run({"undo", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out, "restore\t" + b + "\t\t\nrestore\t" + a + "\t\t\n");
    EXPECT_EQ(folderSnapshot(dir_.path()), after);

    const auto undone = run({"undo"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(undone.err, "已恢复2个文件。\n");
    EXPECT_EQ(folderSnapshot(dir_.path()), before);
    // The undo is itself recorded: the first batch is now marked "yes", and a new batch follows
    // it.
    rows = list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][5], "yes");
    EXPECT_EQ(rows[1][2], "撤销");
    EXPECT_EQ(rows[1][5], "no");

    // An undone batch is not undone again; its undo is.
    EXPECT_EQ(run({"undo", "--id", first}).exitCode, 1);
    EXPECT_EQ(run({"undo", "--id", rows[1][0]}).exitCode, 0);
    EXPECT_EQ(folderSnapshot(dir_.path()), after);
}

TEST_F(CliUndo, AFileChangedSinceIsLeftAloneWithExitStatusOne) {
    const std::string a = dir_.write("a.txt", "abc");
    const std::string b = dir_.write("b.txt", "abc");
    ASSERT_EQ(run({"replace", "--special", "upper", a, b}).exitCode, 0);
    // b is changed after the batch, so undo must not overwrite it.
    dir_.write("b.txt", "mine");

    const auto dry = run({"undo", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 1);
    // For a skipped file, the fourth field of its row gives the reason, and even the dry run exits
    // 1.
    EXPECT_EQ(dry.out, "restore\t" + b + "\t\t“" + b +
                           "”在此次操作之后已被改动，未恢复\nrestore\t" + a + "\t\t\n");
    EXPECT_EQ(list()[0][2], "字母转成大写");

    const auto undone = run({"undo"});
    EXPECT_EQ(undone.exitCode, 1);
    EXPECT_EQ(undone.err,
              "已恢复1个文件。\n有1个文件未恢复：\n“" + b + "”在此次操作之后已被改动，未恢复\n");
    // a is still restored, even though b was refused.
    EXPECT_EQ(readBytes(a), "abc");
    EXPECT_EQ(readBytes(b), "mine");
}

TEST_F(CliUndo, EveryWritingCommandRecordsUnlessTold) {
    struct Case {
        std::vector<std::string> args;  // FILE arguments: a.txt, b.txt
        // operation is the expected name in the third field of the new batch. nullptr means the
        // command changes nothing and records no batch.
        const char* operation;          // nothing: no change, no batch
        bool brokenA = false;           // a.txt has a stray byte the repair takes out
    };
    const std::vector<Case> cases = {
        {{"check", "--repair"}, nullptr},
        {{"check", "--repair"}, "转码", true},
        {{"check", "--repair", "--to", "utf-16le", "--all"}, "转码"},
        {{"check", "--repair", "--to", "gbk", "--all", "--dry-run"}, nullptr},
        {{"rename", "--prefix", "p_"}, "更名"},
        {{"replace", "--find", "x", "--replace", "y"}, "替换"},
        {{"replace", "--special", "upper", "--line-ends", "lf"}, "字母转成大写"},
        {{"watermark", "--text", "WM", "--seed", "1"}, "插入水印"},
        {{"merge", "--out", "m.txt", "--delete-sources"}, "合并"},
        {{"split", "--by", "lines", "--naming", "1", "--delete-sources"}, "分割"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        // Each command runs first with --no-undo and then without. In both, a fresh folder gets
        // fresh a.txt and b.txt.
        for (const bool noUndo : {true, false}) {
            TempDir dir;
            std::vector<std::string> args = c.args;
            for (std::string& arg : args) {
                // Only "m.txt" is rewritten as a full path, so the merge output lands inside the
                // temp folder.
                arg = arg == "m.txt" ? dir.file(arg) : arg;
            }
            std::string a;
            // Twelve identical lines. With brokenA, the second line starts with a 0xFF byte that
            // the repair takes out.
            for (int i = 0; i < 12; ++i) {
                a += i == 1 && c.brokenA ? "\xFF第一章 夜雨，这是一个测试文件。\r\n"
                                         : "第一章 夜雨，这是一个测试文件。\r\n";
            }
            args.push_back(dir.write("a.txt", a));
            args.push_back(dir.write("b.txt", "x\r\n"));
            if (noUndo) {
                args.push_back("--no-undo");
            }
            const std::vector<std::string> before = folderSnapshot(dir.path());
            // state_ is shared by every case of this test, so the batch count is taken before each
            // run rather than assumed.
            const std::size_t batches = list().size();
            const auto done = run(args);
            ASSERT_EQ(done.exitCode, 0) << done.err;
            const auto rows = list();
            if (noUndo || c.operation == nullptr) {
                EXPECT_EQ(rows.size(), batches);
                continue;
            }
            ASSERT_EQ(rows.size(), batches + 1);
            EXPECT_EQ(rows.back()[2], c.operation);
            const auto undone = run({"undo"});
            EXPECT_EQ(undone.exitCode, 0) << undone.err;
            // Undoing the new batch must restore the folder to its snapshot from before the
            // command, whatever the command wrote, renamed or deleted.
            EXPECT_EQ(folderSnapshot(dir.path()), before);
        }
    }
}

TEST_F(CliUndo, NothingToUndoAndNoJournalPossible) {
    const auto nothing = run({"undo"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "没有可撤销的操作\n");
    // An id that matches no batch also exits 1.
    EXPECT_EQ(run({"undo", "--id", "20000101-000000-000000"}).exitCode, 1);

    // A state folder that cannot be made: the run goes on and says so.
    const std::string blocker = state_.write("file", "");
    const std::string a = dir_.write("a.txt", "abc");
    const auto result = testkit::runCli({"replace", "--special", "upper", a}, {},
                                        {"env", "XDG_STATE_HOME=" + blocker});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readBytes(a), "ABC");
    EXPECT_NE(result.err.find("无法记录撤销信息，此次操作将不能撤销："), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace quillmark
