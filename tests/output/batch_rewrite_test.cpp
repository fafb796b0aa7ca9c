// The one routine every rewriting operation runs: passes for a file listed
// more than once, results in list order, one form for a file's line.
#include "output/batch_rewrite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoding/text_errors.h"
#include "output/output_batch.h"
#include "output/staged_file.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::TempDir;

// Appends "+" to the file, as a rewrite read and written through the batch.
void appendPlus(const std::string& path, StagedOutputs& outputs) {
    // The stamp is taken before reading, so a later change by another program can be detected when
    // the batch puts the staged content in place.
    const FileStamp stamp = stampFile(path);
    outputs.rewrite(OutputBatch::stage(path, readBytes(path) + "+"), stamp);
}

class BatchRewrite : public ::testing::Test {
  protected:
    // The failure point is global, so it is reset after each test.
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }

    RewriteRun run(const std::vector<std::string>& files, const RewriteJob& job,
                   RewriteSettings settings = {}, const RunSettings& runSettings = {.jobs = 4}) {
        return rewriteFiles(files, runSettings, batch_, settings, job);
    }

    TempDir dir_;
    OutputBatch batch_;
};

TEST_F(BatchRewrite, AFileListedAgainUnderAnyNameReadsWhatItsEarlierListingWrote) {
    const std::string a = dir_.write("a.txt", "a");
    const std::string b = dir_.write("b.txt", "b");
    fs::create_symlink(a, dir_.path() / "link.txt");
    // The link points at a, so a is listed three times under two names. With passes, each listing
    // reads the previous result: "a" to "a+" to "a++" to "a+++". b gets a single "+".
    const std::vector<std::string> files = {a, b, dir_.file("link.txt"), a};
    const RewriteRun result = run(files, [](std::size_t, const std::string& path, Random&,
                                            StagedOutputs& outputs) { appendPlus(path, outputs); });
    EXPECT_EQ(readBytes(a), "a+++");
    EXPECT_EQ(readBytes(b), "b+");
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.txt"));
    EXPECT_EQ(result.ran, 4u);
    ASSERT_EQ(result.files.size(), 4u);
    for (const RewrittenFile& file : result.files) {
        EXPECT_TRUE(file.ran);
        EXPECT_EQ(file.status, RewriteStatus::Written) << file.problem;
    }
}

TEST_F(BatchRewrite, WithoutPassesEveryListingReadsTheFileAsItWas) {
    const std::string a = dir_.write("a.txt", "a");
    // With passes off, both listings read "a" and stage "a+". The second finds the stamp no longer
    // matches, so it is reported Changed and "a++" is never written.
    const RewriteRun result = run({a, a},
                                  [](std::size_t, const std::string& path, Random&,
                                     StagedOutputs& outputs) { appendPlus(path, outputs); },
                                  {.passes = false});
    // The second rewrite finds the file changed by the first.
    EXPECT_EQ(readBytes(a), "a+");
    EXPECT_EQ(result.files[0].status, RewriteStatus::Written);
    EXPECT_EQ(result.files[1].status, RewriteStatus::Changed);
}

TEST_F(BatchRewrite, ResultsComeInListOrderEachFileLineNamingItsPath) {
    const std::string written = dir_.write("written.txt", "w");
    const std::string untouched = dir_.write("untouched.txt", "u");
    const std::string missing = dir_.file("missing.txt");
    const std::string refused = dir_.write("refused.txt", "r");
    const std::string changed = dir_.write("changed.txt", "c");
    const std::string thrown = dir_.write("thrown.txt", "t");
    const std::vector<std::string> files = {written, untouched, missing, refused, changed, thrown};
    // The index picks each file's outcome. 0 is written. 1 stages nothing and ends Unchanged. 2
    // throws a read error. 3 refuses through outputs.fail. 4 is altered after staging. 5 throws a
    // generic exception. Every problem line is the path, a full-width colon, then the message.
    const RewriteRun result = run(
        files, [&](std::size_t index, const std::string& path, Random&, StagedOutputs& outputs) {
            switch (index) {
                case 1:
                    return;  // nothing to write
                case 2:
                    throw FileReadError(path, "没有那个文件或目录");
                case 3:
                    outputs.fail("新内容无法保存");
                    return;
                case 5:
                    throw std::runtime_error("引擎放弃了");
                default:
                    break;
            }
            appendPlus(path, outputs);
            if (index == 4) {
                // Appending after the stamp and staging makes the stamp stale, so the staged
                // content must not replace the file.
                std::ofstream(path, std::ios::app) << "another program's";
            }
        });
    using enum RewriteStatus;
    std::vector<RewriteStatus> statuses;
    std::vector<std::string> problems;
    for (const RewrittenFile& file : result.files) {
        statuses.push_back(file.status);
        problems.push_back(file.problem);
    }
    EXPECT_EQ(statuses,
              (std::vector<RewriteStatus>{Written, Unchanged, Failed, Failed, Changed, Failed}));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "",
                            "",
                            missing + "：无法读取：没有那个文件或目录",
                            refused + "：新内容无法保存",
                            changed + "：文件在处理期间被其他程序改动，未替换",
                            thrown + "：引擎放弃了",
                        }));
    EXPECT_EQ(readBytes(written), "w+");
    EXPECT_EQ(readBytes(changed), "canother program's");
    EXPECT_EQ(readBytes(refused), "r");
    // outputs holds what each file staged: one entry for the written file, none for the one that
    // staged nothing.
    EXPECT_EQ(result.files[0].outputs.size(), 1u);
    EXPECT_TRUE(result.files[1].outputs.empty());
}

