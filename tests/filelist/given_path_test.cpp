/*
 * Checks that normalisedPath resolves a relative path against the given root and removes "." and
 * empty parts. A ".." is folded as the system would resolve it: after a symlinked folder it goes
 * to the parent of the link's target, while after a missing folder it simply removes that folder.
 */
#include "filelist/given_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Paths come out absolute and without "." or "..", naming the file the
// system would open for the path as given.
TEST(GivenPath, IsAbsoluteAndFoldsParentsAsTheSystemResolvesThem) {
    const testkit::TempDir dir;
    // The root is made canonical so that links inside the temporary folder's own path do not make
    // results differ from the expected paths.
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "src");
    fs::create_directories(root / "deep" / "er" / "y");
    // The same target linked once by absolute path and once by relative path, so both kinds are
    // covered.
    fs::create_directory_symlink(root / "deep" / "er", root / "link");
    fs::create_directory_symlink("deep/er", root / "rel");
    const struct {
        fs::path given;
        fs::path expected;
    } cases[] = {
        {"src/../out/a.txt", root / "out/a.txt"},
        {"./src//a.txt", root / "src/a.txt"},
        {"a.txt/", root / "a.txt"},
        {"", root},
        {"src/./../../x", root.parent_path() / "x"},
        {"link/../x", root / "deep/x"},
        {"rel/../x", root / "deep/x"},
        {"link/y/../x", root / "link/x"},
        {"link/../../..", root.parent_path()},
        {"missing/../x", root / "x"},
        {root / "src/../out", root / "out"},
        {"/..", "/"},
        {"/../a", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalisedPath(c.given, root), c.expected) << c.given;
    }
}

}  // namespace
}  // namespace quillmark
