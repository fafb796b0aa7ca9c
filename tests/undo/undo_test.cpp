// Every writing operation recorded as a batch and taken back: the folder as
// it was, name for name, byte for byte, mode for mode.
#include "undo/undo_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "check/encoding_check.h"
#include "common/random.h"
#include "merge/merge_run.h"
#include "output/output_batch.h"
#include "output/undo_journal.h"
#include "output/undo_recording.h"
#include "rename/rename_execution.h"
#include "rename/rename_rules.h"
#include "replace/replace_run.h"
#include "split/split_run.h"
#include "support/folder_snapshot.h"
#include "support/temp_dir.h"
#include "watermark/watermark_insertion.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::folderSnapshot;
using testkit::readBytes;
using testkit::TempDir;

// Runs each step at once with default RunSettings and ignores the step's name. This lets merge and
// split run inline, which in turn lets the forked KilledRun child stop in the middle of them.
const StepRunner kDirectSteps =
    [](std::string_view, const std::function<void(const RunSettings&)>& step) { step({}); };

// A stray byte in a UTF-8 novel: the repair rewrites it.
std::string brokenUtf8() {
    // Builds twelve identical CRLF lines and inserts a single 0xFF byte after the first line's
    // line end.
    std::string novel;
    for (int i = 0; i < 12; ++i) {
        novel += "第一章 夜雨，这是一个测试文件。\r\n";
    }
    // find returns the offset of the first "\r\n", and adding 2 moves past it. The stray byte
    // therefore starts the second line.
    const std::size_t lineEnd = novel.find("\r\n") + 2;
    return novel.substr(0, lineEnd) + "\xFF" + novel.substr(lineEnd);
}

// name labels the test instance and its printed parameter. recordedAs is the operation label that
// the recorded batch must carry. repair and convert share the label "转码".
struct Operation {
    const char* name;
    const char* recordedAs;
    // Runs the operation over the folder's listed files.
    std::function<void(const std::vector<std::string>& files, const TempDir& dir)> run;

    friend void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }
};

// Random(1) seeds the encoding check so that every run makes the same choices. The rows are then
// converted with the default settings, which rewrites the stray byte.
void repair(const std::vector<std::string>& files, const TempDir&) {
    Random random(1);
    std::vector<CodeCheckRow> rows = checkTextFileCodes(files, random);
    convertTextFileCode(rows);
}

// Every file into another encoding, line ends as each had them.
void convertAll(const std::vector<std::string>& files, const TempDir&) {
    Random random(1);
    std::vector<CodeCheckRow> rows = checkTextFileCodes(files, random);
    // all = true converts every checked file to UTF-16LE, not only the ones the check flags, and
    // Keep leaves each file's line ends as found.
    convertTextFileCode(
        rows, {},
        {.target = conversionTarget("utf-16le"), .all = true, .lineEnds = LineEndStyle::Keep});
}

void renameUpper(const std::vector<std::string>& files, const TempDir&) {
    const RenamePreview preview = previewRenameRule(files, "文件名转换成大写");
    renameFiles(*preview.rows);
}

void replaceText(const std::vector<std::string>& files, const TempDir&) {
    // Direct mode writes the change to the files. Later tests expect "晴天" in files that held "夜雨".
    runReplace(files, {.find = U"夜雨", .replacement = U"晴天", .mode = ReplaceMode::Direct});
}

void upperCase(const std::vector<std::string>& files, const TempDir&) {
    runSpecialReplace(files, SpecialConversion::Upper);
}

void watermark(const std::vector<std::string>& files, const TempDir&) {
    Random random(7);
    insertWatermarks(files,
                     {.watermark = {.text = U"WM", .shift = 0, .interference = {}},
                      .placement = {.fileLocation = 4, .lineLocation = 0}},
                     random);
}

// Into an output that is there already, the sources deleted.
void mergeAll(const std::vector<std::string>& files, const TempDir& dir) {
    // userFiles has already created 合并.txt, so the merge overwrites an existing output.
    // deleteSources always answers yes, so the sources are removed as well.
    runMerge({.files = files, .outputPath = dir.file("合并.txt")},
             {.run = kDirectSteps, .deleteSources = [] { return true; }});
}

