// What the shipped tables hold, counted from the compiled-in data.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "zhconv/conversion_tables.h"
#include "zhconv/convert_map.h"

namespace quillmark {
namespace {

// Counts as Han the ranges U+3400 to U+9FFF and U+F900 to U+FAFF, and planes two and three.
bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Tallies over one table. Listed counts the raw pairs. The later fields describe the table after a
// repeated key's later listing replaces the earlier ones.
struct TableCounts {
    std::size_t listed = 0;
    std::size_t distinctKeys = 0;
    std::map<std::size_t, std::size_t> keysByLength;
    std::size_t identityKeys = 0;
    std::size_t identityPhrases = 0;
    std::size_t surplusListings = 0;
    std::size_t beginningsNotKeys = 0;
    std::size_t keysBeginningLongerKeys = 0;
    std::size_t pairsOutsideBmp = 0;
    std::size_t lengthChanges = 0;
    std::size_t nonHanPairs = 0;
};

TableCounts count(const ConvertTable& table) {
    TableCounts counts;
    counts.listed = table.size();
    std::map<std::u32string, std::u32string> holds;
    for (const auto& [key, value] : table) {
        // Assigning rather than inserting keeps the last listing of a repeated key, matching the
        // rule checked in LaterListingHolds.
        holds[key] = value;
        const std::u32string both = key + value;
        // A pair is counted once, however many of its characters lie beyond U+FFFF.
        counts.pairsOutsideBmp +=
            std::any_of(both.begin(), both.end(), [](char32_t c) { return c > 0xFFFF; });
        counts.lengthChanges += key.size() != value.size();
        counts.nonHanPairs +=
            key.empty() || value.empty() || !std::all_of(both.begin(), both.end(), isHan);
    }
    counts.distinctKeys = holds.size();
    // Listings beyond the first for each key; for example, Zh2Hant's 4539 listings hold 4488 keys,
    // leaving 51.
    counts.surplusListings = table.size() - holds.size();
    std::set<std::u32string> beginnings;
    for (const auto& [key, value] : holds) {
        ++counts.keysByLength[key.size()];
        counts.identityKeys += key == value;
        counts.identityPhrases += key == value && key.size() > 1;
        // Stopping before the full length yields proper beginnings only; a three-character key
        // adds its first one and first two characters.
        for (std::size_t n = 1; n < key.size(); ++n) {
            beginnings.insert(key.substr(0, n));
        }
    }
    for (const auto& beginning : beginnings) {
        (holds.count(beginning) ? counts.keysBeginningLongerKeys : counts.beginningsNotKeys)++;
    }
    return counts;
}

// Exact counts pin the shipped data, so any edit to the table changes them.
TEST(ConversionTables, Zh2HantCounts) {
    const TableCounts c = count(zh2Hant());
    EXPECT_EQ(c.listed, 4539u);
    EXPECT_EQ(c.distinctKeys, 4488u);
    EXPECT_EQ(c.surplusListings, 51u);
    const std::map<std::size_t, std::size_t> byLength = {{1, 2600}, {2, 1529}, {3, 192}, {4, 167}};
    EXPECT_EQ(c.keysByLength, byLength);
    EXPECT_EQ(c.identityKeys, 304u);
    EXPECT_EQ(c.identityPhrases, 254u);
    EXPECT_EQ(c.beginningsNotKeys, 923u);
    EXPECT_EQ(c.keysBeginningLongerKeys, 366u);
    EXPECT_EQ(c.pairsOutsideBmp, 3u);
    EXPECT_EQ(c.lengthChanges, 0u);
    EXPECT_EQ(c.nonHanPairs, 0u);
}

TEST(ConversionTables, Zh2HansCounts) {
    const TableCounts c = count(zh2Hans());
    EXPECT_EQ(c.listed, 2906u);
    EXPECT_EQ(c.distinctKeys, 2897u);
    EXPECT_EQ(c.surplusListings, 9u);
    const std::map<std::size_t, std::size_t> byLength = {{1, 2745}, {2, 126}, {3, 25}, {4, 1}};
    EXPECT_EQ(c.keysByLength, byLength);
    EXPECT_EQ(c.identityKeys, 55u);
    EXPECT_EQ(c.identityPhrases, 3u);
    EXPECT_EQ(c.beginningsNotKeys, 79u);
    EXPECT_EQ(c.keysBeginningLongerKeys, 31u);
    EXPECT_EQ(c.pairsOutsideBmp, 3u);
    EXPECT_EQ(c.lengthChanges, 0u);
    EXPECT_EQ(c.nonHanPairs, 0u);
}

// The map holds every key and every proper beginning of one.
TEST(ConversionTables, MapsHoldKeysAndBeginnings) {
    const ConvertMap hant("zh-hant", zh2Hant());
    // Keys plus the beginnings that are not keys: 4488 + 923 = 5411 entries.
    EXPECT_EQ(hant.size(), 4488u + 923u);
    EXPECT_EQ(hant.max_key_length(), 4u);
    const ConvertMap hans("zh-hans", zh2Hans());
    EXPECT_EQ(hans.size(), 2897u + 79u);
    EXPECT_EQ(hans.max_key_length(), 4u);
}

// The first listing of 龙 gives 竜, yet lookup returns 龍, so a later listing of the same key wins.
TEST(ConversionTables, LaterListingHolds) {
    const ConvertTable hant = zh2Hant();
    const ConvertMap map("zh-hant", hant);
    EXPECT_EQ(map.lookup(U"龙").to_word, U"龍");
    const auto firstDragon =
        std::find_if(hant.begin(), hant.end(), [](const auto& p) { return p.first == U"龙"; });
    ASSERT_NE(firstDragon, hant.end());
    EXPECT_EQ(firstDragon->second, U"竜");
    EXPECT_EQ(ConvertMap("zh-hans", zh2Hans()).lookup(U"畫").to_word, U"画");
}

}  // namespace
}  // namespace quillmark
