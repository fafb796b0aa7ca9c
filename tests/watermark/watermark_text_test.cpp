/*
 * Exercises the watermark text builder. getWatermakeChar applies a numbered case, width or script
 * transformation to a string. interfereCodeSet and creatInterfereCode supply and draw random
 * interference characters. creatWatermake combines the two: it transforms the text and then
 * inserts codes at a numbered placement. Every test seeds its own Random, so draws repeat from run
 * to run. Statistical checks use loose bounds over hundreds of draws rather than exact sequences,
 * while the parameterised suites pin each shift, code set and placement number to a fixed
 * expectation.
 */
#include "watermark/watermark_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// Builds enabled interference settings. Placement defaults to 3, which the placement cases show
// puts one code in each gap between neighbouring watermark characters. Typed characters default to
// empty because a numbered code set is normally chosen.
InterferenceSettings codes(int codeSet, std::size_t minLength, std::size_t maxLength,
                           int placement = 3, std::u32string typed = {}) {
    return {.enabled = true,
            .codeSet = codeSet,
            .typedCharacters = std::move(typed),
            .minLength = minLength,
            .maxLength = maxLength,
            .placement = placement};
}

// Collapses text to its distinct characters, so a set smaller than the string's length reveals a
// character listed twice.
std::set<char32_t> charactersOf(std::u32string_view text) {
    return std::set<char32_t>(text.begin(), text.end());
}

// One row of the shift table; the name becomes the generated test name through the lambda closing
// the instantiation.
struct ShiftCase {
    const char* name;
    int shift;
    std::u32string text;
    std::u32string expected;
};

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, TransformTheWholeText) {
    Random random(1);
    // Each listed shift expects one exact output, so the seed passed here cannot change the result
    // for these cases.
    EXPECT_EQ(getWatermakeChar(GetParam().shift, GetParam().text, random), GetParam().expected);
}

