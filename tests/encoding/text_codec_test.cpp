#include "encoding/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/encoding_label.h"
#include "encoding/iconv_handle.h"
#include "encoding/quick_check.h"
#include "encoding/text_decoder.h"
#include "text/utf.h"

namespace quillmark {
namespace {

Codec codec(const char* label) {
    return codecFor(std::string(label));
}

std::string decodedUtf8(std::string_view bytes, const char* label, DecodeMode mode) {
    const auto text = decodeBytes(bytes, codec(label), mode);
    return text ? u32ToUtf8(*text) : "(failed)";
}

struct DropCase {
    const char* label;
    std::string bytes;
    std::string expected;  // UTF-8
};

// Expected values from Python's codecs with errors="ignore".
TEST(DecodeBytes, DropsOneByteAtATime) {
    const std::vector<DropCase> cases = {
        {"GB2312", "\xE9\x46", "F"},  // 镕 in GBK: its ASCII second byte stays
        {"GB2312", "\xA3\r\n", "\r\n"},
        {"GB2312", "\x81", ""},
        {"GB2312", "\xAA\xA1\xB0\xA1", "“"},  // AA dropped, A1 B0 read, A1 left at the end
        {"gbk", "\x80\xD6\xD0", "中"},
        {"gbk", "\xFF", ""},
        {"gbk", "\x81 ", " "},
        {"gbk", "\xD6\xD0\xD6", "中"},
        {"gbk", "\xA1\x7F\xB0\xA1", "\x7F啊"},
        {"UTF-8", "\xC0\xAF", ""},
        {"UTF-8", "\xED\xA0\x80", ""},
        {"UTF-8",
         "a\xE4\xB8"
         "b",
         "ab"},
        {"UTF-8", "\xF4\x90\x80\x80x", "x"},
    };
    for (const DropCase& c : cases) {
        EXPECT_EQ(decodedUtf8(c.bytes, c.label, DecodeMode::DropInvalid), c.expected)
            << c.label << " " << c.bytes;
        EXPECT_EQ(decodedUtf8(c.bytes, c.label, DecodeMode::Strict), "(failed)")
            << c.label << " " << c.bytes;
    }
}

// Dropping a single byte would shift every later unit into other characters.
TEST(DecodeBytes, DropsWholeUtf16AndUtf32Units) {
    const std::vector<DropCase> cases = {
        // 中, a lone high surrogate, 文
        {"UTF-16LE", std::string("\x2D\x4E\x00\xD8\x87\x65", 6), "中文"},
        {"UTF-16BE", std::string("\x4E\x2D\xD8\x00\x65\x87", 6), "中文"},
        // a lone low surrogate, then a pair for 𠀀
        {"UTF-16LE", std::string("\x00\xDC\x40\xD8\x00\xDC", 6), "\xF0\xA0\x80\x80"},
        // with a mark; an odd byte at the end
        {"UTF-16", std::string("\xFF\xFE\x2D\x4E\x00\xD8\x87\x65\x0A", 9), "中文"},
        // a value beyond U+10FFFF between 中 and 文
        {"UTF-32LE", std::string("\x2D\x4E\x00\x00\x00\x00\x11\x00\x87\x65\x00\x00", 12), "中文"},
    };
    for (const DropCase& c : cases) {
        EXPECT_EQ(decodedUtf8(c.bytes, c.label, DecodeMode::DropInvalid), c.expected) << c.label;
        EXPECT_EQ(decodedUtf8(c.bytes, c.label, DecodeMode::Strict), "(failed)") << c.label;
    }
}

TEST(DecodeBytes, ReadsEveryValidGbkPairBackToTheSameBytes) {
    // The repair writes GBK text that came from GBK decoding: it must never
    // fail to encode, and must give back the bytes it read.
    int valid = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const auto text = decodeBytes(pair, codec("GBK"), DecodeMode::Strict);
            if (!text) {
                continue;
            }
            ++valid;
            ASSERT_EQ(text->size(), 1u);
            EXPECT_EQ(encodeText(*text, codec("GBK"), ""), pair);
        }
    }
    EXPECT_EQ(valid, 21791);
}

