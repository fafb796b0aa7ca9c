/*
 * Checks that a BatchWriter stages new contents beside each target and, on commit, replaces the
 * targets, giving one result per added file in add order. A parameterised test injects a failure
 * at one point: a half-written temporary, a failed flush, a failed third rename, or a target
 * changed after staging. It then checks which files end up new, the statuses, and that no
 * temporary is left. Further tests cover automatic commits at the file limit, dropping an
 * uncommitted writer, and descriptor release across a large batch.
 */
#include "output/batch_writer.h"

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

enum class Inject { Nothing, FullDisk, FlushFails, RenameFailsAtThird, SecondChangedMeanwhile };

// One parameter row, with statuses taken from results() in add order, so a file whose staging
// threw has no entry at all.
struct Case {
    const char* name;
    Inject inject;
    std::vector<std::string> contents;  // of a, b, c, d afterwards
    std::vector<BatchStatus> statuses;  // of the files added
};

class BatchWriterTest : public ::testing::TestWithParam<Case> {
  protected:
    // The write failure point is process-wide, so it is reset after each case; otherwise the
    // full-disk case would make every later staging fail.
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }
    TempDir dir_;
};

TEST_P(BatchWriterTest, ReplacesWhatItCanAndLeavesNoTemporary) {
    const Case& c = GetParam();
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(dir_.write(name, "old " + name));
    }
    BatchWriter writer;
    if (c.inject == Inject::FlushFails) {
        writer.setFailureForTesting({.flush = true});
    } else if (c.inject == Inject::RenameFailsAtThird) {
        // renameAt counts from zero, so 2 is c: a and b are already replaced when it fails, and d
        // after it is not replaced either.
        writer.setFailureForTesting({.renameAt = 2});
    } else if (c.inject == Inject::FullDisk) {
        setWriteFailurePointForTesting(WriteFailurePoint::HalfWritten);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Taken before staging, the stamp describes the old content, so a later write to the
        // target no longer matches it at commit.
        const FileStamp stamp = stampFile(paths[i]);
        try {
            // With a full disk, stage throws and nothing is added, which is why the full_disk row
            // expects no statuses.
            writer.add(i, BatchWriter::stage(paths[i], "new " + names[i]), stamp);
        } catch (const FileWriteError&) {
        }
    }
    if (c.inject == Inject::SecondChangedMeanwhile) {
        // Written after add but before commit, so only the commit can notice it; b keeps this
        // content and is marked Changed while a, c and d still go through.
        dir_.write("b", "another program's b");
    }
    writer.commit();

    std::vector<std::string> contents;
    for (const std::string& path : paths) {
        contents.push_back(readBytes(path));
    }
    EXPECT_EQ(contents, c.contents);
    std::vector<BatchStatus> statuses;
    for (const BatchResult& result : writer.results()) {
        statuses.push_back(result.status);
        EXPECT_EQ(result.reason.empty(), result.status == BatchStatus::Done);
    }
    EXPECT_EQ(statuses, c.statuses);
    // Only the four targets may remain, so every staged temporary, half-written ones included,
    // must be gone from the folder.
    EXPECT_EQ(dir_.names(), names);
    EXPECT_EQ(liveTemporaryCount(), 0u);
}

using enum BatchStatus;
INSTANTIATE_TEST_SUITE_P(
    Injected, BatchWriterTest,
    ::testing::Values(
        Case{"nothing", Inject::Nothing, {"new a", "new b", "new c", "new d"}, {Done, Done, Done, Done}},
        Case{"full_disk", Inject::FullDisk, {"old a", "old b", "old c", "old d"}, {}},
        Case{"flush_fails", Inject::FlushFails, {"old a", "old b", "old c", "old d"},
             {Failed, Failed, Failed, Failed}},
        Case{"rename_fails_at_third", Inject::RenameFailsAtThird,
             {"new a", "new b", "old c", "old d"}, {Done, Done, Failed, Failed}},
        Case{"second_changed_meanwhile", Inject::SecondChangedMeanwhile,
             {"new a", "another program's b", "new c", "new d"}, {Done, Changed, Done, Done}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchWriter, CommitsEachFullBatchAndKeepsAddOrder) {
    TempDir dir;
    // With a limit of two files, adding b commits a and b at once, before the loop goes on.
    BatchWriter writer({.files = 2});
    const std::vector<std::string> paths = {dir.write("a", "1"), dir.write("b", "2"),
                                            dir.file("folder-is-a-file/c"), dir.write("d", "4")};
    // Written after the paths are built, so the third path lies under a regular file; its staging
    // throws, naming that path.
    dir.write("folder-is-a-file", "");
    std::vector<std::size_t> failedToStage;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            writer.add(10 + i, BatchWriter::stage(paths[i], "new"), stampFile(paths[i]));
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
    // The skipped file gets no result, yet ids keep add order: the last batch holds only d, whose
    // id is 10 + 3 = 13.
    EXPECT_EQ(writer.results()[2].id, 13u);
    EXPECT_EQ(readBytes(paths[3]), "new");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a", "b", "d", "folder-is-a-file"}));
}

TEST(BatchWriter, DroppingAnUncommittedBatchRemovesItsTemporaries) {
    TempDir dir;
    const std::string path = dir.write("a", "old");
    {
        BatchWriter writer;
        writer.add(0, BatchWriter::stage(path, "new"), stampFile(path));
        // The temporary is staged in the target's own folder, so the folder holds two names until
        // the writer is destroyed.
        EXPECT_EQ(dir.names().size(), 2u);
    }
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Counts entries of the Linux /proc/self/fd listing. The iterator's own descriptor is counted
// alike in every call, so two counts can be compared.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The replaced files are held open across their renames and closed behind
// them: many files in one batch must neither run out of descriptors nor
// leave one open.
TEST(BatchWriterRelease, ManyReplacedFilesLeaveNoDescriptorOpen) {
    testkit::TempDir dir;
    const std::size_t before = openDescriptors();
    {
        // Limits of 5000 files and 1 << 30 = 1073741824 bytes keep all 1500 small files in one
        // batch until commit.
        BatchWriter writer(BatchWriter::Limits{.files = 5000, .bytes = std::size_t{1} << 30});
        for (int i = 0; i < 1500; ++i) {
            const std::string path = dir.write(std::to_string(i), "old");
            writer.add(static_cast<std::size_t>(i), BatchWriter::stage(path, std::to_string(i)),
                       stampFile(path));
        }
        writer.commit();
        ASSERT_EQ(writer.results().size(), 1500u);
        for (const BatchResult& result : writer.results()) {
            EXPECT_EQ(result.status, BatchStatus::Done) << result.reason;
        }
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(testkit::readBytes(dir.file("0")), "0");
    EXPECT_EQ(testkit::readBytes(dir.file("1499")), "1499");
    EXPECT_EQ(dir.names().size(), 1500u);  // no temporary left
}

}  // namespace
}  // namespace quillmark