void splitLines(const std::vector<std::string>& files, const TempDir&) {
    // The line count is passed as text. The piece numbers continue across sources: a.txt's twelve
    // lines give a 01 and a 02, and the shorter b.txt and c.txt give b 03 and c 04.
    runSplit({.files = files, .rule = SplitRule::Lines, .lineCount = "10", .naming = 1},
             {.run = kDirectSteps, .deleteSources = [] { return true; }});
}

// Tests pick entries by index: [1] rename, [2] replace, [5] merge and [6] split. Reordering this
// list silently changes what those tests run.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> all{
        {"repair", "转码", repair},           {"rename", "更名", renameUpper},
        {"replace", "替换", replaceText},     {"special", "字母转成大写", upperCase},
        {"watermark", "插入水印", watermark}, {"merge", "合并", mergeAll},
        {"split", "分割", splitLines},        {"convert", "转码", convertAll},
    };
    return all;
}

class UndoTest : public ::testing::Test {
  protected:
    // Resets both test hooks, so a failed test cannot leave link failure or the forced stop active
    // for the next test.
    void TearDown() override {
        setKeptLinkFailureForTesting(false);
        OutputBatch::stopProcessAfterForTesting(0);
    }

    // Three files of the user's with their own modes, and an earlier merge
    // output the merge replaces.
    std::vector<std::string> userFiles() {
        // The modes 0640 and 0604 differ from the default, so an undo that loses a file's mode
        // changes the snapshot. c.txt holds non-UTF-8 bytes. 合并.txt is not returned, so only the
        // merge touches it.
        std::vector<std::string> files = {files_.write("a.txt", brokenUtf8()),
                                          files_.write("b.txt", "夜雨 abc\r\n第二行\r\n"),
                                          files_.write("c.txt", "\xd2\xb9\xd3\xea night\r\n")};
        ::chmod(files[0].c_str(), 0640);
        ::chmod(files[1].c_str(), 0604);
        files_.write("合并.txt", "an earlier merge");
        return files;
    }

    // If nothing is undoable, the test fails, but runUndo is still called with an empty id so that
    // the caller gets a result.
    UndoResult undoLast() {
        const auto last = store_.lastUndoable();
        EXPECT_TRUE(last.has_value());
        return runUndo(store_, last ? last->id : std::string());
    }

    // Runs op recorded as the window and the command line record it.
    void record(const Operation& op, const std::vector<std::string>& files) {
        // The recording wraps the run, as the window and the command line do. An empty notice
        // afterwards means that recording raised no warning.
        UndoRecording recording(store_, op.recordedAs);
        op.run(files, files_);
        recording.finish();
        EXPECT_FALSE(recording.notice("t").has_value());
    }

    TempDir state_;
    TempDir files_;
    // The store lives inside the fixture's own state folder, so no test touches the user's
    // journals.
    UndoStore store_{state_.path() / "quillmark" / "undo"};
};

class EveryOperation : public UndoTest, public ::testing::WithParamInterface<Operation> {};

