/*
 * Checks OutputBatch, which stages new contents beside their targets and records a stamp of each
 * target. On commit it applies rewrites, new files, renames and deletions in add order, giving one
 * result per added change. The parameterised test injects a failure at one point and checks
 * contents, statuses and that no temporary remains. Other tests cover automatic commits at the
 * file limit, dropping, and descriptor release. An observer is told the whole batch before its
 * flush and then each change before and after it, and its refusal stops the batch.
 */
#include "output/output_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoding/text_errors.h"
#include "output/temporary_files.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// FullDisk acts through a process-wide failure point; FlushFails and RenameFailsAtThird are set on
// the batch; SecondChangedMeanwhile writes b between add and commit.
enum class Inject { Nothing, FullDisk, FlushFails, RenameFailsAtThird, SecondChangedMeanwhile };

// Statuses are listed in add order and only for added changes; a staging that threw adds nothing.
struct Case {
    const char* name;
    Inject inject;
    std::vector<std::string> contents;   // of a, b, c, d afterwards
    std::vector<OutputStatus> statuses;  // of the files added
};

class OutputBatchTest : public ::testing::TestWithParam<Case> {
  protected:
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }
    TempDir dir_;
};

TEST_P(OutputBatchTest, ReplacesWhatItCanAndLeavesNoTemporary) {
    const Case& c = GetParam();
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(dir_.write(name, "old " + name));
    }
    OutputBatch writer;
    if (c.inject == Inject::FlushFails) {
        writer.setFailureForTesting({.flush = true});
    } else if (c.inject == Inject::RenameFailsAtThird) {
        // renameAt counts from zero, so c fails and d after it is left old as well; both report
        // Failed.
        writer.setFailureForTesting({.renameAt = 2});
    } else if (c.inject == Inject::FullDisk) {
        setWriteFailurePointForTesting(WriteFailurePoint::HalfWritten);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Stamped before staging, so the stamp describes the old content the commit expects to
        // find.
        const FileStamp stamp = stampFile(paths[i]);
        try {
            // Under HalfWritten each stage throws FileWriteError, caught here, so nothing is added
            // and results() stays empty.
            writer.add(i, OutputBatch::stage(paths[i], "new " + names[i]), stamp);
        } catch (const FileWriteError&) {
        }
    }
    if (c.inject == Inject::SecondChangedMeanwhile) {
        // Changes b after its stamp was taken; commit must leave this content and report Changed,
        // while a, c and d are replaced.
        dir_.write("b", "another program's b");
    }
    writer.commit();

    std::vector<std::string> contents;
    for (const std::string& path : paths) {
        contents.push_back(readBytes(path));
    }
    EXPECT_EQ(contents, c.contents);
    std::vector<OutputStatus> statuses;
    for (const OutputResult& result : writer.results()) {
        statuses.push_back(result.status);
        EXPECT_EQ(result.reason.empty(), result.status == OutputStatus::Done);
    }
    EXPECT_EQ(statuses, c.statuses);
    // A listing of just a to d shows no temporary left in the folder; liveTemporaryCount checks
    // the process's own count.
    EXPECT_EQ(dir_.names(), names);
    EXPECT_EQ(liveTemporaryCount(), 0u);
}

using enum OutputStatus;
INSTANTIATE_TEST_SUITE_P(
    Injected, OutputBatchTest,
    ::testing::Values(Case{"nothing",
                           Inject::Nothing,
                           {"new a", "new b", "new c", "new d"},
                           {Done, Done, Done, Done}},
                      Case{"full_disk", Inject::FullDisk, {"old a", "old b", "old c", "old d"}, {}},
                      Case{"flush_fails",
                           Inject::FlushFails,
                           {"old a", "old b", "old c", "old d"},
                           {Failed, Failed, Failed, Failed}},
                      Case{"rename_fails_at_third",
                           Inject::RenameFailsAtThird,
                           {"new a", "new b", "old c", "old d"},
                           {Done, Done, Failed, Failed}},
                      Case{"second_changed_meanwhile",
                           Inject::SecondChangedMeanwhile,
                           {"new a", "another program's b", "new c", "new d"},
                           {Done, Changed, Done, Done}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputBatch, CommitsEachFullBatchAndKeepsAddOrder) {
    TempDir dir;
    // With a limit of two files, adding b commits a and b before the call returns.
    OutputBatch writer({.files = 2});
    const std::vector<std::string> paths = {dir.write("a", "1"), dir.write("b", "2"),
                                            dir.file("folder-is-a-file/c"), dir.write("d", "4")};
    // Makes the third path's parent a regular file, so its staging throws FileWriteError naming
    // that path, and it gets no result.
    dir.write("folder-is-a-file", "");
    std::vector<std::size_t> failedToStage;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            writer.add(10 + i, OutputBatch::stage(paths[i], "new"), stampFile(paths[i]));
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.path(), paths[i]);
            failedToStage.push_back(i);
        }
        if (i == 1) {
            EXPECT_EQ(writer.results().size(), 2u);  // the first batch is on disk already
        }
    }
    EXPECT_EQ(failedToStage, std::vector<std::size_t>{2});
    EXPECT_EQ(writer.results().size(), 2u);
    writer.commit();
    ASSERT_EQ(writer.results().size(), 3u);
    // The final commit holds only d; its id 13 is 10 + 3, from the index it was added at, not a
    // count of results.
    EXPECT_EQ(writer.results()[2].id, 13u);
    EXPECT_EQ(readBytes(paths[3]), "new");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a", "b", "d", "folder-is-a-file"}));
}