TEST_F(BatchRewrite, AFailedFlushNamesEachFileItLeftAsItWas) {
    const std::vector<std::string> files = {dir_.write("a.txt", "a"), dir_.write("b.txt", "b")};
    batch_.setFailureForTesting({.flush = true});
    const RewriteRun result = run(files, [](std::size_t, const std::string& path, Random&,
                                            StagedOutputs& outputs) { appendPlus(path, outputs); });
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(result.files[i].status, RewriteStatus::Failed);
        // rfind with position 0 is a prefix test: each problem must begin with its own path and
        // the colon.
        EXPECT_EQ(result.files[i].problem.rfind(files[i] + "：", 0), 0u) << result.files[i].problem;
        EXPECT_EQ(readBytes(files[i]), i == 0 ? "a" : "b");
    }
}

TEST_F(BatchRewrite, WhatAWrittenFileDidNotKeepIsOneLineEach) {
    const std::string a = dir_.write("a.txt", "a");
    setWriteFailurePointForTesting(WriteFailurePoint::KeepMode);
    const RewriteRun result = run({a}, [](std::size_t, const std::string& path, Random&,
                                          StagedOutputs& outputs) { appendPlus(path, outputs); });
    EXPECT_EQ(result.files[0].status, RewriteStatus::Written);
    // A lost attribute does not fail the file. It stays Written and gets one notKept line, in the
    // same text attributeProblem produces.
    EXPECT_EQ(result.notKept,
              std::vector<std::string>{a + "：未能保留原文件的权限，现在只有文件的所有者能读写它"});
}

TEST_F(BatchRewrite, ACancelEitherWritesWhatWasStagedOrDropsIt) {
    for (const bool commitAfterCancel : {true, false}) {
        SCOPED_TRACE(commitAfterCancel);
        // A fresh folder per iteration, so the second case starts again from "a" and "b".
        TempDir dir;
        const std::vector<std::string> files = {dir.write("a.txt", "a"), dir.write("b.txt", "b")};
        std::atomic<bool> cancel{false};
        // One job keeps the files in list order, so setting cancel while a.txt runs means b.txt
        // never runs.
        const RunSettings settings{.jobs = 1, .cancel = &cancel};
        OutputBatch batch;
        const RewriteRun result = rewriteFiles(
            files, settings, batch, {.commitAfterCancel = commitAfterCancel},
            [&](std::size_t, const std::string& path, Random&, StagedOutputs& outputs) {
                appendPlus(path, outputs);
                cancel = true;
            });
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.ran, 1u);
        EXPECT_FALSE(result.files[1].ran);
        EXPECT_EQ(readBytes(files[0]), commitAfterCancel ? "a+" : "a");
        EXPECT_EQ(result.files[0].status,
                  commitAfterCancel ? RewriteStatus::Written : RewriteStatus::Unchanged);
        EXPECT_EQ(readBytes(files[1]), "b");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
}

// A run that drops what a cancel finds staged (a split) does so also when
// the batch filled up and commits itself: nothing is flushed or put in place
// after the cancel.
TEST_F(BatchRewrite, ADroppingRunDropsAFullBatchAfterACancel) {
    const std::vector<std::string> files = {dir_.write("a.txt", "a"), dir_.write("b.txt", "b")};
    std::atomic<bool> cancel{false};
    // A batch that holds one file fills up on the first stage. Cancel is set before staging, so
    // that full batch must also be dropped rather than committed.
    OutputBatch oneAtATime({.files = 1});
    const RewriteRun result = rewriteFiles(
        files, {.jobs = 1, .cancel = &cancel}, oneAtATime, {.commitAfterCancel = false},
        [&](std::size_t, const std::string& path, Random&, StagedOutputs& outputs) {
            cancel = true;
            appendPlus(path, outputs);
        });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(readBytes(files[0]), "a");
    EXPECT_EQ(readBytes(files[1]), "b");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Sets the run's cancel as a change is about to be made, as Ctrl-C pressed
// during the renames would.
class CancelAtChange : public OutputObserver {
  public:
    // at is 1-based: the pre-increment in beforeChange makes at == 1 trigger on the first change.
    CancelAtChange(std::atomic<bool>& cancel, std::size_t at) : cancel_(cancel), at_(at) {}
    void beforeChange(const OutputChange&) override {
        if (++seen_ == at_) {
            cancel_ = true;
        }
    }

  private:
    std::atomic<bool>& cancel_;
    std::size_t at_;
    std::size_t seen_ = 0;
};

TEST_F(BatchRewrite, ACancelDuringTheChangesStopsBetweenThem) {
    std::vector<std::string> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files.push_back(dir_.write(name, "x"));
    }
    std::atomic<bool> cancel{false};
    // Sets cancel as the first change is about to be made. That change still completes (a.txt is
    // written), but nothing after it runs.
    CancelAtChange observer(cancel, 1);
    // The observer is bound only while this object is in scope.
    const ObservedRun observed(observer);
    OutputBatch batch;  // made while the run is observed
    const RewriteRun result =
        rewriteFiles(files, {.jobs = 1, .cancel = &cancel}, batch, {},
                     [](std::size_t, const std::string& path, Random&, StagedOutputs& outputs) {
                         appendPlus(path, outputs);
                     });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.ran, 1u);
    EXPECT_EQ(result.files[0].status, RewriteStatus::Written);
    EXPECT_FALSE(result.files[1].ran);
    EXPECT_FALSE(result.files[2].ran);
    EXPECT_EQ(readBytes(files[0]), "x+");
    EXPECT_EQ(readBytes(files[1]), "x");
    EXPECT_EQ(readBytes(files[2]), "x");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

}  // namespace
}  // namespace quillmark
