/*
 * Checks utf8ToU32 and u32ToUtf8 on one character of each UTF-8 length, and checks that ill-formed
 * bytes, each escaped as U+DC00 plus its value, come back unchanged.
 */
#include <gtest/gtest.h>

#include "text/utf.h"

namespace quillmark {
namespace {

TEST(Utf, DecodesEveryLength) {
    EXPECT_EQ(utf8ToU32("a\xC3\xA9\xE7\xAC\xAC\xF0\xA0\x80\x80"), U"aé第𠀀");
    EXPECT_EQ(u32ToUtf8(U"aé第𠀀"), "a\xC3\xA9\xE7\xAC\xAC\xF0\xA0\x80\x80");
}

TEST(Utf, InvalidBytesBecomeEscapes) {
    // A sequence cut off at the end is escaped byte by byte: 0xE7 and 0xAC each become their own
    // U+DCxx.
    EXPECT_EQ(utf8ToU32("a\xff\xE7\xAC"), (std::u32string{U'a', 0xDCFF, 0xDCE7, 0xDCAC}));
}

TEST(Utf, InvalidBytesSurviveTheRoundTrip) {
    const std::string cases[] = {
        "\xff",              // never valid
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // surrogate
        "\xE7\xAC",          // truncated at the end
        "\x80x",             // lone continuation
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "GBK \xB5\xDA\xD2\xBB\xD5\xC2",
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(u32ToUtf8(utf8ToU32(bytes)), bytes);
    }
}

}  // namespace
}  // namespace quillmark
