#include "split/byte_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encoding/line_ends.h"
#include "encoding/text_codec.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Pieces cut from a source's bytes must be, byte for byte, the decoded
// pieces encoded again: random texts in every label cut so, with CR, LF and
// CR LF mixed (a CR LF pair also cut between two pieces of the source's
// reading), a mark, characters of one to four bytes, cuts at every line and
// anywhere, in order and out of it.
struct Case {
    const char* label;
    bool ascii;
};

std::u32string randomText(std::mt19937& random, bool ascii, std::size_t length) {
    static const std::u32string wide = U"中文。，第章\u00e9\u0085\ufeff\U0001F600\U00020000";
    std::u32string text;
    std::uniform_int_distribution<int> kind(0, 9);
    for (std::size_t i = 0; i < length; ++i) {
        switch (kind(random)) {
            case 0:
                text += U'\r';
                break;
            case 1:
                text += U'\n';
                break;
            case 2:
                text += U"\r\n";
                break;
            case 3:
            case 4:
                if (!ascii) {
                    text += wide[std::uniform_int_distribution<std::size_t>(
                        0, wide.size() - 1)(random)];
                    break;
                }
                [[fallthrough]];
            default:
                text += static_cast<char32_t>(std::uniform_int_distribution<int>(' ', '~')(random));
        }
    }
    return text;
}

TEST(ByteCut, PiecesAreTheDecodedPiecesEncodedAgain) {
    std::mt19937 random(20261214);
    for (const Case& c : {Case{"UTF-8", false}, Case{"UTF-8-SIG", false}, Case{"ASCII", true}}) {
        SCOPED_TRACE(c.label);
        const Codec codec = codecFor(std::string(c.label));
        ASSERT_TRUE(ByteCut::applies(codec, codec));
        for (int round = 0; round < 300; ++round) {
            const std::u32string raw = randomText(
                random, c.ascii, std::uniform_int_distribution<std::size_t>(0, 400)(random));
            // The file: the mark, then the text with its line ends as they are.
            const std::string bytes = encodeText(raw, codec, "source", false);
            std::optional<std::u32string> decoded = decodeBytes(bytes, codec, DecodeMode::Strict);
            ASSERT_TRUE(decoded);
            std::u32string text = *decoded;
            normalizeLineEnds(text);

            ByteCut cut;
            ASSERT_TRUE(cut.load(bytes, codec));
            ASSERT_EQ(cut.length(), text.size());

            // Every line a piece, then pieces at random places, then
            // random stretches in any order.
            std::vector<std::pair<std::size_t, std::size_t>> pieces;
            std::size_t start = 0;
            for (std::size_t at = 0; at < text.size(); ++at) {
                if (text[at] == U'\n') {
                    pieces.emplace_back(start, at + 1);
                    start = at + 1;
                }
            }
            pieces.emplace_back(start, text.size());
            std::uniform_int_distribution<std::size_t> place(0, text.size());
            std::vector<std::size_t> cuts{0, text.size()};
            for (int k = 0; k < 6; ++k) {
                cuts.push_back(place(random));
            }
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t k = 1; k < cuts.size(); ++k) {
                pieces.emplace_back(cuts[k - 1], cuts[k]);
            }
            for (int k = 0; k < 4; ++k) {
                std::size_t a = place(random);
                std::size_t b = place(random);
                pieces.emplace_back(std::min(a, b), std::max(a, b));
            }
            for (const LineEndStyle style : {LineEndStyle::CrLf, LineEndStyle::Lf}) {
                for (const auto& [from, to] : pieces) {
                    const std::u32string_view piece =
                        std::u32string_view(text).substr(from, to - from);
                    ASSERT_EQ(cut.piece(from, to, codec, style),
                              encodeText(piece, codec, "piece", style == LineEndStyle::CrLf))
                        << "round " << round << ", code points " << from << " to " << to;
                }
            }
        }
    }
}

TEST(ByteCut, AppliesToLabelsThatWriteTheSourcesBytesAlike) {
    const auto codec = [](const char* label) { return codecFor(std::string(label)); };
    EXPECT_TRUE(ByteCut::applies(codec("UTF-8"), codec("UTF-8-SIG")));
    EXPECT_TRUE(ByteCut::applies(codec("ASCII"), codec("ASCII")));
    EXPECT_FALSE(ByteCut::applies(codec("GBK"), codec("GBK")));
    EXPECT_FALSE(ByteCut::applies(codec("UTF-16LE"), codec("UTF-16LE")));
    EXPECT_FALSE(ByteCut::applies(codec("UTF-8"), codec("GB18030")));
}

// Bytes that are no longer what the label reads strictly are not cut.
TEST(ByteCut, RefusesBytesTheLabelDoesNotReadStrictly) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "ab\xff\r\n"},
        {"UTF-8", "\xe4\xb8"},
        {"UTF-8-SIG", "no mark\r\n"},
        {"ASCII", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ByteCut cut;
        EXPECT_FALSE(cut.load(c.bytes, codecFor(std::string(c.label))));
    }
}

}  // namespace
}  // namespace quillmark