// The sequence is record, undo, undo the undo and undo again. Each undo must leave nothing behind
// and must reproduce the earlier snapshot exactly.
TEST_P(EveryOperation, IsTakenBackAndItsUndoRedoesIt) {
    const Operation& op = GetParam();
    const std::vector<std::string> files = userFiles();
    const std::vector<std::string> before = folderSnapshot(files_.path());

    record(op, files);
    const std::vector<std::string> after = folderSnapshot(files_.path());
    ASSERT_NE(after, before);
    const auto batch = store_.lastUndoable();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->operation, op.recordedAs);

    const UndoResult undone = undoLast();
    EXPECT_EQ(undone.leftAlone, std::vector<std::string>{});
    EXPECT_GT(undone.restored, 0u);
    EXPECT_EQ(folderSnapshot(files_.path()), before);
    // A successful undo is itself recorded, and it becomes the batch that is offered next.
    EXPECT_EQ(store_.lastUndoable()->operation, "撤销");

    // The undo is a batch of its own: undoing it gives the result back.
    const UndoResult redone = undoLast();
    EXPECT_EQ(redone.leftAlone, std::vector<std::string>{});
    EXPECT_EQ(folderSnapshot(files_.path()), after);
    // The third undo takes back the redo, which returns the folder to its state before the
    // operation.
    EXPECT_EQ(undoLast().leftAlone, std::vector<std::string>{});
    EXPECT_EQ(folderSnapshot(files_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Operations, EveryOperation, ::testing::ValuesIn(operations()),
                         [](const auto& info) { return std::string(info.param.name); });

// The last batch's journal, read back.
Journal lastJournal(const UndoStore& store) {
    // The last entry of batches() is read as the batch just recorded.
    return readJournal(store.journalOf(store.batches().back().id));
}

TEST_F(UndoTest, AFileChangedAfterTheBatchIsLeftAloneAndNamed) {
    const std::vector<std::string> files = userFiles();
    const std::string b = files[1];
    const std::string before = readBytes(files[0]);
    record(operations()[2], files);  // replace
    files_.write("b.txt", "another program's b");

    // c.txt reads as no 夜雨: the replace left it as it was, unrecorded.
    const UndoResult undone = undoLast();
    EXPECT_EQ(undone.restored, 1u);
    EXPECT_EQ(undone.leftAlone,
              std::vector<std::string>{"“" + b + "”在此次操作之后已被改动，未恢复"});
    EXPECT_EQ(readBytes(b), "another program's b");
    EXPECT_EQ(readBytes(files[0]), before);
    // The first notice gives the restored count. The second is a warning that repeats the
    // left-alone line.
    ASSERT_EQ(undone.notices.size(), 2u);
    EXPECT_EQ(undone.notices[0].text, "已恢复1个文件。");
    EXPECT_EQ(undone.notices[1].kind, NoticeKind::Warning);
    EXPECT_NE(undone.notices[1].text.find(undone.leftAlone[0]), std::string::npos);
    // Taken back as far as it could be: not offered again.
    EXPECT_EQ(store_.lastUndoable()->operation, "撤销");
}

// The rename turns a.txt into A.txt and other.txt into OTHER.txt. A new a.txt then blocks the way
// back, so A.txt keeps its content while OTHER.txt returns and is listed as a from/to pair. This
// relies on a.txt and A.txt being distinct names in the temporary folder.
TEST_F(UndoTest, ANameTakenAgainIsNotOverwritten) {
    const std::string a = files_.write("a.txt", "a");
    const std::string other = files_.write("other.txt", "o");
    record(operations()[1], {a, other});  // to A.txt, OTHER.txt
    files_.write("a.txt", "a new file of the user's");

    const UndoResult undone = undoLast();
    EXPECT_EQ(undone.leftAlone, std::vector<std::string>{"“" + a + "”处已有其他文件，未恢复"});
    EXPECT_EQ(readBytes(a), "a new file of the user's");
    EXPECT_EQ(readBytes(files_.file("A.txt")), "a");
    EXPECT_EQ(readBytes(other), "o");
    EXPECT_EQ(
        undone.renamedBack,
        (std::vector<std::pair<std::string, std::string>>{{files_.file("OTHER.txt"), other}}));
}

// Cancelled before any file: nothing restored, and the batch is offered
// again as it was.
TEST_F(UndoTest, ACancelledUndoLeavesTheBatchToUndo) {
    const std::vector<std::string> files = userFiles();
    const std::vector<std::string> before = folderSnapshot(files_.path());
    record(operations()[2], files);  // replace
    const std::vector<std::string> after = folderSnapshot(files_.path());
    const std::string id = store_.lastUndoable()->id;

    // The cancel flag is already set when the undo starts, so it stops before the first file. The
    // notice counts 0 restored and 2 left, because only a.txt and b.txt were changed.
    const std::atomic<bool> cancel{true};
    const UndoResult cancelled = runUndo(store_, id, {.cancel = &cancel});
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.restored, 0u);
    ASSERT_FALSE(cancelled.notices.empty());
    EXPECT_EQ(cancelled.notices[0].text, "撤销已取消：已恢复0个文件，其余2个文件未恢复。");
    EXPECT_EQ(folderSnapshot(files_.path()), after);
    // A cancelled undo records nothing, so the same batch stays the last undoable one, and a full
    // undo afterwards still works.
    EXPECT_EQ(store_.lastUndoable()->id, id);

    EXPECT_EQ(undoLast().leftAlone, std::vector<std::string>{});
    EXPECT_EQ(folderSnapshot(files_.path()), before);
}

