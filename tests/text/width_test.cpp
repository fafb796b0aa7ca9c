/*
 * Checks strB2Q, which turns printable ASCII into full-width forms and the space into U+3000, and
 * strQ2B, which reverses it. Controls, Chinese text, characters beyond the BMP and escaped bytes
 * are left unchanged by both.
 */
#include <gtest/gtest.h>

#include "text/width.h"

namespace quillmark {
namespace {

// One string and its converted form; in kPairs each maps onto the other in both directions.
struct Row {
    const char* name;
    std::u32string half;
    std::u32string full;
};

// Pairs that each conversion maps onto the other.
const Row kPairs[] = {
    {"letter", U"A", U"\uFF21"},
    {"tilde_last_of_range", U"~", U"\uFF5E"},
    {"exclamation_first_of_range", U"!", U"\uFF01"},
    {"space_becomes_ideographic_space", U" ", U"\u3000"},
    {"mixed_with_chinese", U"第1章 Hello!",
     U"第\uFF11章\u3000\uFF28\uFF45\uFF4C\uFF4C\uFF4F\uFF01"},
    {"empty", U"", U""},
};

TEST(Width, HalfToFull) {
    for (const Row& row : kPairs) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(strB2Q(row.half), row.full);
    }
}

TEST(Width, FullToHalf) {
    for (const Row& row : kPairs) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(strQ2B(row.full), row.half);
    }
}

TEST(Width, OutsideTheRangesStays) {
    // U+FF5F and the later characters lie past U+FF5E, the last full-width form in the pairs, so
    // both functions leave them alone, as they do U+FF00.
    const Row rows[] = {
        {"controls_and_delete", U"\t\n\r\u007F", U"\t\n\r\u007F"},
        {"after_the_range", U"\uFF5F\uFFE0\uFFE5\uFFEE\uFF71", U"\uFF5F\uFFE0\uFFE5\uFFEE\uFF71"},
        {"fullwidth_space_form", U"\uFF00", U"\uFF00"},
        {"quotes_dashes_chinese", U"“—”中文", U"“—”中文"},
        {"outside_bmp_and_escapes", U"\U0001F600\xDC80", U"\U0001F600\xDC80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(strB2Q(row.half), row.full);
        EXPECT_EQ(strQ2B(row.full), row.half);
    }
}

TEST(Width, NeverProducesFullwidthSpaceForm) {
    for (char32_t c = 0x20; c <= 0x7E; ++c) {
        // Printable ASCII moves by 0xFEE0 ("!", 0x21, becomes U+FF01), which would send the space,
        // 0x20, to U+FF00; the space goes to U+3000 instead.
        const std::u32string full = strB2Q(std::u32string(1, c));
        ASSERT_EQ(full.size(), 1u);
        EXPECT_NE(full[0], U'\uFF00') << static_cast<unsigned>(c);
    }
}

TEST(Width, LinesAndPositionsStay) {
    const std::u32string text = U"a\tb\nc d\r\n";
    const std::u32string full = strB2Q(text);
    // Each code point converts to exactly one code point, so positions line up and the controls
    // stay in place.
    ASSERT_EQ(full.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\t' || text[i] == U'\n' || text[i] == U'\r') {
            EXPECT_EQ(full[i], text[i]);
        }
    }
    EXPECT_EQ(strQ2B(full), text);
}

TEST(Width, RoundTripWithoutFullwidthInput) {
    std::u32string text;
    for (char32_t c = 0; c < 0x3100; ++c) {
        // U+3000 is left out because strQ2B would turn it into a space; nothing below U+3100 is a
        // full-width form, so the round trip must be exact, and U+FF00, U+FF5F and U+20000 are
        // added as characters both functions leave alone.
        if (c != 0x3000) {
            text += c;
        }
    }
    text += U"\uFF00\uFF5F\U00020000";
    EXPECT_TRUE(strQ2B(strB2Q(text)) == text);  // too long to print
}

}  // namespace
}  // namespace quillmark
