// Every path of the UTF-8 check and decoder (byte by byte, SSE2, AVX2, as
// far as this processor has them) against a plain reference decoder written
// straight from Unicode's table of well-formed byte sequences.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/utf8_codec.h"
#include "encoding/utf8_kernels.h"

namespace quillmark {
namespace {

// One row of the table: the lead byte's range, the narrower range the second byte must fall in
// after that lead, and the sequence length; one-byte rows leave the second range unused.
struct Row {
    unsigned char first, last;  // the lead byte's range
    unsigned char secondFirst, secondLast;
    std::size_t length;
};

// Unicode's table of well-formed byte sequences (every further byte 80..BF).
constexpr Row kWellFormed[] = {
    {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// Returns the length of the well-formed sequence starting at `at` and puts its value in cp, or 0
// when none starts there: a lead in no row, too few bytes left, or a second or later byte out of
// range. The table's second-byte ranges already rule out overlong forms, surrogates and values
// above U+10FFFF, so no check on the value itself is needed.
std::size_t referenceSequence(std::string_view bytes, std::size_t at, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    for (const Row& row : kWellFormed) {
        if (byte(0) < row.first || byte(0) > row.last) {
            continue;
        }
        // Checked before any byte after the lead is read, so byte(k) never reads past the end of
        // the view.
        if (bytes.size() - at < row.length) {
            return 0;
        }
        if (row.length > 1 && (byte(1) < row.secondFirst || byte(1) > row.secondLast)) {
            return 0;
        }
        // 0x7F >> length keeps the lead's payload bits: for E4, 0x7F >> 3 = 0x0F gives 4, and with
        // B8 and AD the loop builds (4 << 12) | (0x38 << 6) | 0x2D = 0x4E2D.
        cp = row.length == 1 ? byte(0) : byte(0) & (0x7F >> row.length);
        for (std::size_t k = 1; k < row.length; ++k) {
            // The second byte was already held to its row's range; later ones only need to be
            // trail bytes 80..BF.
            if (k > 1 && (byte(k) < 0x80 || byte(k) > 0xBF)) {
                return 0;
            }
            cp = (cp << 6) | (byte(k) & 0x3F);
        }
        return row.length;
    }
    return 0;
}

struct Reference {
    bool valid = true;
    std::u32string kept;  // dropping each byte that starts no sequence
    // One per dropped byte, so E4 B8 at the end counts two: E4 fails for lack of bytes, and B8 is
    // a lead in no row.
    std::size_t dropped = 0;
};

// After a failed start the reference moves on by a single byte, so the next byte is tried as a new
// start; E0 80 80 drops all three bytes, since E0 needs A0..BF next and 80 never starts a
// sequence.
Reference reference(std::string_view bytes) {
    Reference r;
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = referenceSequence(bytes, at, cp);
        if (length == 0) {
            r.valid = false;
            ++r.dropped;
            ++at;
        } else {
            r.kept.push_back(cp);
            at += length;
        }
    }
    return r;
}

const char* pathName(Utf8Path path) {
    switch (path) {
        case Utf8Path::Scalar:
            return "scalar";
        case Utf8Path::Sse2:
            return "SSE2";
        case Utf8Path::Avx2:
            return "AVX2";
    }
    // Reached only with a value outside the three named enumerators, since the switch returns for
    // each of them.
    return "?";
}

// Writes each byte as two upper-case hex digits and a space, so failure messages show ill-formed
// input readably; C0 AF becomes "C0 AF ".
std::string hex(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
        text += ' ';
    }
    return text;
}

class Utf8Paths : public ::testing::Test {
  protected:
    // The chosen path is set through a global call, so tear-down sets the last listed path again
    // rather than leave whichever one a test ended on.
    void TearDown() override { useUtf8PathForTesting(availableUtf8Paths().back()); }

    // Compares every path with the reference; stops at the first input that
    // differs, so one fault does not bury the report.
    void expectSameAsReference(const std::vector<std::string>& inputs) {
        for (const std::string& bytes : inputs) {
            if (!sameAsReference(bytes)) {
                return;
            }
        }
    }