// After the split, b 03.txt is rewritten. The plan must not change any file, and it lists the
// sources c, b, a first, then the pieces from c 04 back to a 01.
TEST_F(UndoTest, ADryRunListsTheStepsAndChangesNothing) {
    const std::vector<std::string> files = userFiles();
    record(operations()[6], files);  // split, the sources deleted
    files_.write("b 03.txt", "changed piece");
    const std::vector<std::string> after = folderSnapshot(files_.path());

    const UndoPlan plan = planUndo(store_, store_.lastUndoable()->id);
    EXPECT_EQ(folderSnapshot(files_.path()), after);
    std::vector<std::string> rows;
    // Each row holds the step's numeric action, the file name and the reason only when the step
    // would not be taken back.
    for (const UndoStep& step : plan.steps) {
        rows.push_back(std::to_string(static_cast<int>(step.action)) + " " +
                       fs::path(step.path).filename().string() + " " +
                       (step.takenBack ? "" : step.reason));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"3 c.txt ", "3 b.txt ", "3 a.txt ", "2 c 04.txt ",
                                              "2 b 03.txt “" + files_.file("b 03.txt") +
                                                  "”在此次操作之后已被改动，未恢复",
                                              "2 a 02.txt ", "2 a 01.txt "}));
}

// Preview-only mode writes nothing, so finishing the recording leaves no batch id and an empty
// store.
TEST_F(UndoTest, ARunThatChangesNothingLeavesNoBatch) {
    const std::vector<std::string> files = userFiles();
    UndoRecording recording(store_, "替换");
    runReplace(files, {.find = U"夜雨", .replacement = U"x", .mode = ReplaceMode::PreviewOnly});
    recording.finish();
    EXPECT_FALSE(recording.batchId().has_value());
    EXPECT_TRUE(store_.batches().empty());
}

// The store path runs through a regular file, so the journal folder cannot be created. The
// replacement still happens, and the notice must start with the "cannot record undo" text.
// rfind(prefix, 0) == 0 checks for a prefix.
TEST_F(UndoTest, ARunWhoseJournalCannotBeMadeGoesOnAndSaysSo) {
    const std::string blocker = state_.write("not-a-folder", "");
    const UndoStore nowhere(fs::path(blocker) / "quillmark" / "undo");
    const std::string b = files_.write("b.txt", "夜雨");
    UndoRecording recording(nowhere, "替换");
    replaceText({b}, files_);
    recording.finish();
    EXPECT_EQ(readBytes(b), "晴天");
    const auto notice = recording.notice("文本替换");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->text.rfind("无法记录撤销信息，此次操作将不能撤销：", 0), 0u) << notice->text;
}

// Killed in the middle (the injected stop ends a forked child as a kill
// would): the undo takes back what reached the disk and nothing else. The
// merge is stopped between the deletions of its sources.
class KilledRun : public UndoTest, public ::testing::WithParamInterface<Operation> {};

// The child stops after two files and exits with kStoppedExitStatus. Reaching _exit(0) would mean
// the stop never fired, and the status check would fail. The undo must then restore exactly those
// two files and reproduce the first snapshot.
TEST_P(KilledRun, IsUndoneToTheStateBefore) {
    const Operation& op = GetParam();
    std::vector<std::string> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        files.push_back(files_.write(name, std::string("夜雨 ") + name));
    }
    const std::vector<std::string> before = folderSnapshot(files_.path());
    const pid_t child = ::fork();
    if (child == 0) {
        // The hook is set only in the forked child, so the parent's undo runs without it.
        OutputBatch::stopProcessAfterForTesting(2);
        UndoRecording recording(store_, op.recordedAs);
        op.run(files, files_);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), OutputBatch::kStoppedExitStatus);
    ASSERT_NE(folderSnapshot(files_.path()), before);

    const UndoResult undone = undoLast();
    EXPECT_EQ(undone.restored, 2u);
    EXPECT_EQ(undone.leftAlone, std::vector<std::string>{});
    EXPECT_EQ(folderSnapshot(files_.path()), before);
}

