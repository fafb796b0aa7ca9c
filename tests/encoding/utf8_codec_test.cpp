/*
 * Tests the UTF-8 codec's public calls: decodeUtf8 and isWellFormedUtf8 must agree on which byte
 * strings are well formed, and encodeUtf8 followed by decodeUtf8 must give back every scalar value
 * in order. Decoding appends to its output instead of replacing it. utf8IncompleteTail is checked
 * for how many final bytes form a cut-off sequence that could still become well formed. encodeUtf8
 * is checked for its optional CR LF line ends and for returning the index of the first value it
 * refuses while leaving the output as it was. Utf8LfEncoder must turn CR, LF and CR LF into LF
 * however the text is split over two calls.
 */
#include "encoding/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.h"

namespace quillmark {
namespace {

TEST(DecodeUtf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // Valid cases reach the lowest and highest value of each sequence length; invalid ones also
    // cover a stray trail byte, a truncated sequence and FF, besides the marked forms.
    const std::vector<Case> cases = {
        {"", true},
        {"plain ASCII, long enough for the fast path", true},
        {"\xC2\x80\xDF\xBF", true},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},  // U+FFFF is a code point
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},              // overlong
        {"\xE0\x9F\xBF", false},          // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five-byte form
        {"\x80", false},
        {"\xE4\xB8", false},  // cut short
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        std::u32string out;
        EXPECT_EQ(decodeUtf8(c.bytes, out, false), c.valid) << c.bytes;
        // The check alone agrees, also behind Chinese text that takes its
        // three-byte shortcut.
        EXPECT_EQ(isWellFormedUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(isWellFormedUtf8("中文" + c.bytes + "\xE9\xBE\x8D"), c.valid) << c.bytes;
        EXPECT_EQ(decodeUtf8("中文" + c.bytes + "\xE9\xBE\x8D", out, false), c.valid) << c.bytes;
    }
    // 41 is ASCII where the second trail byte of E4 B8 should be, so the check fails before the
    // input ends.
    EXPECT_FALSE(isWellFormedUtf8("\xE4\xB8\x41"));  // a trail byte missing
    // EF BF would begin U+FFFF, but the string ends after two of its three bytes.
    EXPECT_FALSE(isWellFormedUtf8("\xEF\xBF"));
}

TEST(DecodeUtf8, GivesBackEveryCodePointEncoded) {
    std::u32string all;
    // Every scalar value: 0x110000 minus the 2048 surrogates, so 1,112,064 code points in order.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(c);
        }
    }
    std::string bytes;
    ASSERT_EQ(encodeUtf8(all, bytes, false), std::u32string_view::npos);
    std::u32string back;
    ASSERT_TRUE(decodeUtf8(bytes, back, false));
    EXPECT_EQ(back, all);
}

TEST(DecodeUtf8, AppendsToWhatIsThere) {
    std::u32string out = U"前";
    ASSERT_TRUE(
        decodeUtf8("\xE4\xB8\xAD"
                   "abcdefghij",
                   out, false));
    EXPECT_EQ(out, U"前中abcdefghij");
}

TEST(Utf8IncompleteTail, FindsAWellFormedStartCutOff) {
    struct Case {
        std::string bytes;
        std::size_t tail;
    };
    const std::vector<Case> cases = {
        {"abc", 0},          {"a\xE4", 1}, {"a\xE4\xB8", 2}, {"\xE4\xB8\xAD", 0},  // complete
        {"\xF0\x9F\x98", 3}, {"\xE0", 1},  {"\xE0\x80", 0},  // already ill-formed
        {"\xF4\x90", 0},                                     // would be above U+10FFFF
        {"\xC0", 0},                                         // never starts a sequence
        {"\x80\x80\x80", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8IncompleteTail(c.bytes), c.tail) << c.bytes;
    }
}

TEST(EncodeUtf8, WritesLineEndsAsAskedAndRefusesSurrogates) {
    std::string out = "x";
    EXPECT_EQ(encodeUtf8(U"a\n中😀\n", out, true), std::u32string_view::npos);
    EXPECT_EQ(out, "xa\r\n中😀\r\n");
    out.clear();
    EXPECT_EQ(encodeUtf8(U"中文字符串\n", out, false), std::u32string_view::npos);
    EXPECT_EQ(out, "中文字符串\n");
    const std::u32string broken = {U'a', U'b', char32_t{0xD800}, U'c'};
    out = "keep";
    // 0xD800 sits at index 2, which is returned, and out still reads "keep", so no part of "ab"
    // was written.
    EXPECT_EQ(encodeUtf8(broken, out, true), 2u);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(encodeUtf8(std::u32string(1, char32_t{0x110000}), out, false), 0u);
}

TEST(Utf8LfEncoder, MakesLineEndsLfAcrossPieces) {
    const std::u32string text = U"一二三四\r\n五\r六\n\r\n七八九十\r";
    // Cuts from 0 to the full length include ones between a CR and its LF and one that leaves the
    // second piece empty; each must give the same text.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8LfEncoder encoder;
        std::string out;
        encoder.append(std::u32string_view(text).substr(0, cut), out);
        encoder.append(std::u32string_view(text).substr(cut), out);
        EXPECT_EQ(out, "一二三四\n五\n六\n\n七八九十\n") << "cut " << cut;
    }
}

}  // namespace
}  // namespace quillmark