TEST(DecodeBytes, ReadsEveryGb18030TwoByteFormBackToTheSameBytes) {
    // GBK files are labelled GB18030 and written back in it: every form
    // must come back byte for byte.
    std::string pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) {
                pairs += {static_cast<char>(lead), static_cast<char>(trail)};
            }
        }
    }
    const auto text = decodeBytes(pairs, codec("GB18030"), DecodeMode::Strict);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), pairs.size() / 2);
    EXPECT_TRUE(encodeText(*text, codec("GB18030"), "") == pairs);
}

TEST(DecodeBytes, TreatsGbkByte80AsInvalid) {
    EXPECT_EQ(decodedUtf8("a\x80"
                          "b",
                          "GBK", DecodeMode::Strict),
              "(failed)");
    EXPECT_EQ(decodedUtf8("a\x80"
                          "b",
                          "cp936", DecodeMode::DropInvalid),
              "ab");
    // As a second byte it is GBK's own.
    EXPECT_EQ(decodedUtf8("\x81\x80", "GBK", DecodeMode::Strict), "亐");
}

TEST(DecodeBytes, FailsForALabelNoCodecKnows) {
    EXPECT_FALSE(decodeBytes("abc", codec("HZ-GB-2312"), DecodeMode::Strict));
    EXPECT_FALSE(decodeBytes("abc", codec("HZ-GB-2312"), DecodeMode::DropInvalid));
    EXPECT_FALSE(canDecode(codec("NO-SUCH-CODE")));
    EXPECT_TRUE(canDecode(codec("gb18030")));
}

struct PieceCase {
    const char* label;
    DecodeMode mode;
    std::string bytes;
};

// A file read in pieces gives the text it gives whole, wherever it is cut.
TEST(TextDecoder, PiecesGiveTheWholeResultAtEveryCut) {
    const std::vector<PieceCase> cases = {
        {"GB18030", DecodeMode::Strict, "a\xD6\xD0\xCE\xC4\x81\x30\x81\x30z"},
        {"GB18030", DecodeMode::Strict, "\xD6\xD0\xFF"},
        {"GBK", DecodeMode::DropInvalid, "\x80\xD6\xD0\xA1\x7F\xB0\xA1\x81"},
        {"GB2312", DecodeMode::DropInvalid, "\xD6\xEC\xE9\x46\x88\xD2\xA3"},
        {"UTF-8", DecodeMode::Strict, "a\xE4\xB8\xAD\xF0\x9F\x98\x80z"},
        {"UTF-8", DecodeMode::DropInvalid, "\xE4\xB8\xAD\xE4\xB8\xF0\x9F\x98\xC0\xAF\xE6\x96\x87"},
        {"UTF-8-SIG", DecodeMode::Strict, "\xEF\xBB\xBF\xE4\xB8\xAD"},
        {"UTF-16", DecodeMode::Strict, std::string("\xFE\xFF\x4E\x2D\xD8\x3D\xDE\x00", 8)},
        {"UTF-16", DecodeMode::Strict, std::string("\xFF\xFE\x2D\x4E", 4)},
        {"UTF-32", DecodeMode::Strict, std::string("\x00\x00\xFE\xFF\x00\x00\x4E\x2D", 8)},
        // Bad units dropped whole, wherever the piece ends.
        {"UTF-16", DecodeMode::DropInvalid,
         std::string("\xFF\xFE\x2D\x4E\x00\xD8\x2D\x4E\x00\xDC\x40\xD8\x00\xDC\x0A", 15)},
        {"UTF-16BE", DecodeMode::DropInvalid, std::string("\x4E\x2D\xD8\x00\xD8\x40\xDC\x00", 8)},
        {"UTF-32LE", DecodeMode::DropInvalid,
         std::string("\x2D\x4E\x00\x00\x00\x00\x11\x00\x87\x65\x00\x00\x00", 13)},
    };
    for (const PieceCase& c : cases) {
        const auto whole = decodeBytes(c.bytes, codec(c.label), c.mode);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            TextDecoder decoder(codec(c.label), c.mode);
            std::u32string text;
            const bool ok = decoder.decode(std::string_view(c.bytes).substr(0, cut), false, text) &&
                            decoder.decode(std::string_view(c.bytes).substr(cut), true, text);
            EXPECT_EQ(ok, whole.has_value()) << c.label << " cut " << cut;
            if (ok && whole) {
                EXPECT_EQ(u32ToUtf8(text), u32ToUtf8(*whole)) << c.label << " cut " << cut;
            }
        }
    }
}

