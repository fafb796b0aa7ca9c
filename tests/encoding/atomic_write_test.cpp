/*
 * Tests writeFileAtomically and writeTextFile. The file name, permission bits and symbolic links
 * must survive a rewrite, and a read-only file is refused. Where no file can be written, a
 * FileWriteError that carries the given path is thrown. setWriteFailurePointForTesting injects a
 * failure at each step. After any failure, the original bytes stay and the folder holds no
 * leftover temporary file. The failure point is shared state, so TearDown resets it to None after
 * every test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoding/file_io.h"
#include "encoding/text_errors.h"
#include "encoding/text_file.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    return info.st_mode & 07777;
}

class AtomicWrite : public ::testing::Test {
protected:
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }
    TempDir dir_;
};

TEST_F(AtomicWrite, CreatesANewFileWithTheUmaskPermissions) {
    // With umask 022 the expected mode is 0666 & ~022 = 0644. The old mask is restored right after
    // the write, so later tests are not affected.
    const mode_t old = ::umask(022);
    writeFileAtomically(dir_.file("new.txt"), "content");
    ::umask(old);
    EXPECT_EQ(readBytes(dir_.file("new.txt")), "content");
    EXPECT_EQ(modeOf(dir_.file("new.txt")), 0644u);
    // Only the target name is listed, so no temporary file was left beside it.
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"new.txt"});
}

TEST_F(AtomicWrite, ReplacesContentAndKeepsPermissionBits) {
    for (const unsigned mode : {0600u, 0640u, 0755u}) {
        // The old content is longer than "new", so reading back exactly "new" also shows that
        // nothing of the old bytes is left at the end.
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
    // The link must still be a link and the bytes must land in its target. A plain replacement
    // would turn the link itself into a regular file.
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
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"ro.txt"});
}

TEST_F(AtomicWrite, FailsWhereNoFileCanBeMade) {
    const std::string notAFolder = dir_.write("plain.txt", "old");
    std::filesystem::create_directory(dir_.path() / "folder");
    // The three cases are a parent that is a regular file, a parent that does not exist, and a
    // path that is itself a folder.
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
    // The failed writes created nothing, not even temporary files, and they left the existing
    // folder empty.
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"folder", "plain.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "folder"));
}

class FailingWrite : public AtomicWrite, public ::testing::WithParamInterface<WriteFailurePoint> {};

TEST_P(FailingWrite, LeavesTheOriginalIntactAndNoTemporaryFile) {
    // The non-ASCII bytes and CRLF ending make any partial overwrite of the original visible.
    const std::string original = "\xD6\xD0\xCE\xC4 original bytes\r\n";
    const std::string path = dir_.write("file.txt", original);
    setWriteFailurePointForTesting(GetParam());
    EXPECT_THROW(writeTextFile(path, U"全新的内容\n", std::string("GBK")), FileWriteError);
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"file.txt"});
}

TEST_P(FailingWrite, LeavesNothingBehindForANewFile) {
    setWriteFailurePointForTesting(GetParam());
    // The large payload gives a half-finished write real data to leave behind, if cleanup were
    // missing.
    EXPECT_THROW(writeFileAtomically(dir_.file("new.txt"), std::string(100000, 'x')),
                 FileWriteError);
    EXPECT_TRUE(dir_.names().empty());
}

// Every failure point runs with both parameterised tests.
INSTANTIATE_TEST_SUITE_P(AtEachStep, FailingWrite,
                         ::testing::Values(WriteFailurePoint::Create,
                                           WriteFailurePoint::HalfWritten, WriteFailurePoint::Flush,
                                           WriteFailurePoint::Rename));

}  // namespace
}  // namespace quillmark