// Length may change (upper-casing ß gives SS). Title case treats the apostrophe as a word break,
// so "it's" gives "It'S". The width shifts map the ASCII space to U+3000 and back. Characters a
// shift cannot convert, such as 水, pass through, and the shifts 10 and -1 return the text
// unchanged.
INSTANTIATE_TEST_SUITE_P(Watermark, Shifts,
                         ::testing::Values(ShiftCase{"none", 0, U"Ab 漢", U"Ab 漢"},
                                           ShiftCase{"lower", 1, U"ÀBC Σ", U"àbc σ"},
                                           ShiftCase{"upperSharpS", 2, U"straße", U"STRASSE"},
                                           ShiftCase{"titleWords", 3, U"hello world",
                                                     U"Hello World"},
                                           ShiftCase{"titleApostrophe", 3, U"it's", U"It'S"},
                                           ShiftCase{"fullWidth", 5, U"a 1!", U"ａ\u3000１！"},
                                           ShiftCase{"halfWidth", 6, U"ａ\u3000１！水", U"a 1!水"},
                                           ShiftCase{"simplified", 7, U"漢字水印", U"汉字水印"},
                                           ShiftCase{"traditional", 8, U"汉字", U"漢字"},
                                           ShiftCase{"unknownShift", 10, U"abc", U"abc"},
                                           ShiftCase{"negativeShift", -1, U"abc", U"abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shift 4 picks upper or lower case separately for each character, while the digit and the Han
// character never change, so only two outputs can occur.
TEST(WatermarkShift, RandomCaseDrawsPerCharacterAndLeavesUncasedAlone) {
    Random random(7);
    std::map<std::u32string, int> seen;
    for (int i = 0; i < 400; ++i) {
        const std::u32string out = getWatermakeChar(4, U"a1水", random);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out.substr(1), U"1水");
        ++seen[out];
    }
    // Lower case with a chance of 50 in 101.
    EXPECT_EQ(seen.size(), 2u);
    // With 400 draws and near-even odds, each outcome is expected near 200; the bound of 150
    // leaves wide slack for the seeded sequence.
    EXPECT_GT(seen[U"a1水"], 150);
    EXPECT_GT(seen[U"A1水"], 150);
}

TEST(WatermarkShift, AllRandomTransformsEachCharacterAlone) {
    // Every one of the nine transformations of each character, on its own.
    const std::set<std::u32string> forA{U"a", U"A", U"ａ"};
    // The Han character can only stay as it is or take its simplified form.
    const std::set<std::u32string> forHan{U"漢", U"汉"};
    Random random(3);
    std::set<std::u32string> seenA;
    std::set<std::u32string> seenHan;
    for (int i = 0; i < 300; ++i) {
        // Default-constructed interference inserts no codes, as the size check of 2 requires.
        const std::u32string out =
            creatWatermake({.text = U"a漢", .shift = 9, .interference = {}}, random);
        ASSERT_EQ(out.size(), 2u);
        seenA.insert(out.substr(0, 1));
        seenHan.insert(out.substr(1, 1));
    }
    EXPECT_EQ(seenA, forA);
    EXPECT_EQ(seenHan, forHan);
}

struct CodeSetCase {
    int codeSet;
    std::size_t size;
    // Characters are checked one by one, so the string needs no order.
    std::u32string never;  // characters the set must not yield
};

class CodeSets : public ::testing::TestWithParam<CodeSetCase> {};

TEST_P(CodeSets, DrawOnlyTheirCharacters) {
    const CodeSetCase& c = GetParam();
    const std::u32string& set = interfereCodeSet(c.codeSet);
    EXPECT_EQ(set.size(), c.size);
    EXPECT_EQ(charactersOf(set).size(), c.size);  // no character twice
    // The seed differs per set, so each row draws its own sequence.
    Random random(static_cast<Random::result_type>(c.codeSet) + 100);
    std::set<char32_t> drawn;
    for (int i = 0; i < 300; ++i) {
        // Equal minimum and maximum fix the length at 10; 300 codes of 10 give 3000 draws, enough
        // to reach every character of the small sets.
        const std::u32string code = creatInterfereCode(c.codeSet, 10, 10, U"", random);
        ASSERT_EQ(code.size(), 10u);
        drawn.insert(code.begin(), code.end());
    }
    for (const char32_t forbidden : c.never) {
        EXPECT_EQ(drawn.count(forbidden), 0u) << static_cast<unsigned>(forbidden);
    }
    // Sets 6 and 7 can yield full-width forms (see the next two tests), so exact equality with the
    // listed set is checked only below 6.
    if (c.codeSet < 6) {
        EXPECT_EQ(drawn, charactersOf(set));  // every character, and nothing else
    }
}

// Set 3 has ten characters, which the placement tests confirm are the digits 0 to 9. The
// never-list of set 6 holds ASCII '!' and 'a', so that set's draws are not half-width.
INSTANTIATE_TEST_SUITE_P(Watermark, CodeSets,
                         ::testing::Values(CodeSetCase{0, 16, U"!\"()ａ"},
                                           CodeSetCase{1, 8, U"#/ "}, CodeSetCase{2, 8, U"!#"},
                                           CodeSetCase{3, 10, U"a"}, CodeSetCase{4, 50, U"Zz"},
                                           CodeSetCase{5, 23, U"/`~"},
                                           CodeSetCase{6, 93, U"~～ \u3000!a"},
                                           CodeSetCase{7, 94, U"~～"}));

TEST(InterfereCode, FullWidthSetIsWidenedWhole) {
    Random random(5);
    for (int i = 0; i < 200; ++i) {
        for (const char32_t c : creatInterfereCode(6, 5, 5, U"", random)) {
            // Every character of set 6 lands in the full-width block U+FF01 to U+FF5D.
            EXPECT_TRUE(c >= U'\uFF01' && c <= U'\uFF5D') << static_cast<unsigned>(c);
        }
    }
}

TEST(InterfereCode, RandomSetWidensSomeCharactersAndKeepsItsLength) {
    Random random(6);
    std::size_t half = 0;
    std::size_t full = 0;
    for (int i = 0; i < 200; ++i) {
        const std::u32string code = creatInterfereCode(7, 10, 10, U"", random);
        ASSERT_EQ(code.size(), 10u);
        for (const char32_t c : code) {
            // Half-width draws fall between space and '}'; anything else must be the ideographic
            // space or a full-width form.
            if (c >= U' ' && c <= U'}') {
                ++half;
            } else {
                EXPECT_TRUE(c == U'\u3000' || (c >= U'\uFF01' && c <= U'\uFF5D'));
                ++full;
            }
        }
    }
    // Full width with a chance of 40 in 101.
    EXPECT_NEAR(static_cast<double>(full) / (half + full), 40.0 / 101, 0.04);
}

TEST(InterfereCode, LengthBoundsSwapAndIncludeBothEnds) {
    Random random(8);
    std::set<std::size_t> lengths;
    for (int i = 0; i < 300; ++i) {
        // A minimum of 5 and a maximum of 2 are swapped rather than rejected, and 300 draws reach
        // both ends of 2 to 5.
        lengths.insert(creatInterfereCode(3, 5, 2, U"", random).size());
    }
    EXPECT_EQ(lengths, (std::set<std::size_t>{2, 3, 4, 5}));
    // Zero for both bounds yields an empty code and draws no characters.
    EXPECT_EQ(creatInterfereCode(3, 0, 0, U"", random), U"");
}

TEST(InterfereCode, TypedCharactersAreDrawnByPosition) {
    Random random(9);
    std::map<char32_t, int> counts;
    for (int i = 0; i < 300; ++i) {
        // Code set -1 takes characters from the typed text, each position equally likely, so a
        // character typed twice gets twice the share.
        for (const char32_t c : creatInterfereCode(-1, 10, 10, U"xxy", random)) {
            ++counts[c];
        }
    }
    EXPECT_EQ(counts.size(), 2u);
    // x is typed twice: about two of every three characters.
    EXPECT_NEAR(counts[U'x'] / 3000.0, 2.0 / 3, 0.04);
    // Nothing typed: nothing to draw from.
    EXPECT_EQ(creatInterfereCode(-1, 3, 3, U"", random), U"");
}

// One placement case: the shape gives the expected output length and which positions hold codes.
struct PlacementCase {
    const char* name;
    int placement;
    std::u32string text;
    std::u32string shape;  // W for a watermark character, # for a code character
};

class CodePlacements : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CodePlacements, PutCodesWhereTheyBelong) {
    const PlacementCase& c = GetParam();
    Random random(12);
    const std::u32string out = creatWatermake(
        {.text = c.text, .shift = 2, .interference = codes(3, 1, 1, c.placement)}, random);
    ASSERT_EQ(out.size(), c.shape.size()) << std::string(out.begin(), out.end());
    std::u32string letters;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (c.shape[i] == U'#') {
            EXPECT_TRUE(out[i] >= U'0' && out[i] <= U'9');
        } else {
            letters += out[i];
        }
    }
    // Removing the codes must leave exactly the transformed text; shift 2 yields a fixed result,
    // so a fresh call reproduces it.
    EXPECT_EQ(letters, getWatermakeChar(2, c.text, random));
}

