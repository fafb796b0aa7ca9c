// The block-wise, short-path UTF-8 conversions keep the lossless rule.

#include <gtest/gtest.h>

#include <random>

#include "text/utf.h"

namespace quillmark {
namespace {

// One byte string and the text it decodes to; each row is checked in both directions.
struct Row {
    const char* name;
    std::string bytes;
    std::u32string text;
};

TEST(UtfAppend, DecodesAndEscapes) {
    // Bytes outside well-formed UTF-8 become U+DC00 plus the byte, one code point per byte.
    // Overlong forms, encoded surrogates, values past U+10FFFF and cut-off sequences are escaped
    // rather than decoded; for example 0xE4 becomes U+DCE4. That way u32ToUtf8 gives back the
    // exact bytes.
    const Row rows[] = {
        {"ascii", "abc\n", U"abc\n"},
        {"two_three_four_bytes", "\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80", U"é一\U0001F600"},
        {"overlong_is_escaped", "\xC0\x80", {0xDCC0, 0xDC80}},
        {"overlong_three_byte", "\xE0\x80\x80", {0xDCE0, 0xDC80, 0xDC80}},
        {"encoded_surrogate_is_escaped", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
        {"beyond_last_code_point", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
        {"cut_off_at_the_end", "a\xE4\xB8", {U'a', 0xDCE4, 0xDCB8}},
        {"lead_without_continuation",
         "\xE4"
         "a\xB8",
         {0xDCE4, U'a', 0xDCB8}},
        {"gbk_bytes", "\xD6\xD0\xCE\xC4", {0xDCD6, 0xDCD0, 0xDCCE, 0xDCC4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8ToU32(row.bytes), row.text);
        EXPECT_EQ(u32ToUtf8(row.text), row.bytes);
    }
}

// Long enough to cross the internal blocks at every alignment.
TEST(UtfAppend, RandomBytesRoundTrip) {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int> byte(0, 255);
    // Chooses among a random byte, a three-byte character, ASCII and a four-byte character; a
    // random byte may be a stray lead or continuation beside well-formed characters, and the round
    // trip must still restore every byte.
    std::uniform_int_distribution<int> kind(0, 3);
    for (int round = 0; round < 50; ++round) {
        std::string bytes;
        while (bytes.size() < 20000) {
            // Mostly well-formed text, with stray bytes in between.
            const int k = kind(random);
            if (k == 0) {
                bytes += static_cast<char>(byte(random));
            } else if (k == 1) {
                bytes += "\xE4\xB8\x80";
            } else if (k == 2) {
                bytes += "ab";
            } else {
                bytes += "\xF0\x9F\x98\x80";
            }
        }
        EXPECT_EQ(u32ToUtf8(utf8ToU32(bytes)), bytes);
    }
}

TEST(UtfAppend, EveryCodePointRoundTrips) {
    std::u32string text;
    // Steps by 1 up to U+30000, then by 97 to keep the text short; surrogates are skipped because
    // in this text they stand for escaped bytes.
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x30000 ? 1 : 97)) {
        if (c < 0xD800 || c > 0xDFFF) {
            text += c;
        }
    }
    EXPECT_TRUE(utf8ToU32(u32ToUtf8(text)) == text);  // too long to print
}

TEST(UtfAppend, AppendsAfterExistingContent) {
    std::u32string text = U"前";
    appendUtf8AsU32("\xE5\x90\x8E!", text);
    EXPECT_EQ(text, U"前后!");
    std::string bytes = "x";
    // U+DC80 turns back into the single byte 0x80, after the three bytes of 后; existing content is
    // kept by both calls.
    appendU32AsUtf8(U"后\xDC80", bytes);
    EXPECT_EQ(bytes, "x\xE5\x90\x8E\x80");
}

}  // namespace
}  // namespace quillmark