    // Runs the check, a strict decode and a lenient decode that goes on past bad bytes on each
    // available path and compares them with the reference. Outputs start with 前 and the drop count
    // with 5, so a path that clears its output or overwrites the count instead of adding to it is
    // caught.
    bool sameAsReference(const std::string& bytes) {
        const Reference want = reference(bytes);
        // What a strict decoding leaves after an error is not the reference's
        // business, but callers got it from the byte-by-byte path so far.
        std::u32string leftByScalar = U"前";
        // Scalar runs first so that its strict output, partial text included, becomes the standard
        // every path, scalar too, is held to.
        useUtf8PathForTesting(Utf8Path::Scalar);
        decodeUtf8(bytes, leftByScalar, false);
        for (const Utf8Path path : availableUtf8Paths()) {
            if (!useUtf8PathForTesting(path)) {
                ADD_FAILURE() << "cannot choose the " << pathName(path) << " path";
                return false;
            }
            const bool checked = isWellFormedUtf8(bytes);
            std::u32string strict = U"前";
            const bool strictValid = decodeUtf8(bytes, strict, false);
            std::u32string kept = U"前";
            std::size_t dropped = 5;
            const bool keptValid = decodeUtf8(bytes, kept, true, &dropped);
            // A lenient decode must return true even for ill-formed input, keep exactly the
            // reference's code points and add the reference's drop count; the strict output must
            // equal the reference only when the input is valid.
            if (checked == want.valid && strictValid == want.valid &&
                (!want.valid || strict == U"前" + want.kept) && strict == leftByScalar &&
                keptValid && kept == U"前" + want.kept && dropped == 5 + want.dropped) {
                continue;
            }
            // The separate expectations run only after a mismatch, so passing inputs log nothing,
            // and returning false ends the search at the first failing input.
            const std::string where = std::string(pathName(path)) + " path, " +
                                      std::to_string(bytes.size()) + " bytes: " + hex(bytes);
            EXPECT_EQ(checked, want.valid) << where;
            EXPECT_EQ(strictValid, want.valid) << where;
            if (want.valid) {
                EXPECT_EQ(strict, U"前" + want.kept) << where;
            }
            EXPECT_EQ(strict, leftByScalar) << where;
            EXPECT_TRUE(keptValid) << where;
            EXPECT_EQ(kept, U"前" + want.kept) << where;
            EXPECT_EQ(dropped, 5 + want.dropped) << where;
            return false;
        }
        return true;
    }
};

// Builds test text with the codec under test; the well-formed test checks each result against the
// reference first, so an encoding mistake is not blamed on a path.
std::string utf8(char32_t c) {
    std::string bytes;
    EXPECT_EQ(encodeUtf8(std::u32string(1, c), bytes, false), std::u32string_view::npos);
    return bytes;
}

// Code points of every length, the limits of each length among them.
char32_t randomCodePoint(std::mt19937& random) {
    static const char32_t kLimits[] = {0x00,    0x7F,    0x80,    0x7FF,    0x800,   0xFFF,
                                       0x1000,  0xD7FF,  0xE000,  0xFFFD,   0xFFFF,  0x10000,
                                       0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF};
    // Of the eight outcomes, one picks a limit, two give ASCII, one a two-byte value, one a
    // four-byte value and three a three-byte value.
    switch (random() % 8) {
        case 0:
            return kLimits[random() % std::size(kLimits)];
        case 1:
        case 2:
            return random() % 0x80;
        case 3:
            return 0x80 + random() % 0x780;
        case 4:
            return 0x10000 + random() % 0x100000;
        default: {  // mostly Chinese, as in the files we read
            const char32_t c = 0x800 + random() % 0xF800;
            // 0x800 + random() % 0xF800 spans 0x800..0xFFFF; a surrogate keeps its low 12 bits and
            // moves into 0x4E00..0x5DFF, so 0xD9AB becomes 0x4E00 + 0x9AB = 0x57AB.
            return c >= 0xD800 && c <= 0xDFFF ? 0x4E00 + (c & 0xFFF) : c;
        }
    }
}

std::string randomText(std::mt19937& random, std::size_t codePoints) {
    std::string bytes;
    for (std::size_t k = 0; k < codePoints; ++k) {
        bytes += utf8(randomCodePoint(random));
    }
    return bytes;
}

// Novel-like text: Chinese with full-width punctuation and CR LF line ends.
std::string chineseText(std::size_t bytes) {
    const std::string line = "　　宋江道：“兄弟，你且听我说。”他们一齐上山去了，12 天后回来。\r\n";
    std::string text;
    // Only whole lines are added, so the text stays well formed and may fall short of `bytes`:
    // each line is 98 bytes, so 300 gives three lines, 294 bytes.
    while (text.size() + line.size() <= bytes) {
        text += line;
    }
    return text;
}

TEST_F(Utf8Paths, RandomBytes) {
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::vector<std::string> inputs;
    for (int k = 0; k < 3000; ++k) {
        std::string bytes(random() % 200, '\0');
        const bool nearValid = k % 2 == 1;  // leads and trail bytes, so that some runs are valid
        for (char& c : bytes) {
            const unsigned r = random();
            // In the near-valid half each byte is a trail byte 80..BF, a lead C0..FF or ASCII,
            // about a third each, with the bits above the lowest eight choosing the value.
            c = static_cast<char>(!nearValid   ? r
                                  : r % 3 == 0 ? 0x80 | (r >> 8) % 0x40
                                  : r % 3 == 1 ? 0xC0 | (r >> 8) % 0x40
                                               : (r >> 8) % 0x80);
        }
        inputs.push_back(bytes);
    }
    expectSameAsReference(inputs);
}

TEST_F(Utf8Paths, RandomWellFormedTextOfEveryLength) {
    std::mt19937 random(7);
    std::vector<std::string> inputs;
    for (int k = 0; k < 2000; ++k) {
        // Lengths up to 119 code points cover short inputs of many sizes; the single
        // 20,000-code-point text adds long runs.
        inputs.push_back(randomText(random, random() % 120));
    }
    inputs.push_back(randomText(random, 20000));
    for (const std::string& bytes : inputs) {
        // Guards the generator, so a fault in encodeUtf8 does not show up as a fault in a path.
        ASSERT_TRUE(reference(bytes).valid);
    }
    expectSameAsReference(inputs);
}

TEST_F(Utf8Paths, OneBadByteAtEveryPlaceNearBlockEdges) {
    // The forms the vector code must not let through, and trail and ASCII
    // bytes where a sequence needs the other.
    const unsigned char kBad[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                  0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0x0A, 0x41};
    std::mt19937 random(3);
    const std::vector<std::string> texts = {chineseText(300), randomText(random, 160),
                                            std::string(300, 'a')};
    std::vector<std::string> inputs;
    for (const std::string& text : texts) {
        // Each of the first 200 positions gets every bad byte both in place of and inserted before
        // the byte there, plus one input with that byte deleted, which can cut a multi-byte
        // character.
        for (std::size_t at = 0; at < 200 && at < text.size(); ++at) {
            for (const unsigned char bad : kBad) {
                std::string replaced = text;
                replaced[at] = static_cast<char>(bad);
                inputs.push_back(replaced);
                inputs.push_back(text.substr(0, at) + static_cast<char>(bad) + text.substr(at));
            }
            inputs.push_back(text.substr(0, at) + text.substr(at + 1));
        }
    }
    expectSameAsReference(inputs);
}

TEST_F(Utf8Paths, BadBytesAroundWhereDecodingChecksAPiece) {
    // Decoding checks 16 KiB at a time, and the byte-by-byte code takes
    // over 64 bytes from where the vector code stops.
    const std::string text = chineseText(40000);
    std::vector<std::string> inputs;
    // Positions from 70 before to 70 after the first two 16 KiB edges, wider than the 64 bytes
    // handed to the byte-by-byte code; the 39,984 bytes of text hold both.
    for (const std::size_t edge : {std::size_t{16384}, std::size_t{32768}}) {
        for (std::size_t at = edge - 70; at <= edge + 70; ++at) {
            for (const char bad : {'\x80', '\xC0', '\xE4', '\xFF'}) {
                std::string replaced = text;
                replaced[at] = bad;
                inputs.push_back(replaced);
            }
        }
    }
    std::string twoErrors = text;
    // twoErrors keeps its earlier FF bytes, so each input adds one more 37 bytes after the last:
    // 11 inputs, the last with 11 errors.
    for (std::size_t at = 1000; at < 1400; at += 37) {
        twoErrors[at] = '\xFF';  // errors closer together than the byte-by-byte span
        inputs.push_back(twoErrors);
    }
    expectSameAsReference(inputs);
}

TEST_F(Utf8Paths, SequencesCutAtTheEnd) {
    const std::vector<std::string> cuts = {"\xC2",     "\xE4",         "\xE4\xB8",
                                           "\xF0\x9F", "\xF0\x9F\x98", "\xF4\x8F\xBF",
                                           "\xE0\xA0", "\xED\x9F",     "\xF0"};
    std::vector<std::string> inputs;
    const std::string text = chineseText(200);
    for (std::size_t length = 0; length <= 100; ++length) {
        for (const std::string& cut : cuts) {
            // Each cut sequence follows 0 to 100 bytes of Chinese or ASCII text, so the input ends
            // at many offsets within and after the first blocks; E0 A0 and ED 9F begin with a
            // second byte in the narrow range.
            inputs.push_back(text.substr(0, length) + cut);
            inputs.push_back(std::string(length, 'x') + cut);
        }
    }
    expectSameAsReference(inputs);
}

TEST_F(Utf8Paths, EveryFirstTwoBytesOfASequenceAcrossBlockEdges) {
    // Each lead or stray byte with each byte after it, followed by trail
    // bytes: overlong forms, surrogates, values above U+10FFFF, C0, C1 and
    // F5..FF among them, placed across the edges of 16- and 32-byte blocks.
    std::vector<std::string> inputs;
    // 128 × 256 pairs in four settings each: 131,072 inputs.
    for (unsigned first = 0x80; first <= 0xFF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            // After 14, 30 or 31 ASCII bytes, the pair or its trail bytes straddle a 16- or
            // 32-byte edge.
            for (const std::size_t before : {std::size_t{14}, std::size_t{30}, std::size_t{31}}) {
                inputs.push_back(std::string(before, 'a') + pair + "\x80\x80" +
                                 std::string(40, 'b'));
            }
            // The 12-byte Chinese prefix puts the pair after multi-byte text, with 42 more bytes
            // of it following.
            inputs.push_back("中文字符" + pair + "\xBF\xBF" + "中文字符中文字符中文字符中文");
        }
    }
    expectSameAsReference(inputs);
}

// The codec test's round trip, now with each path chosen in turn, so each vector decoder sees
// every scalar value.
TEST_F(Utf8Paths, EveryPathGivesBackEveryCodePoint) {
    std::u32string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(c);
        }
    }
    std::string bytes;
    ASSERT_EQ(encodeUtf8(all, bytes, false), std::u32string_view::npos);
    for (const Utf8Path path : availableUtf8Paths()) {
        ASSERT_TRUE(useUtf8PathForTesting(path));
        std::u32string back;
        ASSERT_TRUE(decodeUtf8(bytes, back, false)) << pathName(path);
        EXPECT_EQ(back, all) << pathName(path);
        EXPECT_TRUE(isWellFormedUtf8(bytes)) << pathName(path);
    }
}

TEST_F(Utf8Paths, ATestCanChooseEachPath) {
    const std::vector<Utf8Path> paths = availableUtf8Paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), Utf8Path::Scalar);
#if defined(__x86_64__)
    // On x86-64, SSE2 must come second; a list holding only Scalar fails here as well.
    EXPECT_EQ(paths.size() >= 2 ? paths[1] : Utf8Path::Scalar, Utf8Path::Sse2);
#endif
    for (const Utf8Path path : paths) {
        ASSERT_TRUE(useUtf8PathForTesting(path));
        // Choosing a path must succeed and be what utf8PathInUse then reports.
        EXPECT_EQ(utf8PathInUse(), path);
    }
}

}  // namespace
}  // namespace quillmark