// One character leaves no gap, so placements 3 and 4 add nothing to "a", while placement 0 still
// puts a code before it. ß upper-cases to SS, giving a gap to fill, so gaps are counted after the
// transformation. Placement -1 inserts no codes.
INSTANTIATE_TEST_SUITE_P(Watermark, CodePlacements,
                         ::testing::Values(PlacementCase{"before", 0, U"abcd", U"#WWWW"},
                                           PlacementCase{"after", 1, U"abcd", U"WWWW#"},
                                           PlacementCase{"beforeAndAfter", 2, U"abcd", U"#WWWW#"},
                                           PlacementCase{"between", 3, U"abcd", U"W#W#W#W"},
                                           PlacementCase{"betweenOneCharacter", 3, U"a", U"W"},
                                           PlacementCase{"randomOneCharacter", 4, U"a", U"W"},
                                           PlacementCase{"betweenSharpSUpperCased", 3, U"ß",
                                                         U"W#W"},
                                           PlacementCase{"typedPlacement", -1, U"abcd", U"WWWW"},
                                           PlacementCase{"beforeOnOneCharacter", 0, U"a", U"#W"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePlacement, BetweenGivesEachGapItsOwnCode) {
    Random random(13);
    std::set<std::u32string> codesSeen;
    for (int i = 0; i < 50; ++i) {
        const std::u32string out =
            creatWatermake({.text = U"ABCD", .shift = 0, .interference = codes(3, 3, 3)}, random);
        // Four letters plus three gaps of three-character codes give 4 + 3 × 3 = 13.
        ASSERT_EQ(out.size(), 13u);
        EXPECT_EQ(std::u32string({out[0], out[4], out[8], out[12]}), U"ABCD");
        codesSeen.insert(out.substr(1, 3));
        codesSeen.insert(out.substr(5, 3));
    }
    // 100 codes are inserted and each has 1000 possible values, so more than 50 distinct codes
    // shows that each gap draws anew rather than reusing one code.
    EXPECT_GT(codesSeen.size(), 50u);
}

TEST(CodePlacement, RandomPositionFillsAboutHalfTheGaps) {
    Random random(14);
    std::size_t codesPut = 0;
    const std::u32string text(100, U'w');
    for (int i = 0; i < 20; ++i) {
        const std::u32string out =
            creatWatermake({.text = text, .shift = 0, .interference = codes(3, 1, 1, 4)}, random);
        // Random placement only fills gaps between characters, never the ends.
        EXPECT_EQ(out.front(), U'w');
        EXPECT_EQ(out.back(), U'w');
        // Each code is one character long, so the growth in size counts the codes inserted.
        codesPut += out.size() - text.size();
    }
    // 100 characters leave 99 gaps per run, over 20 runs; each gap is filled about half the time.
    EXPECT_NEAR(codesPut / (20.0 * 99), 0.5, 0.05);
}

TEST(CodePlacement, ZeroLengthCodesAndClearedBoxLeaveTheTransformedText) {
    Random random(15);
    // Codes of length zero add nothing even with placement 2, leaving only the upper-cased text.
    EXPECT_EQ(
        creatWatermake({.text = U"abc", .shift = 2, .interference = codes(7, 0, 0, 2)}, random),
        U"ABC");
    InterferenceSettings off = codes(7, 3, 3, 3);
    // With interference disabled no codes are inserted, whatever the other settings.
    off.enabled = false;
    EXPECT_EQ(creatWatermake({.text = U"abc", .shift = 2, .interference = off}, random), U"ABC");
}

}  // namespace
}  // namespace quillmark