TEST(OutputBatch, DroppingAnUncommittedBatchRemovesItsTemporaries) {
    TempDir dir;
    const std::string path = dir.write("a", "old");
    {
        OutputBatch writer;
        writer.add(0, OutputBatch::stage(path, "new"), stampFile(path));
        EXPECT_EQ(dir.names().size(), 2u);
    }
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a"});
}

// Many staged temporaries a drop leaves are removed on a thread of their
// own (the drop answers at once); a run's end waits for them, and none
// stays.
TEST(OutputBatch, ManyDroppedTemporariesAreRemovedAsideAndWaitedFor) {
    TempDir dir;
    std::vector<std::string> names;
    // A 1000-file limit keeps all 300 files in one uncommitted batch.
    OutputBatch writer({.files = 1000});
    for (int i = 0; i < 300; ++i) {
        // Names f1000 to f1299 share one width, so their order as strings matches their numeric
        // order and the order they are pushed here.
        const std::string name = "f" + std::to_string(1000 + i);
        const std::string path = dir.write(name, "old");
        writer.add(static_cast<std::size_t>(i), OutputBatch::stage(path, "new"), stampFile(path));
        names.push_back(name);
    }
    writer.drop();
    // Waits for the removal started by drop() to end before the folder is checked.
    waitForDroppedTemporaries();
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(liveTemporaryCount(), 0u);
    ASSERT_EQ(writer.results().size(), 300u);
    for (const OutputResult& result : writer.results()) {
        // Each dropped change keeps its result, marked NotReached.
        EXPECT_EQ(result.status, OutputStatus::NotReached);
    }
    EXPECT_TRUE(takeLeftoverTemporaries().empty());
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Counts this process's descriptors through the Linux /proc/self/fd listing; the iterator's own
// descriptor appears in every count, so it cancels in the comparison.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The replaced files are held open across their renames and closed behind
// them: many files in one batch must neither run out of descriptors nor
// leave one open.
TEST(OutputBatchRelease, ManyReplacedFilesLeaveNoDescriptorOpen) {
    testkit::TempDir dir;
    const std::size_t before = openDescriptors();
    {
        // 1 << 30 is 1073741824 bytes; with 5000 files allowed, all 1500 small changes wait for
        // the single commit call.
        OutputBatch writer(OutputBatch::Limits{.files = 5000, .bytes = std::size_t{1} << 30});
        for (int i = 0; i < 1500; ++i) {
            const std::string path = dir.write(std::to_string(i), "old");
            writer.add(static_cast<std::size_t>(i), OutputBatch::stage(path, std::to_string(i)),
                       stampFile(path));
        }
        writer.commit();
        ASSERT_EQ(writer.results().size(), 1500u);
        for (const OutputResult& result : writer.results()) {
            EXPECT_EQ(result.status, OutputStatus::Done) << result.reason;
        }
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(testkit::readBytes(dir.file("0")), "0");
    EXPECT_EQ(testkit::readBytes(dir.file("1499")), "1499");
    EXPECT_EQ(dir.names().size(), 1500u);  // no temporary left
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// What a journal would be told, in order.
class RecordingObserver : public OutputObserver {
  public:
    // Records one plan line per change in the order given, and returns an empty list of paths.
    std::vector<std::filesystem::path> beforeFlush(
        const std::vector<OutputChange>& changes) override {
        for (const OutputChange& change : changes) {
            events.push_back("plan " + kindName(change.kind) + " " + name(change.path));
        }
        return {};
    }
    void beforeChange(const OutputChange& change) override {
        events.push_back("before " + kindName(change.kind) + " " + name(change.path));
        before.push_back(change.stamp);
    }
    void afterChange(const OutputChange& change) override {
        events.push_back("after " + kindName(change.kind) + " " + name(change.path));
        after.push_back(change.stamp);
    }

    std::vector<std::string> events;
    std::vector<FileStamp> before;
    std::vector<FileStamp> after;

  private:
    static std::string kindName(ChangeKind kind) {
        switch (kind) {
            case ChangeKind::Rewrite:
                return "rewrite";
            case ChangeKind::NewFile:
                return "new";
            case ChangeKind::Rename:
                return "rename";
            case ChangeKind::Deletion:
                return "delete";
        }
        return "?";
    }
    // Reduces a path to its last component, so events read the same whatever temporary folder is
    // used.
    static std::string name(const std::string& path) {
        return std::filesystem::path(path).filename().string();
    }
};

TEST(OutputBatchObserver, SeesTheWholeBatchBeforeItsFlushThenEachChangeAroundItself) {
    testkit::TempDir dir;
    const std::string rewritten = dir.write("rewritten.txt", "old");
    const std::string renamed = dir.write("renamed.txt", "r");
    const std::string deleted = dir.write("deleted.txt", "d");
    const FileStamp old = stampFile(rewritten);
    RecordingObserver observer;
    OutputBatch batch;
    batch.setObserver(&observer);
    batch.add(0, OutputBatch::stage(rewritten, "new"), old);
    // A new file, staged with WriteTarget::Name and an empty stamp; its before stamp reports no
    // existing file.
    batch.add(1, OutputBatch::stage(dir.file("made.txt"), "made", WriteTarget::Name), FileStamp{});
    batch.addRename(2, renamed, dir.file("moved.txt"));
    batch.addDeletion(3, deleted, {stampFile(deleted)});
    batch.commit();

    // All four plan lines come first, in add order, before any change; then each change gets its
    // before and after pair in turn.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{
                  "plan rewrite rewritten.txt", "plan new made.txt", "plan rename renamed.txt",
                  "plan delete deleted.txt", "before rewrite rewritten.txt",
                  "after rewrite rewritten.txt", "before new made.txt", "after new made.txt",
                  "before rename renamed.txt", "after rename renamed.txt",
                  "before delete deleted.txt", "after delete deleted.txt"}));
    ASSERT_EQ(observer.before.size(), 4u);
    EXPECT_EQ(observer.before[0], old);
    EXPECT_FALSE(observer.before[1].exists);
    EXPECT_TRUE(observer.before[3].exists);
    // Each after stamp equals a fresh stamp of the file as left on disk; for the deletion it
    // reports no file.
    EXPECT_EQ(observer.after[0], stampFile(rewritten));
    EXPECT_EQ(observer.after[1], stampFile(dir.file("made.txt")));
    EXPECT_EQ(observer.after[2], stampFile(dir.file("moved.txt")));
    EXPECT_FALSE(observer.after[3].exists);
    for (const OutputResult& result : batch.results()) {
        EXPECT_EQ(result.status, OutputStatus::Done) << result.reason;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"made.txt", "moved.txt", "rewritten.txt"}));
}

