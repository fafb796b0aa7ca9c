// Our temporaries: their name, the ones a killed run left, a removal that
// fails after a failed write, and new outputs written at their name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_name.h"
#include "encoding/text_errors.h"
#include "output/atomic_write.h"
#include "output/output_batch.h"
#include "output/piecewise_file.h"
#include "output/staged_file.h"
#include "output/stale_temporaries.h"
#include "output/temporary_files.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::TempDir;

TEST(TemporaryName, OnlyTheExactFormCarriesAProcess) {
    struct Case {
        const char* name;
        std::optional<long> process;
    };
    const Case cases[] = {
        {".quillmark-4242-7-123456.tmp", 4242},
        {".quillmark-1-0-0.tmp", 1},
        {"quillmark-4242-7-123456.tmp", std::nullopt},    // not hidden
        {".quillmark-4242-7-123456.tmp~", std::nullopt},  // a backup of one
        {".quillmark-4242-7-123456.tmp.txt", std::nullopt},
        {".quillmark-4242-7.tmp", std::nullopt},      // a part missing
        {".quillmark-4242-7-1-2.tmp", std::nullopt},  // a part too many
        {".quillmark--7-1.tmp", std::nullopt},
        {".quillmark-+42-7-1.tmp", std::nullopt},
        {".quillmark-0-7-1.tmp", std::nullopt},            // no process has it
        {".quillmark-99999999999-7-1.tmp", std::nullopt},  // beyond any process
        {".quillmark-abc-7-1.tmp", std::nullopt},
        {".Quillmark-42-7-1.tmp", std::nullopt},
        {".quillmark-42-7-1.TMP", std::nullopt},
        {"小说.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(temporaryNameProcess(c.name), c.process) << c.name;
    }
    EXPECT_EQ(temporaryFileName(4242, 7, 123456), ".quillmark-4242-7-123456.tmp");
    EXPECT_EQ(temporaryNameProcess(temporaryFileName(::getpid(), 1, 2)), ::getpid());
}

// Processes for the temporaries to belong to, ended with the test.
class Processes {
  public:
    ~Processes() {
        for (const pid_t pid : living_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A process that has ended: its id belongs to no one.
    pid_t ended() {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return child;
    }
    // A copy of this test program, still running: one of ours.
    pid_t ours() {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) {
                ::pause();
            }
        }
        living_.push_back(child);
        return child;
    }
    // Another program, still running.
    pid_t foreign() {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        living_.push_back(child);
        // Until the exec, the child is still this program.
        const std::string exe = "/proc/" + std::to_string(child) + "/exe";
        for (int i = 0; i < 2000; ++i) {
            std::error_code error;
            if (fs::read_symlink(exe, error).filename() == "sleep") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return child;
    }

  private:
    std::vector<pid_t> living_;
};

std::string temporaryOf(pid_t process, unsigned long count = 1) {
    return temporaryFileName(process, count, 99);
}

TEST(StaleTemporaries, OnlyOursOfProcessesGoneOrForeignAreRemoved) {
    TempDir dir;
    Processes processes;
    const pid_t ended = processes.ended();
    const pid_t foreign = processes.foreign();
    const pid_t ours = processes.ours();
    ASSERT_FALSE(isLivingProcessOfOurs(ended));
    ASSERT_FALSE(isLivingProcessOfOurs(foreign));
    ASSERT_TRUE(isLivingProcessOfOurs(ours));

    const std::string endedName = temporaryOf(ended);
    const std::string foreignName = temporaryOf(foreign);
    const std::vector<std::string> kept{
        temporaryOf(ours),           // a run still going
        temporaryOf(::getpid(), 2),  // this very process
        "小说.txt",                  // the user's own files
        endedName + ".txt",
        "x" + endedName,
        ".quillmark-" + std::to_string(ended) + "-1.tmp",
    };
    for (const std::string& name : kept) {
        dir.write(name, "keep");
    }
    dir.write(endedName, "stale");
    dir.write(foreignName, "stale");
    // Named like ours but no regular file: never touched.
    fs::create_directory(dir.path() / temporaryOf(ended, 2));
    fs::create_symlink("小说.txt", dir.path() / temporaryOf(ended, 3));

    forgetSweptFolders();
    writeFileAtomically(dir.file("out.txt"), "new");

    std::vector<std::string> expected = kept;
    expected.push_back("out.txt");
    expected.push_back(temporaryOf(ended, 2));
    expected.push_back(temporaryOf(ended, 3));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected);
    EXPECT_EQ(readBytes(dir.file("小说.txt")), "keep");
}

TEST(StaleTemporaries, EachFolderIsLookedAtOnceARun) {
    TempDir dir;
    fs::create_directory(dir.path() / "other");
    Processes processes;
    const std::string stale = temporaryOf(processes.ended());
    forgetSweptFolders();
    const std::size_t before = folderSweepCount();
    OutputBatch writer;
    for (int i = 0; i < 50; ++i) {
        const std::string path = dir.file(std::to_string(i) + ".txt");
        writer.add(i, OutputBatch::stage(path, "x"), stampFile(path));
    }
    writer.add(50, OutputBatch::stage(dir.file("other/g.txt"), "y"), FileStamp{});
    writer.commit();
    EXPECT_EQ(folderSweepCount() - before, 2u);

    // Left by a run killed after this folder was looked at: the next run
    // removes it.
    dir.write(stale, "stale");
    writeFileAtomically(dir.file("0.txt"), "again");
    EXPECT_TRUE(fs::exists(dir.path() / stale));
    forgetSweptFolders();
    writeFileAtomically(dir.file("0.txt"), "again");
    EXPECT_FALSE(fs::exists(dir.path() / stale));
    EXPECT_EQ(folderSweepCount() - before, 3u);
}

class LeftoverTemporary : public ::testing::Test {
  protected:
    void TearDown() override {
        setTemporaryRemovalFailureForTesting(false);
        setWriteFailurePointForTesting(WriteFailurePoint::None);
        takeLeftoverTemporaries();
    }

    // The temporaries in the folder, which stayed because their removal failed.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const std::string& name : dir_.names()) {
            if (isTemporaryName(name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    std::string leftoverText(const std::string& name) const {
        return "临时文件“" + dir_.file(name) + "”未能删除：";
    }

    TempDir dir_;
};

TEST_F(LeftoverTemporary, AFailedWriteNamesTheTemporaryItCouldNotRemove) {
    for (const WriteFailurePoint point :
         {WriteFailurePoint::HalfWritten, WriteFailurePoint::Flush, WriteFailurePoint::Rename}) {
        TempDir dir;
        const std::string path = dir.write("file.txt", "old");
        setWriteFailurePointForTesting(point);
        setTemporaryRemovalFailureForTesting(true);
        try {
            writeFileAtomically(path, "new");
            ADD_FAILURE() << "written";
        } catch (const FileWriteError& error) {
            const std::vector<std::string> names = dir.names();
            ASSERT_EQ(names.size(), 2u);
            const std::string temporary = names[0] == "file.txt" ? names[1] : names[0];
            EXPECT_TRUE(isTemporaryName(temporary));
            EXPECT_NE(
                std::string(error.what())
                    .find("（原文件未改动）；临时文件“" + dir.file(temporary) + "”未能删除："),
                std::string::npos)
                << error.what();
            EXPECT_EQ(error.path(), path);
        }
        EXPECT_EQ(readBytes(path), "old");
        setTemporaryRemovalFailureForTesting(false);
        setWriteFailurePointForTesting(WriteFailurePoint::None);
    }
    EXPECT_TRUE(takeLeftoverTemporaries().empty()) << "named once, in the error";
}

TEST_F(LeftoverTemporary, ABatchNamesTheTemporariesItCouldNotRemove) {
    const std::string a = dir_.write("a.txt", "old a");
    const std::string b = dir_.write("b.txt", "old b");
    OutputBatch writer;
    writer.add(0, OutputBatch::stage(a, "new a"), stampFile(a));
    writer.add(1, OutputBatch::stage(b, "new b"), stampFile(b));
    writer.setFailureForTesting({.flush = true});
    setTemporaryRemovalFailureForTesting(true);
    writer.commit();
    ASSERT_EQ(writer.results().size(), 2u);
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 2u);
    for (const OutputResult& result : writer.results()) {
        EXPECT_EQ(result.status, OutputStatus::Failed);
        const bool namesOne = result.reason.find(leftoverText(left[0])) != std::string::npos ||
                              result.reason.find(leftoverText(left[1])) != std::string::npos;
        EXPECT_TRUE(namesOne) << result.reason;
    }
    EXPECT_NE(writer.results()[0].reason, writer.results()[1].reason);
    EXPECT_EQ(readBytes(a), "old a");
}

TEST_F(LeftoverTemporary, OneGivenUpSilentlyIsKeptForTheRunsEnd) {
    {
        PiecewiseFile out(dir_.file("out.txt"));
        out.write("half");
        setTemporaryRemovalFailureForTesting(true);
    }  // a cancelled merge drops its output like this
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    const std::vector<std::string> told = takeLeftoverTemporaries();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(leftoverText(left[0]), 0), 0u) << told[0];
    EXPECT_TRUE(takeLeftoverTemporaries().empty());
}

class NewOutput : public ::testing::Test {
  protected:
    void TearDown() override { setBeforeFirstByteHookForTesting({}); }
    TempDir dir_;
    TempDir elsewhere_;
};

TEST_F(NewOutput, ALinkAtItsNameIsRefusedAndLeftAlone) {
    const std::string outside = elsewhere_.write("outside.txt", "outside");
    fs::create_symlink(outside, dir_.path() / "out.txt");
    fs::create_symlink(elsewhere_.file("missing.txt"), dir_.path() / "dangling.txt");
    for (const char* name : {"out.txt", "dangling.txt"}) {
        try {
            StagedFile staged(dir_.file(name), "new", WriteTarget::Name);
            ADD_FAILURE() << name << " staged";
        } catch (const FileWriteError& error) {
            EXPECT_NE(std::string(error.what()).find("符号链接"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(readBytes(outside), "outside");
    EXPECT_FALSE(fs::exists(elsewhere_.file("missing.txt")));
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"dangling.txt", "out.txt"}));
    EXPECT_EQ(elsewhere_.names(), std::vector<std::string>{"outside.txt"});
}

TEST_F(NewOutput, ALinkPlantedMeanwhileIsReplacedNotFollowed) {
    const std::string outside = elsewhere_.write("outside.txt", "outside");
    const std::string path = dir_.file("out.txt");
    setBeforeFirstByteHookForTesting(
        [&](const std::string&) { fs::create_symlink(outside, path); });
    StagedFile staged(path, "new", WriteTarget::Name);
    setBeforeFirstByteHookForTesting({});
    ASSERT_TRUE(fs::is_symlink(path));
    staged.flushAndClose();
    staged.renameOver();
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(readBytes(outside), "outside");
}

TEST_F(NewOutput, ARegularFileAtItsNameIsReplacedKeepingItsMode) {
    const std::string path = dir_.write("out.txt", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    PiecewiseFile out(path, WriteTarget::Name);
    out.write("new");
    EXPECT_TRUE(out.commit().allKept());
    EXPECT_EQ(readBytes(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace quillmark
