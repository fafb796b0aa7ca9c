/*
 * Tests the placement functions on in-memory text. It covers placeWatermarks for each file and
 * line location, middleUnit's spacing, and insertLineWatermark's punctuation and random choices.
 * It also covers the setting and code-length refusals and watermarkSamples. The UTF-8 paths,
 * placeWatermarksUtf8 and the streaming Utf8Placement, must match the code-point path byte for
 * byte and consume the same random draws, so both kinds of input give one result from one seed.
 */
#include "watermark/watermark_placement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/regex.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Plain "W" watermarks: no transformation, no codes.
WatermarkSettings plain(int fileLocation, int lineLocation = 0, long long count = 1,
                        long long fixedPosition = 5) {
    // count is read only by the middle (fileLocation 6), and fixedPosition only by lineLocation 2,
    // so the defaults of 1 and 5 are inert in the other cases.
    return {.watermark = {.text = U"W", .shift = 0, .interference = {}},
            .placement = {.fileLocation = fileLocation,
                          .count = count,
                          .lineLocation = lineLocation,
                          .fixedPosition = fixedPosition}};
}

// One placeWatermarks case: input text, settings, the expected new text and the expected watermark
// count.
struct PlaceCase {
    const char* name;
    std::u32string text;
    WatermarkSettings settings;
    std::u32string expected;
    std::size_t watermarks;
};

class Placements : public ::testing::TestWithParam<PlaceCase> {};

// Every case uses seed 1, so the random ones repeat. Comparing as UTF-8 gives readable failure
// output.
TEST_P(Placements, GiveTheNewTextAndItsCount) {
    Random random(1);
    const PlacedText placed = placeWatermarks(GetParam().text, GetParam().settings, random);
    EXPECT_EQ(u32ToUtf8(placed.text), u32ToUtf8(GetParam().expected));
    EXPECT_EQ(placed.watermarks, GetParam().watermarks);
}

const std::u32string kThree = U"a\nb\nc\n";
const std::u32string kTen = U"0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n";

