// A rename that never replaces another file, and its fallbacks.
#include "output/no_replace_rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder and name-based helpers to write, read and check files
// in it.
class NoReplaceRename : public ::testing::Test {
  protected:
    void write(const std::string& name, const std::string& content) { dir_.write(name, content); }
    std::string read(const std::string& name) { return testkit::readBytes(dir_.file(name)); }
    bool exists(const std::string& name) { return fs::exists(dir_.path() / name); }
    std::string folder() const { return dir_.path().string(); }

    testkit::TempDir dir_;
};

TEST_F(NoReplaceRename, NoReplaceRenameNeverOverwrites) {
    write("from", "new");
    write("to", "precious");
    // An existing target yields file_exists, and neither file is moved or changed.
    const std::error_code error = renameNoReplace(folder() + "/from", folder() + "/to");
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(read("to"), "precious");
    EXPECT_EQ(read("from"), "new");
    // An empty error_code converts to false, so this expects the rename to a free name to succeed.
    EXPECT_FALSE(renameNoReplace(folder() + "/from", folder() + "/free"));
    EXPECT_EQ(read("free"), "new");
}

TEST_F(NoReplaceRename, NoReplaceRenameOfANameOntoItselfIsTheSystemsAnswer) {
    write("第1章.txt", "A");
    // Renaming a file onto its own name reports success and keeps the file, while the same call on
    // a missing name reports no_such_file_or_directory.
    EXPECT_EQ(renameNoReplace(folder() + "/第1章.txt", folder() + "/第1章.txt"), std::error_code());
    EXPECT_EQ(read("第1章.txt"), "A");
    EXPECT_EQ(renameNoReplace(folder() + "/gone", folder() + "/gone"),
              std::errc::no_such_file_or_directory);
}

TEST_F(NoReplaceRename, NulInAPathIsRefused) {
    write("a", "A");
    // The four-character string holds an embedded NUL; the call is refused with invalid_argument,
    // and no file named by the part before the NUL is created.
    EXPECT_EQ(renameNoReplace(folder() + "/a", folder() + std::string("/b\0c", 4)),
              std::errc::invalid_argument);
    EXPECT_EQ(read("a"), "A");
    EXPECT_FALSE(exists("b"));
}

TEST_F(NoReplaceRename, TwoHardLinksOfOneFileAreNotRenamedOntoEachOther) {
    write("a", "A");
    fs::create_hard_link(dir_.path() / "a", dir_.path() / "b");
    // Both names lead to one file, but the target name exists, so the rename is refused and both
    // names remain.
    EXPECT_EQ(renameNoReplace(folder() + "/a", folder() + "/b"), std::errc::file_exists);
    EXPECT_TRUE(exists("a"));
    EXPECT_TRUE(exists("b"));
}

TEST_F(NoReplaceRename, FallbacksNeverReplaceEither) {
    using Fallback = std::error_code (*)(const std::string&, const std::string&);
    // Each fallback starts from the same files: from and to are rewritten at the top, and free and
    // to are removed at the end.
    for (const Fallback fallback : {detail::linkThenUnlink, detail::claimThenRename}) {
        write("from", "new");
        write("to", "precious");
        EXPECT_EQ(fallback(folder() + "/from", folder() + "/to"), std::errc::file_exists);
        EXPECT_EQ(read("to"), "precious");
        EXPECT_EQ(read("from"), "new");
        EXPECT_FALSE(fallback(folder() + "/from", folder() + "/free"));
        EXPECT_EQ(read("free"), "new");
        EXPECT_FALSE(exists("from"));
        // A source that is gone leaves no placeholder behind.
        EXPECT_TRUE(fallback(folder() + "/from", folder() + "/other"));
        EXPECT_FALSE(exists("other"));
        fs::remove(dir_.path() / "free");
        fs::remove(dir_.path() / "to");
    }
}

}  // namespace
}  // namespace quillmark