// A journal that cannot record a change stops the batch there: nothing
// happens that it did not see.
TEST(OutputBatchObserver, ARefusalBeforeAChangeKeepsItAndTheRest) {
    class Refusing : public OutputObserver {
      public:
        // Throws only for deletions, so the first change goes through and the second is stopped
        // before it touches b.
        void beforeChange(const OutputChange& change) override {
            if (change.kind == ChangeKind::Deletion) {
                throw std::runtime_error("日志写不下");
            }
        }
    } refusing;
    testkit::TempDir dir;
    const std::string a = dir.write("a.txt", "a");
    const std::string b = dir.write("b.txt", "b");
    const std::string c = dir.write("c.txt", "c");
    OutputBatch batch;
    batch.setObserver(&refusing);
    batch.add(0, OutputBatch::stage(a, "new a"), stampFile(a));
    batch.addDeletion(1, b, {stampFile(b)});
    batch.add(2, OutputBatch::stage(c, "new c"), stampFile(c));
    batch.commit();
    ASSERT_EQ(batch.results().size(), 3u);
    EXPECT_EQ(batch.results()[0].status, OutputStatus::Done);
    EXPECT_EQ(batch.results()[1].status, OutputStatus::Failed);
    // The exception's message becomes the result's reason unchanged.
    EXPECT_EQ(batch.results()[1].reason, "日志写不下");
    // Changes after a refused one are not attempted: c keeps its old content and is marked Failed.
    EXPECT_EQ(batch.results()[2].status, OutputStatus::Failed);
    EXPECT_EQ(testkit::readBytes(a), "new a");
    EXPECT_EQ(testkit::readBytes(b), "b");
    EXPECT_EQ(testkit::readBytes(c), "c");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

}  // namespace
}  // namespace quillmark