INSTANTIATE_TEST_SUITE_P(
    Watermark, Placements,
    ::testing::Values(
        PlaceCase{"fileStartRunsIntoFirstLine", U"abc\ndef", plain(0), U"Wabc\ndef", 1},
        PlaceCase{"fileEnd", U"abc\n", plain(1, 3), U"abc\nW", 1},
        PlaceCase{"firstLineOfThree", kThree, plain(2), U"Wa\nb\nc\n", 1},
        PlaceCase{"lastLineEndGoesAfterTheBreak", kThree, plain(3, 1), U"a\nb\nc\nW", 1},
        PlaceCase{"startAndEnd", U"abc", plain(4), U"WabcW", 2},
        PlaceCase{"emptyFileStart", U"", plain(0), U"W", 1},
        PlaceCase{"emptyFileEnd", U"", plain(1), U"W", 1},
        PlaceCase{"emptyFileFirstLine", U"", plain(2), U"", 0},
        PlaceCase{"emptyFileLastLine", U"", plain(3, 1), U"", 0},
        PlaceCase{"emptyFileStartAndEnd", U"", plain(4), U"WW", 2},
        PlaceCase{"emptyFileEveryLine", U"", plain(5), U"", 0},
        PlaceCase{"emptyFileMiddle", U"", plain(6, 0, 3), U"", 0},
        PlaceCase{"emptyFileRandom", U"", plain(7), U"", 0},
        PlaceCase{"everyLineLineEnd", U"a\n\nb", plain(5, 1), U"a\nW\nWbW", 3},
        PlaceCase{"blankLineWithoutPunctuation", U"a,b\n\nc", plain(5, 4), U"a,Wb\n\nWcW", 3},
        PlaceCase{"firstOfTwoFullStops", U"一。二。\n", plain(5, 3), U"一。W二。\n", 1},
        PlaceCase{"noFullStop", U"一二\n", plain(5, 3), U"一二\nW", 1},
        PlaceCase{"fixedBeyondTheLine", U"ab\n", plain(5, 2, 1, 5), U"ab\nW", 1},
        PlaceCase{"fixedOnTheBreak", U"ab\n", plain(5, 2, 1, 2), U"abW\n", 1},
        PlaceCase{"fixedAtZero", U"ab\n", plain(5, 2, 1, 0), U"Wab\n", 1},
        PlaceCase{"fixedInside", U"abc\n", plain(5, 2, 1, 1), U"aWbc\n", 1},
        PlaceCase{"randomPositionOnBlankLine", U"\n", plain(5, 5), U"\nW", 1},
        PlaceCase{"middleTenByThree", kTen, plain(6, 0, 3), U"W0\n1\n2\nW3\n4\n5\nW6\n7\n8\nW9\n",
                  4},
        PlaceCase{"middleTenByFour", kTen, plain(6, 0, 4), U"W0\n1\n2\nW3\n4\n5\nW6\n7\n8\nW9\n",
                  4},
        PlaceCase{"middleTenByFive", kTen, plain(6, 0, 5), U"W0\n1\nW2\n3\nW4\n5\nW6\n7\nW8\n9\n",
                  5},
        PlaceCase{"middleTwoByFive", U"a\nb", plain(6, 0, 5), U"Wa\nWb", 2},
        PlaceCase{"middleTenByOne", kTen, plain(6, 1, 1), U"0\nW1\n2\n3\n4\n5\n6\n7\n8\n9\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// middleUnit is lines / count rounded half up, but never below 1. For example, 10/4 = 2.5 gives 3,
// 7/2 = 3.5 gives 4, 9/6 = 1.5 gives 2, 2/5 gives 1, and 0 lines give 1.
TEST(MiddleUnit, RoundsHalvesUp) {
    struct Case {
        std::size_t lines;
        long long count;
        std::size_t unit;
    };
    for (const Case c : {Case{10, 3, 3}, Case{10, 4, 3}, Case{10, 5, 2}, Case{10, 1, 10},
                         Case{10, 10, 1}, Case{10, 100, 1}, Case{2, 5, 1}, Case{7, 2, 4},
                         Case{5, 2, 3}, Case{9, 6, 2}, Case{0, 3, 1}}) {
        EXPECT_EQ(middleUnit(c.lines, c.count), c.unit) << c.lines << " / " << c.count;
    }
}

// Each of the 32 marks, ASCII and full-width, takes the watermark right after it when the prebuilt
// class is passed. Opening brackets, dashes, spaces, letters and backslash are not marks. With no
// mark on the line, the watermark falls back to after the break.
TEST(LinePlacement, EveryOneOfThe32MarksIsFollowed) {
    const std::u32string marks = U".,?!:;')]}>\"，。！？…”’：—》】、；）］｝〗〉」』";
    ASSERT_EQ(marks.size(), 32u);
    Random random(2);
    const WatermarkSettings settings = plain(5, 4);
    const Regex punctuation = punctuationClass();
    for (const char32_t mark : marks) {
        const std::u32string line = std::u32string(U"x") + mark + U"y\n";
        EXPECT_EQ(insertLineWatermark(line, settings, &punctuation, random),
                  std::u32string(U"x") + mark + U"Wy\n");
    }
    for (const char32_t other : std::u32string(U"([{<-`~（《「 a\\")) {
        const std::u32string line = std::u32string(U"x") + other + U"y\n";
        EXPECT_EQ(insertLineWatermark(line, settings, nullptr, random), line + U"W");
    }
}

// Over 100 draws, every mark occurrence is chosen at some point, including the full stop, and no
// other spot ever is.
TEST(LinePlacement, RandomMarkChoosesAmongAllOccurrences) {
    Random random(3);
    std::set<std::u32string> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(insertLineWatermark(U"a,b,c。\n", plain(5, 4), nullptr, random));
    }
    EXPECT_EQ(seen, (std::set<std::u32string>{U"a,Wb,c。\n", U"a,b,Wc。\n", U"a,b,c。W\n"}));
}

// For "ab\n" the choices are after "a", after "b" and after the break, never before "a".
TEST(LinePlacement, RandomPositionIsNeverBeforeTheFirstCharacter) {
    Random random(4);
    std::set<std::u32string> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(insertLineWatermark(U"ab\n", plain(5, 5), nullptr, random));
    }
    EXPECT_EQ(seen, (std::set<std::u32string>{U"aWb\n", U"abW\n", U"ab\nW"}));
    // A line with no character at all: the watermark is all there is.
    EXPECT_EQ(insertLineWatermark(U"", plain(5, 5), nullptr, random), U"W");
}

// Random lines mark about 30% of lines whether count is 0, 1 or 100: 3000 ± 150 of 10000. Each "W"
// adds exactly one code point.
TEST(FilePlacement, RandomLinesGetAboutThirtyInAHundredWhateverTheCount) {
    std::u32string text;
    for (int i = 0; i < 10000; ++i) {
        text += U"line\n";
    }
    for (const long long count : {0LL, 1LL, 100LL}) {
        Random random(5);
        const PlacedText placed = placeWatermarks(text, plain(7, 0, count), random);
        EXPECT_NEAR(static_cast<double>(placed.watermarks), 3000.0, 150.0);
        EXPECT_EQ(placed.text.size(), text.size() + placed.watermarks);
    }
}

// With shift 4, the two 20-character watermarks are drawn separately and differ, while their
// lengths stay 20 each: 20 + 1 + 20 = 41.
TEST(FilePlacement, StartAndEndGetIndependentWatermarks) {
    WatermarkSettings settings = plain(4);
    settings.watermark.shift = 4;
    settings.watermark.text = std::u32string(20, U'a');
    Random random(6);
    const PlacedText placed = placeWatermarks(U"|", settings, random);
    ASSERT_EQ(placed.text.size(), 41u);
    EXPECT_NE(placed.text.substr(0, 20), placed.text.substr(21));
}

// One checkWatermarkSettings case; forInsertion selects the insertion checks rather than the
// preview checks.
struct RefusalCase {
    const char* name;
    WatermarkSettings settings;
    bool forInsertion;
    std::string message;  // empty: accepted
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal carries the same title.
TEST_P(Refusals, NameWhatCannotBeUsed) {
    const auto notice = checkWatermarkSettings(GetParam().settings, GetParam().forInsertion);
    EXPECT_EQ(notice ? notice->text : std::string(), GetParam().message);
    if (notice) {
        EXPECT_EQ(notice->title, "文本水印");
    }
}

WatermarkSettings withText(WatermarkSettings settings, std::u32string text) {
    settings.watermark.text = std::move(text);
    return settings;
}

// Empty text is reported before the count. The count is checked only for insertion in the middle.
// fixedPosition is checked only for the fixed line position under a line-based file location.
// Values above the spin boxes' ranges are accepted.
INSTANTIATE_TEST_SUITE_P(
    Watermark, Refusals,
    ::testing::Values(
        RefusalCase{"emptyTextPreview", withText(plain(0), U""), false, "请输入要插入的文本水印！"},
        RefusalCase{"emptyTextBeforeCount", withText(plain(6, 0, 0), U""), true,
                    "请输入要插入的文本水印！"},
        RefusalCase{"countZeroInTheMiddle", plain(6, 0, 0), true, "中间位置数量“0”不能小于1！"},
        RefusalCase{"countNegativeInTheMiddle", plain(6, 0, -3), true,
                    "中间位置数量“-3”不能小于1！"},
        RefusalCase{"countUnusedByRandomLines", plain(7, 0, 0), true, ""},
        RefusalCase{"countUnusedByPreview", plain(6, 0, 0), false, ""},
        RefusalCase{"countAboveTheSpinRange", plain(6, 0, 1000), true, ""},
        RefusalCase{"fixedNegative", plain(5, 2, 1, -1), true, "行中位置“-1”不能小于0！"},
        RefusalCase{"fixedNegativeUnusedByLine", plain(5, 3, 1, -1), true, ""},
        RefusalCase{"fixedNegativeUnusedByFile", plain(4, 2, 1, -1), true, ""},
        RefusalCase{"fixedAboveTheSpinRange", plain(3, 2, 1, 500), true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeLengthRefusal, NegativeAndHugeLengthsAreRefused) {
    // The typed string goes into the message, and the parsed value is range-checked against 0 to
    // 1000000.
    EXPECT_EQ(checkCodeLength("-1", -1)->text, "干扰码字符数“-1”不能小于0！");
    EXPECT_EQ(checkCodeLength("1000001", 1000001)->text,
              "“1000001”超出了可以处理的范围（0到1000000）！");
    EXPECT_FALSE(checkCodeLength("0", 0));
    EXPECT_FALSE(checkCodeLength("500", 500));  // above the spin box's range: taken
}

TEST(Samples, TwentyThreeFreshOnes) {
    Random random(7);
    const WatermarkText text{.text = U"ab", .shift = 4, .interference = {}};
    // shift 4 makes the 23 samples differ, so at least two are distinct.
    const auto samples = watermarkSamples(text, random);
    ASSERT_EQ(samples.size(), 23u);
    EXPECT_GT(std::set<std::u32string>(samples.begin(), samples.end()).size(), 1u);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Reading UTF-8 straight must not change what a run writes: both kinds of
// text draw the same numbers and give the same new text.
TEST(FilePlacement, Utf8TextGetsTheSameWatermarksAsCodePoints) {
    // The text has full-width punctuation, a blank line and no final break, so every location and
    // line rule meets its edge cases.
    const std::u32string text = U"第一章　夜雨\n他说：“好。”又说，走吧！\n\n最后一行没有换行。后面";
    WatermarkSettings settings = plain(0);
    settings.watermark = {.text = U"水印Ab",
                          .shift = 9,
                          .interference = {.enabled = true, .codeSet = 7, .placement = 3}};
    // Every pair of 8 file locations and 6 line locations, each with its own seed on two identical
    // Randoms.
    for (int file = 0; file < 8; ++file) {
        for (int line = 0; line < 6; ++line) {
            settings.placement = {
                .fileLocation = file, .count = 2, .lineLocation = line, .fixedPosition = 3};
            Random codePoints(static_cast<Random::result_type>(file * 10 + line));
            Random bytes(static_cast<Random::result_type>(file * 10 + line));
            const PlacedText expected = placeWatermarks(text, settings, codePoints);
            const PlacedUtf8 placed = placeWatermarksUtf8(u32ToUtf8(text), settings, bytes);
            EXPECT_EQ(placed.text, u32ToUtf8(expected.text)) << file << "/" << line;
            EXPECT_EQ(placed.watermarks, expected.watermarks);
            // Equal next draws show that both paths consumed the same number of draws.
            EXPECT_EQ(bytes(), codePoints());  // and they drew alike
        }
    }
}

TEST(FilePlacement, PiecesCutAnywhereGiveTheWholeTextsResult) {
    const std::string text = u32ToUtf8(U"第一行。\n第二行，有标点！\n\n第四行\n末行无换行");
    WatermarkSettings settings = plain(0);
    settings.watermark = {.text = U"水印", .shift = 9, .interference = {.enabled = true}};
    for (int file = 0; file < 8; ++file) {
        if (file == 6) {
            continue;  // the middle needs the line count first
        }
        for (int line = 0; line < 6; ++line) {
            settings.placement = {.fileLocation = file, .lineLocation = line, .fixedPosition = 2};
            Random wholeRandom(7);
            const PlacedUtf8 whole = placeWatermarksUtf8(text, settings, wholeRandom);
            // Pieces of 1, 2 or 5 bytes cut the three-byte UTF-8 characters mid-sequence, so
            // Utf8Placement must carry partial characters between feeds.
            for (const std::size_t size : {1u, 2u, 5u, 16u}) {
                Random random(7);
                Utf8Placement placement(settings, random, 0);
                for (std::size_t at = 0; at < text.size(); at += size) {
                    placement.feed(std::string_view(text).substr(at, size));
                }
                // finish flushes whatever the feeds held back and gives the same text and count as
                // the whole-text call with the same seed.
                const PlacedUtf8 pieces = placement.finish();
                EXPECT_EQ(pieces.text, whole.text) << file << "/" << line << " by " << size;
                EXPECT_EQ(pieces.watermarks, whole.watermarks);
            }
        }
    }
}

}  // namespace
}  // namespace quillmark
