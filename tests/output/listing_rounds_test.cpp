/*
 * Checks listingRounds, which splits a list of paths into rounds of indices so that no round names
 * one file twice, and roundSettings, which offsets a round's progress by the work done in the
 * rounds before it.
 */
#include "output/listing_rounds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::TempDir;
using Rounds = std::vector<std::vector<std::size_t>>;

TEST(ListingRounds, EachNameOfAFileIsOneMoreListingOfIt) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "a");
    const std::string b = dir.write("b.txt", "b");
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(a, dir.file("link.txt"));
    std::filesystem::create_hard_link(a, dir.file("hard.txt"));
    const std::string missing = dir.file("missing.txt");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        Rounds rounds;
    };
    // Trace of the last row: index 2 links to a, already in round one, so it opens round two;
    // index 3 repeats b and joins it; index 4 is a for the third time and needs a third round.
    const Case cases[] = {
        {"no files", {}, {}},
        {"different files", {a, b, missing}, {{0, 1, 2}}},
        {"one path twice", {a, b, a}, {{0, 1}, {2}}},
        {"a symbolic link", {dir.file("link.txt"), a}, {{0}, {1}}},
        {"a hard link", {a, dir.file("hard.txt")}, {{0}, {1}}},
        {"a folder and back", {dir.file("sub/../a.txt"), b, a}, {{0, 1}, {2}}},
        {"a missing file by two paths", {missing, dir.file("sub/../missing.txt")}, {{0}, {1}}},
        {"three times among others",
         {a, b, dir.file("link.txt"), b, dir.file("./a.txt")},
         {{0, 1}, {2, 3}, {4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listingRounds(c.files), c.rounds) << c.name;
    }
}

TEST(ListingRounds, ARoundsProgressCountsOnFromTheRoundsBefore) {
    std::vector<RunProgress> seen;
    const RunSettings run{.progress = [&](const RunProgress& p) { seen.push_back(p); }};
    // With 3 done before and 5 in all, the round's own done count 1 becomes 3 + 1 = 4, and its
    // total 2 is replaced by 5.
    roundSettings(run, 3, 5).progress(RunProgress{1, 2, "x"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].done, 4u);
    EXPECT_EQ(seen[0].total, 5u);
    EXPECT_EQ(seen[0].current, "x");
    // Without a progress callback in, the round's settings carry none either.
    EXPECT_FALSE(roundSettings(RunSettings{}, 3, 5).progress);
}

}  // namespace
}  // namespace quillmark