// Only rename, replace, merge and split are run in killed children.
INSTANTIATE_TEST_SUITE_P(Operations, KilledRun,
                         ::testing::Values(operations()[1], operations()[2], operations()[5],
                                           operations()[6]),
                         [](const auto& info) { return std::string(info.param.name); });

// A store limited to two batches keeps the last two of three runs and deletes the first run's kept
// folder. Alternating full and half width changes the file on every run.
TEST_F(UndoTest, RetentionDropsTheOldestBatchAndFreesItsContents) {
    const UndoStore two(state_.path() / "two", {.batches = 2});
    // Its letter changes width each run: each run rewrites it.
    const std::string a = files_.write("a.txt", "夜雨a");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        UndoRecording recording(two, "替换");
        runSpecialReplace({a},
                          i % 2 == 0 ? SpecialConversion::FullWidth : SpecialConversion::HalfWidth);
        recording.finish();
        ids.push_back(*recording.batchId());
    }
    std::vector<std::string> kept;
    for (const JournalHeader& batch : two.batches()) {
        kept.push_back(batch.id);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{ids[1], ids[2]}));
    EXPECT_FALSE(fs::exists(two.keptFolderOf(ids[0])));
    EXPECT_TRUE(fs::exists(two.keptFolderOf(ids[1])));

    // By size: a batch of a 9-byte file fits a limit of 10 bytes, two do
    // not; the current one always stays.
    const UndoStore small(state_.path() / "small", {.bytes = 10});
    // After three runs the letter is full width again, so the file is reset. Otherwise the next
    // full-width run would change nothing and record no batch.
    files_.write("a.txt", "夜雨a");
    std::vector<std::string> smallIds;
    // "夜雨a" is 7 UTF-8 bytes and becomes 9 when the letter is full width. The second batch keeps
    // that 9-byte version. Together with the first batch's 7 bytes the total is 16, which exceeds
    // 10, so only the newest batch stays.
    for (int i = 0; i < 2; ++i) {
        UndoRecording recording(small, "替换");
        runSpecialReplace({a},
                          i % 2 == 0 ? SpecialConversion::FullWidth : SpecialConversion::HalfWidth);
        recording.finish();
        smallIds.push_back(*recording.batchId());
    }
    ASSERT_EQ(small.batches().size(), 1u);
    EXPECT_EQ(small.batches()[0].id, smallIds[1]);
    EXPECT_EQ(small.batches()[0].keptBytes, 9u);
    EXPECT_FALSE(fs::exists(small.keptFolderOf(smallIds[0])));
}

// A batch set aside but not freed (the run that dropped it was killed while
// its old files went) is no longer offered, and the next run frees it.
TEST_F(UndoTest, ABatchSetAsideIsFreedByTheNextRun) {
    const std::string a = files_.write("a.txt", "夜雨a");
    std::string first;
    {
        UndoRecording recording(store_, "替换");
        runSpecialReplace({a}, SpecialConversion::FullWidth);
        recording.finish();
        first = *recording.batchId();
    }
    // A batch that has been set aside is no longer listed, but its kept content stays on disk
    // until the next recording runs.
    ASSERT_TRUE(store_.setAside(first));
    EXPECT_TRUE(store_.batches().empty());
    EXPECT_TRUE(fs::exists(store_.keptFolderOf(first)));

    UndoRecording recording(store_, "替换");
    runSpecialReplace({a}, SpecialConversion::HalfWidth);
    recording.finish();
    EXPECT_FALSE(fs::exists(store_.keptFolderOf(first)));
    ASSERT_EQ(store_.batches().size(), 1u);
    EXPECT_EQ(store_.batches()[0].id, *recording.batchId());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_.folder())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // After that recording, the store folder holds only the new journal, the kept folder and the
    // lock.
    EXPECT_EQ(names, (std::vector<std::string>{*recording.batchId() + ".journal", "kept", "lock"}));
}

