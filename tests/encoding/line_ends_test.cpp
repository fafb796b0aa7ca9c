/*
 * Checks the line-end tools. normalizeLineEnds and the streaming LineEndNormalizer turn CR LF and
 * lone CR into LF, in UTF-32 and in UTF-8 bytes, wherever the text is cut. LineEndRecord logs each
 * end's kind so that LineEndWriter in Keep style can restore them, using the most common kind
 * beyond the record. splitLinesKeepingEnds cuts after LF only.
 */
#include "encoding/line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/utf.h"

namespace quillmark {
namespace {

struct LineEndCase {
    std::u32string in;
    std::u32string out;
};

// These cases are shared by the tests below. out has one LF per line end of in; for example
// "\r\r\n\n\r" holds four ends: CR, CR LF, LF, CR.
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
            // apply edits each piece in place and carries state between calls, so the two edited
            // pieces joined must equal out at every cut.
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
            // waitsForLf is true exactly when the first piece ends in CR, as with "a\r\nb\r\n" cut
            // at 2.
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

// Cut anywhere, recording gives the kinds back, and the writer keeping them
// rebuilds the very text read, streamed in step with the reading.
TEST(LineEndRecord, KeepGivesEveryCutItsOwnLineEndsBack) {
    for (const LineEndCase& c : kLineEndCases) {
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            LineEndRecord record;
            LineEndNormalizer normalizer(&record);
            // The normalizer writes each end's kind into record and the Keep writer reads them
            // back from it in order. Both run piece by piece, then each gets finish().
            LineEndWriter<std::u32string> writer(LineEndStyle::Keep, &record);
            std::u32string out;
            for (std::u32string piece : {c.in.substr(0, cut), c.in.substr(cut)}) {
                normalizer.apply(piece);
                writer.write(piece, out);
            }
            normalizer.finish();
            writer.finish(out);
            EXPECT_EQ(u32ToUtf8(out), u32ToUtf8(c.in)) << "cut " << cut;
            // One record entry per line end: record.size() equals the count of LFs in the
            // normalized text.
            EXPECT_EQ(record.size(),
                      static_cast<std::size_t>(std::count(c.out.begin(), c.out.end(), U'\n')));
        }
    }
}

TEST(LineEndWriter, EachStyle) {
    // One LF and two CRs are recorded, so mostCommon is CR. The text has four LFs, so the fourth
    // lies beyond the record and takes CR.
    LineEndRecord source;
    source.add(LineEndKind::Lf);
    source.add(LineEndKind::Cr);
    source.add(LineEndKind::Cr);
    source.finish();
    EXPECT_EQ(source.mostCommon(), LineEndKind::Cr);
    const std::string text = "一\n二\n三\n四\n五";
    struct Case {
        LineEndStyle style;
        std::string out;
    };
    for (const Case& c :
         {Case{LineEndStyle::CrLf, "一\r\n二\r\n三\r\n四\r\n五"}, Case{LineEndStyle::Lf, text},
          // Beyond the source's line ends: its most common kind.
          Case{LineEndStyle::Keep, "一\n二\r三\r四\r五"}}) {
        std::string utf8 = text;
        writeLineEnds(utf8, c.style, &source);
        EXPECT_EQ(utf8, c.out);
        std::u32string u32 = utf8ToU32(text);
        writeLineEnds(u32, c.style, &source);
        EXPECT_EQ(u32ToUtf8(u32), c.out);
    }
    // An empty record reports CrLf as its most common kind.
    EXPECT_EQ(LineEndRecord().mostCommon(), LineEndKind::CrLf);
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
