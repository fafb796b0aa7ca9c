/*
 * Tests writeFileAtomically, which writes new content to a temporary file in the target's folder
 * and then puts it in place of the target. The tests check the temporary's mode before any byte is
 * written, the owner and mode the final file keeps, cleanup after signals, and cleanup after
 * failures injected at named steps. Failures are injected with setWriteFailurePointForTesting. A
 * hook set with setBeforeFirstByteHookForTesting receives the temporary's path while it exists and
 * is still empty. TearDown clears both, because they persist across calls and would otherwise leak
 * into the next test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "encoding/text_errors.h"
#include "encoding/text_file.h"
#include "output/atomic_write.h"
#include "output/temporary_files.h"
#include "support/temp_dir.h"
#include "support/write_text_file.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;
using testkit::writeTextFile;

// Masks with 07777, so setuid, setgid and sticky bits are kept and the file-type bits are dropped.
// If stat fails, the EXPECT records a failure and the zeroed struct yields 0.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

class AtomicWrite : public ::testing::Test {
  protected:
    void TearDown() override {
        setWriteFailurePointForTesting(WriteFailurePoint::None);
        setBeforeFirstByteHookForTesting({});
    }
    TempDir dir_;
};

TEST_F(AtomicWrite, TemporaryIsPrivateBeforeItsFirstByte) {
    struct Case {
        int original;  // -1: no file yet
        unsigned temporary;
        unsigned final;
    };
    // Fixing the umask makes the new-file case predictable: 0666 & ~022 = 0644. The old umask is
    // restored after the loop.
    const mode_t old = ::umask(022);
    // In these cases the temporary gets the original's owner bits, capped at 0600 (0200 stays 0200
    // and 0604 gives 0600), or 0600 for a new file. The final file gets the original's mode, or
    // 0644 for a new one.
    for (const Case c : {Case{0644, 0600, 0644}, Case{0666, 0600, 0666}, Case{0640, 0600, 0640},
                         Case{0604, 0600, 0604}, Case{0200, 0200, 0200}, Case{-1, 0600, 0644}}) {
        SCOPED_TRACE(c.original);
        const std::string path = dir_.file("file.txt");
        // Each case reuses the same name, so the file is removed first; this way the -1 case
        // really starts with no file.
        std::filesystem::remove(path);
        if (c.original >= 0) {
            dir_.write("file.txt", "old secret");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.original)), 0);
        }
        // Stays -1 if the hook never runs, so a skipped hook fails the check instead of passing by
        // default.
        int seen = -1;
        std::size_t live = 0;
        setBeforeFirstByteHookForTesting([&](const std::string& temporary) {
            seen = static_cast<int>(modeOf(temporary));
            live = liveTemporaryCount();
        });
        const WriteReport report = writeFileAtomically(path, "new secret");
        EXPECT_EQ(seen, static_cast<int>(c.temporary));
        EXPECT_EQ(live, 1u);  // known to the signal handler while it exists
        EXPECT_EQ(modeOf(path), c.final);
        EXPECT_TRUE(report.allKept());
        // Once the write returns, the temporary is no longer registered.
        EXPECT_EQ(liveTemporaryCount(), 0u);
    }
    ::umask(old);
}

TEST_F(AtomicWrite, KeepsTheOwner) {
    // Giving a file to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    const std::string path = dir_.write("file.txt", "old");
    // The chown and chmod give the original an owner, group and mode unlike the runner's defaults,
    // so keeping them is observable.
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(writeFileAtomically(path, "new").allKept());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// In each case the content is still replaced, and the report flags only the attribute that was
// lost. The file starts at 0644 and ends at 0600.
TEST_F(AtomicWrite, SaysWhenOwnerOrModeCouldNotBeKept) {
    struct Case {
        WriteFailurePoint point;
        bool ownerKept;
        bool modeKept;
        unsigned final;  // never wider than the original, and the owner's alone
        const char* message;
    };
    for (const Case c :
         {Case{WriteFailurePoint::KeepOwner, false, true, 0600, "未能保留原文件的所有者"},
          Case{WriteFailurePoint::KeepMode, true, false, 0600, "未能保留原文件的权限"}}) {
        const std::string path = dir_.write("file.txt", "old");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        setWriteFailurePointForTesting(c.point);
        const WriteReport report = writeFileAtomically(path, "new");
        EXPECT_EQ(readBytes(path), "new");
        EXPECT_EQ(report.ownerKept, c.ownerKept);
        EXPECT_EQ(report.modeKept, c.modeKept);
        EXPECT_EQ(modeOf(path), c.final);
        EXPECT_EQ(attributeProblem(path, report),
                  path + "：" + c.message + "，现在只有文件的所有者能读写它");
    }
    // A default-constructed report produces no problem text.
    EXPECT_EQ(attributeProblem("a.txt", WriteReport{}), "");
}

// A child process is interrupted while its temporary file exists.
int interruptedWrite(const std::string& path, int signal, bool withFlag) {
    // Forking lets the raised signal's default action kill only the child, and the parent decodes
    // how it ended.
    const pid_t child = ::fork();
    if (child == 0) {
        // Static, so the flag outlives the call in which it is installed.
        static std::atomic<bool> interrupted{false};
        if (withFlag) {
            installInterruptFlag(&interrupted);
        } else {
            installTemporaryCleanup();
        }
        // Raises the signal after the temporary exists but before any content is written to it.
        setBeforeFirstByteHookForTesting([signal](const std::string&) { std::raise(signal); });
        try {
            writeFileAtomically(path, "new");
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(interrupted ? 42 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Encodes the outcome as one int: a negative signal number if the child was killed, otherwise
    // its exit code. For example, SIGTERM gives -SIGTERM.
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

TEST_F(AtomicWrite, SignalsRemoveTheTemporaryFile) {
    struct Case {
        int signal;
        bool withFlag;
        int status;  // negative: killed by that signal
        const char* content;
    };
    // Without the flag, both signals kill the child and the file stays "old". With the flag,
    // SIGTERM still kills it, but SIGINT only sets the flag, so the write finishes with "new" and
    // the child exits with 42. Every case ends with file.txt alone, so the temporary never
    // outlives the child.
    for (const Case c : {Case{SIGTERM, false, -SIGTERM, "old"}, Case{SIGINT, false, -SIGINT, "old"},
                         Case{SIGTERM, true, -SIGTERM, "old"},
                         // A first Ctrl-C only asks the command to stop between files.
                         Case{SIGINT, true, 42, "new"}}) {
        SCOPED_TRACE(c.signal);
        const std::string path = dir_.write("file.txt", "old");
        EXPECT_EQ(interruptedWrite(path, c.signal, c.withFlag), c.status);
        EXPECT_EQ(readBytes(path), c.content);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"file.txt"});
    }
}

TEST_F(AtomicWrite, CreatesANewFileWithTheUmaskPermissions) {
    const mode_t old = ::umask(022);
    writeFileAtomically(dir_.file("new.txt"), "content");
    ::umask(old);
    EXPECT_EQ(readBytes(dir_.file("new.txt")), "content");
    EXPECT_EQ(modeOf(dir_.file("new.txt")), 0644u);
    // Only the new file is listed, so no temporary was left beside it.
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"new.txt"});
}

TEST_F(AtomicWrite, ReplacesContentAndKeepsPermissionBits) {
    for (const unsigned mode : {0600u, 0640u, 0755u}) {
        // The old content is longer than "new", so any tail of the old bytes left in place would
        // show in the read.
        const std::string path = dir_.write("file.txt", "a much longer old content");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        writeFileAtomically(path, "new");
        EXPECT_EQ(readBytes(path), "new");
        EXPECT_EQ(modeOf(path), mode);
    }
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"file.txt"});
}

TEST_F(AtomicWrite, WritesThroughASymbolicLink) {
    const std::string target = dir_.write("target.txt", "old");
    std::filesystem::create_symlink("target.txt", dir_.path() / "link.txt");
    writeFileAtomically(dir_.file("link.txt"), "new");
    // The link stays a link and its target gets the content, so the write goes through the link
    // rather than replacing it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.txt"));
    EXPECT_EQ(readBytes(target), "new");
}

TEST_F(AtomicWrite, RefusesAFileMarkedReadOnly) {
    // Root could replace it (only the folder must be writable); the mark is
    // respected all the same.
    const std::string path = dir_.write("ro.txt", "keep me");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(writeFileAtomically(path, "new"), FileWriteError);
    EXPECT_EQ(readBytes(path), "keep me");
    // Listing the folder shows that no temporary was left after the refusal.
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"ro.txt"});
}

TEST_F(AtomicWrite, FailsWhereNoFileCanBeMade) {
    const std::string notAFolder = dir_.write("plain.txt", "old");
    std::filesystem::create_directory(dir_.path() / "folder");
    // The three paths are: one under a regular file, one under a missing folder, and one that is
    // itself a directory. Each must throw FileWriteError carrying the path exactly as given.
    for (const std::string& path :
         {notAFolder + "/inside.txt", dir_.file("missing/inside.txt"), dir_.file("folder")}) {
        try {
            writeFileAtomically(path, "new");
            ADD_FAILURE() << path << " was written";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.path(), path);
        }
    }
    EXPECT_EQ(readBytes(notAFolder), "old");
    // Neither the test folder nor the subfolder gains a leftover temporary.
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"folder", "plain.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "folder"));
}

// Inherits AtomicWrite's TearDown, so the injected failure point is reset after each parameter.
class FailingWrite : public AtomicWrite, public ::testing::WithParamInterface<WriteFailurePoint> {};

TEST_P(FailingWrite, LeavesTheOriginalIntactAndNoTemporaryFile) {
    // The original is compared byte for byte, including the CRLF ending, to prove it was not
    // touched.
    const std::string original = "\xD6\xD0\xCE\xC4 original bytes\r\n";
    const std::string path = dir_.write("file.txt", original);
    setWriteFailurePointForTesting(GetParam());
    // Goes through writeTextFile with a GBK encoding, so the injected failure is reached through
    // the text layer's write path.
    EXPECT_THROW(writeTextFile(path, U"全新的内容\n", std::string("GBK")), FileWriteError);
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"file.txt"});
}

TEST_P(FailingWrite, LeavesNothingBehindForANewFile) {
    setWriteFailurePointForTesting(GetParam());
    // The content is large, so a HalfWritten failure stops with part of it already in the
    // temporary, which must then be removed.
    EXPECT_THROW(writeFileAtomically(dir_.file("new.txt"), std::string(100000, 'x')),
                 FileWriteError);
    EXPECT_TRUE(dir_.names().empty());
}

// Runs both tests once for each step: Create, HalfWritten, Flush and Rename.
INSTANTIATE_TEST_SUITE_P(AtEachStep, FailingWrite,
                         ::testing::Values(WriteFailurePoint::Create,
                                           WriteFailurePoint::HalfWritten, WriteFailurePoint::Flush,
                                           WriteFailurePoint::Rename));

}  // namespace
}  // namespace quillmark
