/*
 * Checks upperCase, lowerCase and titleCase on whole texts against a table of expected results. It
 * then checks that CaseStream, fed the same text in pieces, emits exactly what the whole-text
 * function gives. The table covers full mappings such as ß to SS, Greek final sigma, title-case
 * digraphs, letters beyond the BMP, and escaped bytes U+DCxx that must come through unchanged. A
 * CaseStream is built with a kind and a sink, takes any number of feed calls, and needs finish
 * before its output is complete; the streamed helper keeps that order. Cuts are tried exhaustively
 * in pairs, at random, and around a sigma followed by a very long run of apostrophes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "text/case_mapping.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// One input and its expected result under each conversion; name is shown through SCOPED_TRACE when
// a row fails.
struct Row {
    const char* name;
    std::u32string text;
    std::u32string upper;
    std::u32string lower;
    std::u32string title;
};

const Row kRows[] = {
    {"empty", U"", U"", U"", U""},
    {"ascii_words", U"hello WORLD", U"HELLO WORLD", U"hello world", U"Hello World"},
    {"apostrophe_is_uncased", U"it's", U"IT'S", U"it's", U"It'S"},
    {"modifier_apostrophe_too", U"it\u02BCs", U"IT\u02BCS", U"it\u02BCs", U"It\u02BCS"},
    {"digits_and_chinese_separate_words", U"abc中def2ghi_jkl", U"ABC中DEF2GHI_JKL",
     U"abc中def2ghi_jkl", U"Abc中Def2Ghi_Jkl"},
    {"sharp_s_full_mapping", U"straße", U"STRASSE", U"straße", U"Straße"},
    {"sharp_s_starting_a_word", U"ßa", U"SSA", U"ßa", U"Ssa"},
    {"greek_final_sigma", U"ΟΔΟΣ ΟΔΟΣ.", U"ΟΔΟΣ ΟΔΟΣ.", U"οδος οδος.", U"Οδος Οδος."},
    {"greek_sigma_inside_word", U"ΣΑΣΑ", U"ΣΑΣΑ", U"σασα", U"Σασα"},
    {"cyrillic", U"привет МИР", U"ПРИВЕТ МИР", U"привет мир", U"Привет Мир"},
    {"armenian_ligature", U"\u0587", U"\u0535\u0552", U"\u0587", U"\u0535\u0582"},
    {"dz_digraph_title_form", U"\u01C6emal", U"\u01C4EMAL", U"\u01C6emal", U"\u01C5emal"},
    {"root_locale_dotless_and_dotted_i", U"ıi\u0130", U"IIİ", U"ıii\u0307", U"Iii\u0307"},
    {"deseret_outside_bmp", U"\U00010428\U00010429 \U00010400\U00010401",
     U"\U00010400\U00010401 \U00010400\U00010401", U"\U00010428\U00010429 \U00010428\U00010429",
     U"\U00010400\U00010429 \U00010400\U00010429"},
    {"combining_marks_stay_with_their_letter", U"cafe\u0301s nai\u0308ve",
     U"CAFE\u0301S NAI\u0308VE", U"cafe\u0301s nai\u0308ve", U"Cafe\u0301s Nai\u0308ve"},
    {"fullwidth_letters_are_cased", U"ａｂｃ ｄ", U"ＡＢＣ Ｄ", U"ａｂｃ ｄ", U"Ａｂｃ Ｄ"},
    {"sigma_decided_past_apostrophes", U"ΑΣ''Β ΑΣ'' ", U"ΑΣ''Β ΑΣ'' ", U"ασ''β ας'' ",
     U"Ασ''Β Ας'' "},
    {"sigma_after_uncased_is_never_final", U"1Σ 1\u02B0Σ", U"1Σ 1\u02B0Σ", U"1σ 1\u02B0σ",
     U"1Σ 1\u02B0σ"},
    {"escaped_bytes_kept",
     U"a\xDC80"
     U"b\xDCFF",
     U"A\xDC80"
     U"B\xDCFF",
     U"a\xDC80"
     U"b\xDCFF",
     U"A\xDC80"
     U"B\xDCFF"},
};

TEST(CaseMapping, UpperCase) {
    for (const Row& row : kRows) {
        // One test walks every row, so SCOPED_TRACE labels any failure in this iteration with the
        // row's name.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(upperCase(row.text), row.upper);
    }
}

TEST(CaseMapping, LowerCase) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lowerCase(row.text), row.lower);
    }
}

TEST(CaseMapping, TitleCase) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titleCase(row.text), row.title);
    }
}

// A surrogate pair spelled as two code points must not merge into one
// character on its way through ICU's UTF-16.
TEST(CaseMapping, SurrogateCodePointsStaySeparate) {
    // The first two values together are the UTF-16 form of U+10428, which the Deseret row shows
    // upper-casing to U+10400; expecting them unchanged proves each is converted as a lone value,
    // while only the a changes.
    const std::u32string text = {0xD801, 0xDC28, U'a'};
    EXPECT_EQ(upperCase(text), (std::u32string{0xD801, 0xDC28, U'A'}));
    EXPECT_EQ(lowerCase(text), text);
    EXPECT_EQ(titleCase(text), (std::u32string{0xD801, 0xDC28, U'A'}));
}

// Reference result for the stream tests: the whole-text function for kind. The return after the
// switch is reached only for a value outside the three enumerators.
std::u32string wholeText(CaseKind kind, std::u32string_view text) {
    switch (kind) {
        case CaseKind::Upper:
            return upperCase(text);
        case CaseKind::Lower:
            return lowerCase(text);
        case CaseKind::Title:
            return titleCase(text);
    }
    return {};
}

// Builds one CaseStream whose sink appends each emitted chunk to out in order; finish must follow
// the last feed for out to be complete.
std::u32string streamed(CaseKind kind, const std::vector<std::u32string_view>& pieces) {
    std::u32string out;
    CaseStream stream(kind, [&](std::u32string_view text) { out += text; });
    for (const std::u32string_view piece : pieces) {
        stream.feed(piece);
    }
    stream.finish();
    return out;
}

// Splits text at the given positions, which must be ascending and no larger than text.size().
// Equal positions give empty pieces, so empty feeds get tested too: "abcd" cut at {1, 3} gives
// "a", "bc", "d", and cut at {0, 0} gives "", "", "abcd".
std::vector<std::u32string_view> cutAt(std::u32string_view text, std::vector<std::size_t> cuts) {
    std::vector<std::u32string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

const char* kindName(CaseKind kind) {
    return kind == CaseKind::Upper ? "upper" : kind == CaseKind::Lower ? "lower" : "title";
}

constexpr CaseKind kKinds[] = {CaseKind::Upper, CaseKind::Lower, CaseKind::Title};

// Upper and lower case come whole from ICU, so these compare the stream
// against an independent mapping; title case checks that cuts change nothing.
TEST(CaseStream, EveryCutIntoThreePiecesGivesTheWholeTextsConversion) {
    // Most texts put Σ just before apostrophes, punctuation, combining marks, U+0345 or an escaped
    // byte, so the characters that settle σ or ς can fall in a later piece than the sigma.
    const std::u32string texts[] = {
        U"ΟΔΟΣ ΟΔΟΣ.",
        U"ΑΣ''Β",
        U"ΑΣ'.:",
        U"ΑΣ\u0301\u0301 x",
        U"ΑΣ\u0301\u0301Χ",
        U"ΑΣΣ ΣΑΣ",
        U"1'Σ'a",
        U"\u0345ΑΣ\u0345",
        U"ΑΣ\xDC80Σ",
        U"it's cafe\u0301\u0301s straße",
        U"ǆemal ıi\u0130 中ab",
    };
    for (const std::u32string& text : texts) {
        for (const CaseKind kind : kKinds) {
            const std::u32string whole = wholeText(kind, text);
            // first and second each run from 0 to text.size(), with second never below first, so
            // every ascending pair of cuts is tried, including empty pieces at either end; a
            // 10-character text gives 66 streams per kind.
            for (std::size_t first = 0; first <= text.size(); ++first) {
                for (std::size_t second = first; second <= text.size(); ++second) {
                    ASSERT_EQ(streamed(kind, cutAt(text, {first, second})), whole)
                        << kindName(kind) << " of " << u32ToUtf8(text) << " cut at " << first
                        << ", " << second;
                }
            }
        }
    }
}

TEST(CaseStream, RandomTextsAndCutsMatchTheWholeText) {
    // Σ appears three times so that sigmas come often, among the characters that matter around
    // them: apostrophes, a period, combining marks, U+0345, a modifier letter, a line feed and an
    // escaped byte.
    const std::u32string alphabet = U"ΣΣΣΑαAa '.\u0301\u0345\u02B0中ß\u0130\n\xDC80";
    // A fixed seed gives the same texts on every run, so a failure repeats.
    std::mt19937 random(20261214);
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        // Texts are 0 to 29 characters long, with 0 to 4 cut positions drawn from 0 to length;
        // cutAt needs them ascending, hence the sort, and a repeated position yields an empty
        // piece.
        const std::size_t length = random() % 30;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        std::vector<std::size_t> cuts;
        for (std::size_t n = random() % 5; n > 0; --n) {
            cuts.push_back(random() % (length + 1));
        }
        std::sort(cuts.begin(), cuts.end());
        for (const CaseKind kind : kKinds) {
            ASSERT_EQ(streamed(kind, cutAt(text, cuts)), wholeText(kind, text))
                << kindName(kind) << " of " << u32ToUtf8(text);
        }
    }
}

// A sigma followed by more case-ignorable characters than the stream keeps in
// memory: they wait in a temporary file and come out in order.
TEST(CaseStream, LongWaitAfterASigma) {
    const std::u32string apostrophes(600'000, U'\'');
    const std::u32string texts[] = {U"ΑΣ" + apostrophes + U"Β", U"ΑΣ" + apostrophes};
    for (const std::u32string& text : texts) {
        std::vector<std::size_t> cuts;
        // Cuts start at 1 and recur every 65,536 characters, so Α arrives alone and Σ opens the
        // second of eleven pieces, with the apostrophes running on to the last.
        for (std::size_t cut = 1; cut < text.size(); cut += 65'536) {
            cuts.push_back(cut);
        }
        for (const CaseKind kind : kKinds) {
            EXPECT_TRUE(streamed(kind, cutAt(text, cuts)) == wholeText(kind, text))
                << kindName(kind);  // too long to print
        }
    }
    // These pin the reference itself: with Β after the apostrophes the sigma stays σ, and at the
    // end it becomes ς, so the two texts test different outcomes of the wait.
    EXPECT_EQ(lowerCase(texts[0]).substr(0, 3), U"ασ'");
    EXPECT_EQ(lowerCase(texts[1]).substr(0, 3), U"ας'");
}

}  // namespace
}  // namespace quillmark