TEST(TextDecoder, ReadsUtf16ByItsMarkAndLittleEndianWithout) {
    EXPECT_EQ(decodedUtf8(std::string("\xFE\xFF\x4E\x2D", 4), "UTF-16", DecodeMode::Strict), "中");
    EXPECT_EQ(decodedUtf8(std::string("\xFF\xFE\x2D\x4E", 4), "UTF-16", DecodeMode::Strict), "中");
    EXPECT_EQ(decodedUtf8(std::string("\x2D\x4E", 2), "UTF-16", DecodeMode::Strict), "中");
    // A mark further on is a character of the text.
    EXPECT_EQ(decodedUtf8(std::string("\xFF\xFE\xFF\xFE", 4), "UTF-16", DecodeMode::Strict),
              "\xEF\xBB\xBF");
}

// The table behind GB18030 decoding must read as iconv does, form by form.
TEST(TextDecoder, ReadsGb18030AsIconvDoes) {
    std::string bytes = "\x81\x30\x81\x30";  // a four-byte form goes through iconv
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) {
                bytes += {static_cast<char>(lead), static_cast<char>(trail), 'a'};
            }
        }
    }
    auto iconv = IconvHandle::open("UTF-32LE", "GB18030");
    ASSERT_TRUE(iconv);
    std::u32string expected(bytes.size(), U'\0');
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(expected.data());
    std::size_t outLeft = expected.size() * sizeof(char32_t);
    ASSERT_EQ(iconv->convert(in, inLeft, out, outLeft), IconvHandle::Status::Done);
    expected.resize(expected.size() - outLeft / sizeof(char32_t));
    const auto text = decodeBytes(bytes, codec("GB18030"), DecodeMode::Strict);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 1u + 23940u * 2);
    EXPECT_TRUE(*text == expected);
}

// The quick check may only say "valid" where the decoder agrees.
TEST(QuickValidityCheck, ProvesOnlyWhatTheDecoderConfirms) {
    const Codec gb18030 = codec("GB18030");
    std::vector<std::string> samples = {"", "abc", "\x81\x30\x81\x30", "\xD6\xD0\x80", "\xD6"};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; trail += 3) {
            samples.push_back({static_cast<char>(lead), static_cast<char>(trail), 'x'});
        }
    }
    int proved = 0;
    for (const std::string& bytes : samples) {
        QuickValidityCheck check(gb18030);
        check.feed(bytes);
        if (check.provedValid()) {
            ++proved;
            EXPECT_TRUE(decodeBytes(bytes, gb18030, DecodeMode::Strict)) << bytes;
        }
    }
    EXPECT_GT(proved, 5000);
    EXPECT_FALSE(QuickValidityCheck(codec("GBK")).applies());
}

TEST(QuickValidityCheck, FollowsACharacterCutBetweenPieces) {
    QuickValidityCheck whole(codec("GB18030"));
    whole.feed("\xD6");
    EXPECT_FALSE(whole.provedValid());
    whole.feed(
        "\xD0"
        "abcdefgh\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4");
    EXPECT_TRUE(whole.provedValid());
    QuickValidityCheck broken(codec("GB18030"));
    broken.feed("\xD6");
    broken.feed("\x0A");
    EXPECT_FALSE(broken.provedValid());
}

}  // namespace
}  // namespace quillmark