// The link-failure hook forces the old content to be copied. Each deletion's kept file must lie in
// this batch's kept folder.
TEST_F(UndoTest, OldContentThatCannotBeLinkedIsCopied) {
    setKeptLinkFailureForTesting(true);
    const std::vector<std::string> files = userFiles();
    const std::vector<std::string> before = folderSnapshot(files_.path());
    // b.txt's inode and mode are read before the split moves the file away.
    struct stat old {};
    ::stat(files[1].c_str(), &old);
    record(operations()[6], files);  // split: pieces, and sources moved away
    setKeptLinkFailureForTesting(false);

    const Journal journal = lastJournal(store_);
    for (const JournalEntry& entry : journal.entries) {
        if (entry.kind == ChangeKind::Deletion) {
            EXPECT_EQ(entry.kept.parent_path(), store_.keptFolderOf(journal.header.id));
        }
    }
    struct stat copy {};
    // The test expects the journal's second-to-last entry to be b.txt's kept copy. The copy has a
    // new inode but keeps b.txt's mode.
    ASSERT_EQ(::stat(journal.entries[journal.entries.size() - 2].kept.c_str(), &copy), 0);
    EXPECT_NE(copy.st_ino, old.st_ino);
    EXPECT_EQ(copy.st_mode, old.st_mode);
    EXPECT_EQ(undoLast().leftAlone, std::vector<std::string>{});
    EXPECT_EQ(folderSnapshot(files_.path()), before);
}

// Neither a link, nor a move, nor a copy: the run still goes on, and the
// file is named as one that cannot be undone, then and by the undo.
TEST_F(UndoTest, OldContentThatCannotBeKeptAtAllIsNamedAndTheRunGoesOn) {
    // A regular file named "kept" takes the kept folder's place, so with links also failing the
    // old content has nowhere to go.
    setKeptLinkFailureForTesting(true);
    store_.prepare();
    std::ofstream(store_.folder() / "kept") << "not a folder";
    const std::string a = files_.write("a.txt", "夜雨 a");
    const std::string b = files_.write("b.txt", "夜雨 b");
    UndoRecording recording(store_, "替换");
    replaceText({a, b}, files_);
    recording.finish();
    EXPECT_EQ(readBytes(a), "晴天 a");
    EXPECT_EQ(readBytes(b), "晴天 b");
    // Both files are listed in order as not undoable. The warning notice starts with their count
    // and includes the entries.
    const std::vector<std::string> lost = recording.notUndoable();
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].rfind("“" + a + "”无法撤销：", 0), 0u) << lost[0];
    EXPECT_EQ(lost[1].rfind("“" + b + "”无法撤销：", 0), 0u) << lost[1];
    const auto notice = recording.notice("文本替换");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->kind, NoticeKind::Warning);
    EXPECT_EQ(notice->text.rfind("有2个文件将不能撤销：", 0), 0u) << notice->text;
    EXPECT_NE(notice->text.find(lost[1]), std::string::npos);

    setKeptLinkFailureForTesting(false);
    // An undo of this batch restores nothing, names both files and leaves their new content in
    // place.
    const UndoResult undone = undoLast();
    EXPECT_EQ(undone.restored, 0u);
    ASSERT_EQ(undone.leftAlone.size(), 2u);
    EXPECT_NE(undone.leftAlone[0].find("无法撤销："), std::string::npos);
    EXPECT_EQ(readBytes(a), "晴天 a");
    EXPECT_EQ(readBytes(b), "晴天 b");
}

// A batch's durability costs no flush per file: on the store's file
// system the batch's own flush covers its journal.
TEST_F(UndoTest, TheJournalRidesOnTheBatchsFlush) {
    // Ten files are replaced. The journal's sync count must stay the same while the run is in
    // progress.
    std::vector<std::string> files;
    for (const std::string name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
        files.push_back(files_.write(name, "夜雨"));
    }
    const std::size_t syncs = journalSyncCountForTesting();
    {
        UndoRecording recording(store_, "替换");
        replaceText(files, files_);
        EXPECT_EQ(journalSyncCountForTesting(), syncs);
    }
    EXPECT_EQ(journalSyncCountForTesting(), syncs + 1);  // the end's count of files done
    EXPECT_EQ(store_.batches().back().files, 10u);
}

}  // namespace
}  // namespace quillmark
