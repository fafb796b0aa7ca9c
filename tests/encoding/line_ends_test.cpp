#include "encoding/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf.h"

namespace quillmark {
namespace {

struct LineEndCase {
    std::u32string in;
    std::u32string out;
};

const std::vector<LineEndCase> kLineEndCases = {
    {U"", U""},
    {U"no line end", U"no line end"},
    {U"a\r\nb\r\n", U"a\nb\n"},
    {U"a\rb\r", U"a\nb\n"},
    {U"a\nb", U"a\nb"},
    {U"\r\r\n\n\r", U"\n\n\n\n"},
    {U"第一行\r\n\r\n第三行", U"第一行\n\n第三行"},
};

TEST(NormalizeLineEnds, MakesEveryLineEndOneLf) {
    for (const LineEndCase& c : kLineEndCases) {
        std::u32string text = c.in;
        normalizeLineEnds(text);
        EXPECT_EQ(u32ToUtf8(text), u32ToUtf8(c.out)) << u32ToUtf8(c.in);
    }
}

TEST(LineEndNormalizer, GivesTheSameResultForEveryCut) {
    for (const LineEndCase& c : kLineEndCases) {
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            LineEndNormalizer normalizer;
            std::u32string first = c.in.substr(0, cut);
            std::u32string second = c.in.substr(cut);
            normalizer.apply(first);
            normalizer.apply(second);
            EXPECT_EQ(u32ToUtf8(first + second), u32ToUtf8(c.out)) << "cut " << cut;
        }
    }
}

TEST(LineEndNormalizer, TreatsUtf8BytesAsItTreatsCodePoints) {
    for (const LineEndCase& c : kLineEndCases) {
        const std::string in = u32ToUtf8(c.in);
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            LineEndNormalizer normalizer;
            std::string first = in.substr(0, cut);
            std::string second = in.substr(cut);
            normalizer.apply(first);
            EXPECT_EQ(normalizer.waitsForLf(), cut > 0 && in[cut - 1] == '\r') << "cut " << cut;
            normalizer.apply(second);
            EXPECT_EQ(first + second, u32ToUtf8(c.out)) << "cut " << cut;
        }
    }
}

TEST(LineEndNormalizer, AnEmptyPieceKeepsAWaitingCr) {
    // Lenient decoding can drop a whole piece: the CR before it still waits
    // for the LF after it.
    LineEndNormalizer normalizer;
    std::u32string pieces[] = {U"a\r", U"", U"\nb"};
    std::u32string joined;
    for (std::u32string& piece : pieces) {
        normalizer.apply(piece);
        joined += piece;
    }
    EXPECT_EQ(u32ToUtf8(joined), "a\nb");
}

TEST(SplitLines, CutsAfterEachLfOnly) {
    struct Case {
        std::u32string text;
        std::vector<std::u32string> lines;
    };
    const std::vector<Case> cases = {
        {U"", {}},
        {U"one", {U"one"}},
        {U"one\n", {U"one\n"}},
        {U"one\ntwo", {U"one\n", U"two"}},
        {U"\n\n", {U"\n", U"\n"}},
        {U"a\u2028b\u0085c\rd\n", {U"a\u2028b\u0085c\rd\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitLinesKeepingEnds(c.text), c.lines) << u32ToUtf8(c.text);
    }
}

}  // namespace
}  // namespace quillmark
