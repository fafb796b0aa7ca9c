/*
 * Tests the file-level reading rule and writing. readTextFile decodes a whole file into LF-only
 * text with the detected label and whether the fallback was used. streamTextFileAsUtf8 and
 * streamTextFile must deliver the same text piece by piece across FileReader's piece ends. The
 * cases cover detection, fallback, long files, four-byte forms, files changed mid-stream and paths
 * that are not regular files. writeTextFile must write CR LF and marks, refuse unencodable text
 * and leave the file untouched.
 */
#include "encoding/text_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include <iconv.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "encoding/charset_detector.h"
#include "encoding/file_reader.h"
#include "encoding/write_back.h"
#include "support/temp_dir.h"
#include "support/write_text_file.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::TempDir;
using testkit::writeTextFile;

// GBK bytes of "朱镕基说：堃們來了。\r\n第二行\r\n": 镕 (E9 46, an ASCII "F" second
// byte), 堃, 們 and 來 are outside GB2312.
const std::string kGbkBeyondGb2312 =
    "\xD6\xEC\xE9\x46\xBB\xF9\xCB\xB5\xA3\xBA\x88\xD2\x82\x83\x81\xED\xC1\xCB\xA1\xA3\r\n"
    "\xB5\xDA\xB6\xFE\xD0\xD0\r\n";
// Each CR LF of the bytes becomes one LF in the decoded text.
const std::u32string kGbkBeyondGb2312Text = U"朱镕基说：堃們來了。\n第二行\n";
// The same bytes decoded as GB2312, dropping what does not decode one byte at a time.
const std::u32string kGbkBeyondGb2312AsGb2312 = U"朱F基说：砹恕\n第二行\n";

// Zero or fewer times gives an empty result; the UTF-32 overload below builds expected text the
// same way.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::u32string repeated(std::u32string_view piece, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// fallback is the label passed to the reader. label is the expected detected label, or nullopt
// when none is detected. usedFallback is the expected flag.
struct ReadCase {
    std::string name;
    std::string bytes;
    std::string fallback;
    std::u32string text;
    std::optional<std::string> label;
    bool usedFallback;
};

std::vector<ReadCase> readCases() {
    // 200,000 bytes of ASCII lines: all the detector sees.
    const std::string asciiLead = repeated("abcdefghi\r\n", 20000);
    const std::u32string asciiLeadText = repeated(U"abcdefghi\n", 20000);
    // Where the label decodes the file strictly, usedFallback is false even when the label differs
    // from the fallback. Rows with a stray or undecodable byte expect true and the byte dropped
    // from the text.
    return {
        {"ascii", "Hello\r\nworld\r\n", "gbk", U"Hello\nworld\n", "ASCII", false},
        {"utf8", "第一章 夜雨\r\n他说：“好。”\r\n", "gbk", U"第一章 夜雨\n他说：“好。”\n", "UTF-8",
         false},
        {"utf8_with_bom",
         "\xEF\xBB\xBF"
         "第一章 夜雨\r\n",
         "gbk", U"第一章 夜雨\n", "UTF-8-SIG", false},
        {"utf16le_with_bom", std::string("\xFF\xFE,{\x00N\xE0z\r\x00\n\x00\x1CY\xE8\x96", 16),
         "gbk", U"第一章\n夜雨", "UTF-16", false},
        {"utf16be_with_bom", std::string("\xFE\xFF{,N\x00z\xE0\x00\r\x00\nY\x1C\x96\xE8", 16),
         "gbk", U"第一章\n夜雨", "UTF-16", false},
        {"gbk_beyond_gb2312_under_gb2312", kGbkBeyondGb2312, "GB2312", kGbkBeyondGb2312Text,
         "GB18030", false},
        // The label comes from the bytes after the ASCII lead, so the file
        // decodes whole, whatever the fallback.
        {"ascii_then_gbk_under_gbk", asciiLead + kGbkBeyondGb2312, "gbk",
         asciiLeadText + kGbkBeyondGb2312Text, "GB18030", false},
        {"ascii_then_gbk_under_gb2312", asciiLead + kGbkBeyondGb2312, "GB2312",
         asciiLeadText + kGbkBeyondGb2312Text, "GB18030", false},
        // GB18030 dropping the stray byte keeps what GB2312 would lose.
        {"ascii_then_gbk_with_stray_byte_under_gb2312", asciiLead + kGbkBeyondGb2312 + "\xFF",
         "GB2312", asciiLeadText + kGbkBeyondGb2312Text, "GB18030", true},
        {"lone_lead_byte_at_end", kGbkBeyondGb2312 + "\x81", "gbk", kGbkBeyondGb2312Text, "GB18030",
         true},
        {"empty", "", "gbk", U"", std::nullopt, false},
        {"cr_only", "第一行\r第二行\r", "gbk", U"第一行\n第二行\n", "UTF-8", false},
        {"lf_only_gbk", "\xB5\xDA\xD2\xBB\xD0\xD0\n\xB5\xDA\xB6\xFE\xD0\xD0\n", "gbk",
         U"第一行\n第二行\n", "GB18030", false},
        // glibc reads GBK byte 0x80 as €; code page 936 here has no such byte.
        // The detector names nothing; the label choice sees GB18030 text with
        // a bad byte.
        {"gbk_byte_80", "\xD6\xD0\xCE\xC4\x80\xB2\xE2\xCA\xD4", "gbk", U"中文测试", "GB18030",
         true},
        // glibc's UTF-8 reader takes 5-byte forms; they are not UTF-8. Read
        // as GBK the text would lose fewer bytes, all as other characters.
        {"utf8_five_byte_form", "中文\xF8\x88\x80\x80\x80测试", "gbk", U"中文测试", "UTF-8", true},
        // A label no codec knows: the fallback reads the file.
        {"hz_label_unknown_to_iconv", "~{<:Ky2;S{#,NpJ)l6HK!#~}\r\nhello ~{NR~}\r\n", "gbk",
         U"~{<:Ky2;S{#,NpJ)l6HK!#~}\nhello ~{NR~}\n", "HZ-GB-2312", true},
        {"mixed_line_ends", "a\r\nb\rc\nd\r\r\ne", "gbk", U"a\nb\nc\nd\n\ne", "ASCII", false},
    };
}

// Each ReadCase runs through both the whole-file and the streaming reader, which must agree on
// text, label and usedFallback.
class ReadingRule : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRule, DecodesDetectsAndFallsBack) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("in.txt", c.bytes);
    const DecodedFile file = readTextFile(path, c.fallback);
    EXPECT_EQ(u32ToUtf8(file.text), u32ToUtf8(c.text));
    EXPECT_EQ(file.label, c.label);
    EXPECT_EQ(file.usedFallback, c.usedFallback);
}

// streamTextFileAsUtf8 hands over UTF-8 bytes, so they are compared with the expected text encoded
// as UTF-8.
TEST_P(ReadingRule, StreamingGivesTheSameTextAsUtf8) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("in.txt", c.bytes);
    std::string streamed;
    const TextFileInfo info =
        streamTextFileAsUtf8(path, c.fallback, [&](std::string_view bytes) { streamed += bytes; });
    EXPECT_EQ(streamed, u32ToUtf8(c.text));
    EXPECT_EQ(info.label, c.label);
    EXPECT_EQ(info.usedFallback, c.usedFallback);
}

// Each row's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadingRule, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return info.param.name; });

// GBK lines past the 256 KiB reading piece; the prefix moves the piece
// boundary into a character (prefix 0) and between CR and LF (prefix 2).
class LongFile : public ::testing::TestWithParam<int> {};

// One line is 21 bytes, CR LF included, and decodes to 11 code points ending in LF; the offsets in
// the tests below rely on these lengths.
const std::string kGbkLine =
    "\xB5\xDA\xD2\xBB\xD5\xC2 \xD2\xB9\xD3\xEA\xCB\xB5\xA3\xBA\xBA\xC3\xA1\xA3\r\n";
const std::u32string kGbkLineText = U"第一章 夜雨说：好。\n";

TEST_P(LongFile, PiecesJoinSeamlessly) {
    TempDir dir;
    // GetParam() 'x' bytes in front shift every piece boundary relative to the lines.
    const std::string prefix(static_cast<std::size_t>(GetParam()), 'x');
    const std::string path = dir.write("long.txt", prefix + repeated(kGbkLine, 20000));
    const std::u32string expected = utf8ToU32(prefix) + repeated(kGbkLineText, 20000);
    const DecodedFile file = readTextFile(path, "gbk");
    EXPECT_EQ(file.label, "GB18030");
    EXPECT_FALSE(file.usedFallback);
    EXPECT_TRUE(file.text == expected);
    std::string streamed;
    streamTextFileAsUtf8(path, "gbk", [&](std::string_view bytes) { streamed += bytes; });
    EXPECT_TRUE(streamed == u32ToUtf8(expected));
}

// A single 0xFF between two runs of 15000 lines lies far past the detector's window, so the label
// comes from clean text. The later decode error must still end in the fallback and all 30000
// lines, with the byte dropped.
TEST_P(LongFile, InvalidByteFarBeyondTheDetectorFallsBack) {
    TempDir dir;
    const std::string prefix(static_cast<std::size_t>(GetParam()), 'x');
    const std::string lines = repeated(kGbkLine, 15000);
    const std::string path = dir.write("long.txt", prefix + lines + "\xFF" + lines);
    const std::u32string expected = utf8ToU32(prefix) + repeated(kGbkLineText, 30000);
    const DecodedFile file = readTextFile(path, "gbk");
    EXPECT_TRUE(file.usedFallback);
    EXPECT_TRUE(file.text == expected);
    std::string streamed;
    const TextFileInfo info =
        streamTextFileAsUtf8(path, "gbk", [&](std::string_view bytes) { streamed += bytes; });
    EXPECT_TRUE(info.usedFallback);
    EXPECT_TRUE(streamed == u32ToUtf8(expected));
}

TEST_P(LongFile, FourByteFormsAndLoneCrsSurviveThePieceEnds) {
    // 𠀀 in GB18030's four-byte form and a lone CR, each placed across the
    // end of the first reading piece.
    TempDir dir;
    const std::string fourByte = "\x95\x32\x82\x36";
    std::string bytes = repeated(kGbkLine, 20000);
    std::u32string expected = repeated(kGbkLineText, 20000);
    // cut is kPieceSize minus the parameter, and lineStart rounds it down to a multiple of 21 so
    // the insert falls between lines. In the text the matching offset is lineStart / 21 * 11,
    // where "x", LF and U+20000 appear.
    const std::size_t cut = FileReader::kPieceSize - static_cast<std::size_t>(GetParam());
    const std::size_t lineStart = cut - cut % kGbkLine.size();
    bytes.insert(lineStart, "x\r" + fourByte);
    expected.insert(lineStart / kGbkLine.size() * kGbkLineText.size(), U"x\n\U00020000");
    const std::string path = dir.write("four.txt", bytes);
    const DecodedFile file = readTextFile(path, "gbk");
    EXPECT_EQ(file.label, "GB18030");
    EXPECT_FALSE(file.usedFallback);
    EXPECT_TRUE(file.text == expected);
    // Each shift of 0 to 5 'y' bytes moves the six inserted bytes relative to the piece end. The
    // streamed text must still match, with the 'y's in front.
    for (std::size_t shift = 0; shift < 6; ++shift) {
        std::string shifted = bytes;
        shifted.insert(0, std::string(shift, 'y'));
        const std::string moved = dir.write("moved.txt", shifted);
        std::string streamed;
        streamTextFileAsUtf8(moved, "gbk", [&](std::string_view piece) { streamed += piece; });
        EXPECT_TRUE(streamed == std::string(shift, 'y') + u32ToUtf8(expected)) << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, LongFile, ::testing::Values(0, 1, 2, 3));

// GB18030 bytes to UTF-8 by glibc's iconv alone, line ends then made LF:
// what the program's own table-driven decoding must agree with.
std::string iconvGb18030ToUtf8Lf(const std::string& bytes) {
    // The output buffer holds twice the input plus 16 bytes. This is enough because a GB18030 form
    // of n bytes never needs more than 2n UTF-8 bytes.
    const iconv_t handle = ::iconv_open("UTF-8", "GB18030");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot read GB18030";
        return {};
    }
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    // A failing conversion or leftover input is reported, but the partial output is still
    // returned.
    EXPECT_NE(::iconv(handle, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1));
    EXPECT_EQ(inLeft, 0u);
    ::iconv_close(handle);
    out.resize(out.size() - outLeft);
    std::string lf;
    // A CR followed by LF is dropped; any other CR, including one at the very end, becomes LF.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\r') {
            lf += out[i];
        } else if (i + 1 == out.size() || out[i + 1] != '\n') {
            lf += '\n';
        }
    }
    return lf;
}

// Every two-byte form, with CR LF, lone CRs and four-byte forms among them,
// past the detector's window (which sees plain GBK text and names GB18030)
// and across the first reading piece's end at each alignment.
TEST(StreamTextFile, EveryTwoByteFormDecodesAsIconvDoes) {
    // Every lead from 0x81 to 0xFE and every trail from 0x40 to 0xFE except 0x7F. After each 61st
    // form, count % 3 picks what is added: count 61 adds CR LF, 122 the four-byte form, 183 a lone
    // CR.
    std::string forms;
    std::size_t count = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            forms += static_cast<char>(lead);
            forms += static_cast<char>(trail);
            if (++count % 61 == 0) {
                forms += count % 3 == 0 ? "\r" : count % 3 == 1 ? "\r\n" : "\x81\x30\x81\x30";
            }
        }
    }
    // The GBK lines fill the first piece to about 20000 bytes short of its end, so the forms run
    // across it. The assertion checks that the file really exceeds one piece.
    const int leadLines = static_cast<int>((FileReader::kPieceSize - 20000) / kGbkLine.size());
    const std::string lead = repeated(kGbkLine, leadLines);
    ASSERT_GT(lead.size() + forms.size(), FileReader::kPieceSize + 4);
    TempDir dir;
    for (std::size_t shift = 0; shift < 4; ++shift) {
        // The trailing CR tests a lone CR at end of file. Both readers must match iconv's output
        // with line ends made LF.
        const std::string bytes = std::string(shift, 'y') + lead + forms + "\r";
        const std::string expected = iconvGb18030ToUtf8Lf(bytes);
        const std::string path = dir.write("all.txt", bytes);
        std::string streamed;
        const TextFileInfo info =
            streamTextFileAsUtf8(path, "gbk", [&](std::string_view piece) { streamed += piece; });
        EXPECT_EQ(info.label, "GB18030");
        EXPECT_FALSE(info.usedFallback);
        EXPECT_TRUE(streamed == expected) << shift;
        const DecodedFile file = readTextFile(path, "gbk");
        EXPECT_TRUE(u32ToUtf8(file.text) == expected) << shift;
    }
}

TEST(StreamTextFile, AFileChangedWhileStreamingIsAnErrorNotAShortText) {
    TempDir dir;
    // Plain ASCII passes the first pass; two bytes that no ASCII reader
    // takes appear once the first piece has been handed on.
    const std::string path = dir.write("race.txt", std::string(600000, 'a'));
    std::size_t pieces = 0;
    const auto sink = [&](std::u32string_view) {
        // On the first piece only, two bytes are written 500000 bytes into the file while
        // streaming goes on. The call must then throw FileReadError rather than return the text so
        // far.
        if (pieces++ == 0) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(500000);
            file.write("\xff\xfe", 2);
        }
    };
    EXPECT_THROW(streamTextFile(path, kGbkFallback, sink), FileReadError);
}

TEST(StreamTextFile, Utf8PassesAsItsOwnBytesWithLineEndsMadeLf) {
    // A four-byte form, CR LF split by the piece end and a lone CR, placed
    // across the end of the first reading piece at every shift; with and
    // without a byte-order mark.
    TempDir dir;
    const std::string line = "第一章 夜雨说：好。\r\n";
    std::string body;
    while (body.size() < FileReader::kPieceSize + 4096) {
        body += line;
    }
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            const std::size_t cut = FileReader::kPieceSize - 6;
            std::string bytes = body;
            // The seven bytes go in at a line start at or below kPieceSize - 6. The mark and 0 to
            // 7 'z' bytes in front then move them relative to the first piece's end.
            bytes.insert(cut - cut % line.size(), "\xF0\xA0\x80\x80x\ry\r");
            bytes.insert(0, mark + std::string(shift, 'z'));
            const std::string path = dir.write("utf8.txt", bytes);
            const DecodedFile file = readTextFile(path, "gbk");
            ASSERT_FALSE(file.usedFallback) << shift;
            std::string streamed;
            const TextFileInfo info = streamTextFileAsUtf8(
                path, "gbk", [&](std::string_view piece) { streamed += piece; });
            EXPECT_EQ(info.label, file.label);
            EXPECT_TRUE(streamed == u32ToUtf8(file.text)) << shift << " " << mark.size();
            // No CR may survive: the CR LFs and the lone CRs all become LF.
            EXPECT_EQ(streamed.find('\r'), std::string::npos);
        }
    }
}

TEST(StreamTextFile, Utf8ChangedWhileStreamingIsAnError) {
    TempDir dir;
    std::string text;
    while (text.size() < 700000) {
        text += "正文。\n";
    }
    const std::string path = dir.write("race.txt", text);
    std::size_t pieces = 0;
    // The same race on the UTF-8 path: after the first piece is delivered, two bytes written at
    // offset 600000 must make the call throw FileReadError.
    const auto sink = [&](std::string_view) {
        if (pieces++ == 0) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(600000);
            file.write("\xff\xfe", 2);
        }
    };
    EXPECT_THROW(streamTextFileAsUtf8(path, kGbkFallback, sink), FileReadError);
}

TEST(DetectCode, LooksAt200000BytesFromTheFirstThatIsNotAscii) {
    TempDir dir;
    // GBK after an ASCII lead, then a byte only UTF-8 has, 200,000 bytes on.
    const std::string gbk = repeated(kGbkBeyondGb2312, 8000);
    // gbk is longer than kDetectLimit, so the UTF-8-only byte after it lies outside the window
    // that starts at the first non-ASCII byte, and the label stays GB18030.
    ASSERT_GT(gbk.size(), kDetectLimit);
    const std::string lead = repeated("abcdefghi\r\n", 20000);
    EXPECT_EQ(detectCode(dir.write("late.txt", lead + gbk + "\xE4\xB8\xAD")), "GB18030");
    // A file that starts with Chinese is judged from its start, as always.
    EXPECT_EQ(detectCode(dir.write("early.txt", gbk + lead)), "GB18030");
}

TEST(DetectCode, NamesUtf8WithByteOrderMarkAndNothingForEmpty) {
    TempDir dir;
    EXPECT_EQ(detectCode(dir.write("bom.txt", "\xEF\xBB\xBFhello")), "UTF-8-SIG");
    EXPECT_EQ(detectCode(dir.write("empty.txt", "")), std::nullopt);
}

// A missing file, a directory and a fifo must each make all three entry points throw
// FileReadError. For readTextFile the error also carries the path and names it in what().
TEST(ReadTextFile, RefusesWhatIsNotARegularReadableFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path :
         {dir.file("missing.txt"), dir.file("folder"), dir.file("fifo")}) {
        try {
            readTextFile(path, "gbk");
            ADD_FAILURE() << path << " was read";
        } catch (const FileReadError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        }
        EXPECT_THROW(detectCode(path), FileReadError);
        EXPECT_THROW(streamTextFileAsUtf8(path, "gbk", [](std::string_view) {}), FileReadError);
    }
}

// An unknown fallback label is refused with UnknownEncodingError naming both the label and the
// file, even for plain ASCII content.
TEST(ReadTextFile, RefusesAFallbackLabelNoCodecKnows) {
    TempDir dir;
    const std::string path = dir.write("in.txt", "abc");
    try {
        readTextFile(path, "NO-SUCH-CODE");
        ADD_FAILURE() << "read with an unknown fallback";
    } catch (const UnknownEncodingError& error) {
        EXPECT_EQ(error.label(), "NO-SUCH-CODE");
        EXPECT_EQ(error.path(), path);
    }
}

// Each LF becomes CR LF, and a label that has a mark writes it; empty UTF-16 text still gets its
// two-byte mark. With no label, the CR LF already in the text gives CR CR LF, since only the LF is
// rewritten.
TEST(WriteTextFile, WritesCrLfAndTheMarkOfTheLabel) {
    struct Case {
        std::optional<std::string> label;
        std::u32string text;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"GBK", U"第一行\n第二行\n", "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n"},
        {std::nullopt, U"中文\r\n", "\xD6\xD0\xCE\xC4\r\r\n"},
        {"UTF-8-SIG", U"a\nb",
         "\xEF\xBB\xBF"
         "a\r\nb"},
        {"UTF-16", U"中\n", std::string("\xFF\xFE\x2D\x4E\r\x00\n\x00", 8)},
        {"UTF-16", U"", "\xFF\xFE"},
        {"UTF-32", U"a",
         std::string("\xFF\xFE\x00\x00"
                     "a\x00\x00\x00",
                     8)},
        {"GB18030", U"€😀", "\xA2\xE3\x94\x39\xFC\x36"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("out.txt");
        writeTextFile(path, c.text, c.label);
        EXPECT_EQ(testkit::readBytes(path), c.bytes) << c.label.value_or("(none)");
    }
}

// The mark plus CR and LF ends read back as UTF-8-SIG with LF-only text, so writing it back keeps
// the mark and turns both ends into CR LF.
TEST(WriteTextFile, RoundTripsWhatWasRead) {
    TempDir dir;
    const std::string path = dir.write("in.txt",
                                       "\xEF\xBB\xBF"
                                       "a\rb\nc");
    const DecodedFile file = readTextFile(path, "gbk");
    writeTextFile(path, file.text, file.label);
    EXPECT_EQ(testkit::readBytes(path),
              "\xEF\xBB\xBF"
              "a\r\nb\r\nc");
}

// position is an index into the UTF-32 text, so the character after the two-character "价格" is at
// 2. After each throw, both the old content and the lone name in the directory are checked, so a
// refused write leaves no new file behind.
TEST(WriteTextFile, RefusesWhatTheLabelCannotHoldAndKeepsTheFile) {
    struct Case {
        std::string label;
        std::u32string text;
        char32_t refused;
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"GBK", U"价格€5", U'€', 2},
        {"GB2312", U"朱镕基", U'镕', 1},
        {"ASCII", U"ab\n中", U'中', 3},
        // glibc drops tag characters silently in these.
        {"GBK", U"a\U000E0001b", U'\U000E0001', 1},
        {"BIG5", U"\U000E007F", U'\U000E007F', 0},
        // EUC-JP writes ¥ as "\", which reads back as a backslash.
        {"EUC-JP", U"x¥", U'¥', 1},
    };
    TempDir dir;
    const std::string path = dir.write("keep.txt", "old content");
    for (const Case& c : cases) {
        try {
            writeTextFile(path, c.text, c.label);
            ADD_FAILURE() << c.label << " wrote the text";
        } catch (const UnencodableTextError& error) {
            EXPECT_EQ(error.character(), c.refused) << c.label;
            EXPECT_EQ(error.position(), c.position) << c.label;
            EXPECT_EQ(error.label(), c.label);
            EXPECT_EQ(error.path(), path);
        }
        EXPECT_EQ(testkit::readBytes(path), "old content");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.txt"});
    }
}

TEST(WriteTextFile, RefusesALabelNoCodecKnows) {
    TempDir dir;
    const std::string path = dir.write("keep.txt", "old");
    // An unknown write label throws UnknownEncodingError before the file changes.
    EXPECT_THROW(writeTextFile(path, U"new", std::string("HZ-GB-2312")), UnknownEncodingError);
    EXPECT_EQ(testkit::readBytes(path), "old");
}

// Rewrite keeps a known label even when the text does not fit it, and keeps nullopt. An unknown
// label becomes GBK, or GB18030 once the text holds a character, like the emoji here, that GBK
// cannot encode.
TEST(WriteBackLabel, KeepsKnownLabelsAndReplacesUnknownOnesWithoutLoss) {
    using enum WriteBackPolicy;
    EXPECT_EQ(writeBackLabel(Rewrite, std::string("ASCII"), U"中"), "ASCII");
    EXPECT_EQ(writeBackLabel(Rewrite, std::nullopt, U"中"), std::nullopt);
    EXPECT_EQ(writeBackLabel(Rewrite, std::string("HZ-GB-2312"), U"中文"), "GBK");
    EXPECT_EQ(writeBackLabel(Rewrite, std::string("HZ-GB-2312"), U"中文😀"), "GB18030");
}

TEST(IsKnownLabel, MatchesWithoutRegardToCaseAndAliases) {
    for (const char* label : {"gbk", "GBK", "cp936", "gb2312", "utf-8", "UTF_8", "utf-8-sig",
                              "UTF-16", "big5", "ascii", "GB18030", "EUC-TW", "ISO-2022-CN"}) {
        EXPECT_TRUE(isKnownLabel(std::string(label))) << label;
    }
    // No label at all counts as known.
    EXPECT_TRUE(isKnownLabel(std::nullopt));
    EXPECT_FALSE(isKnownLabel(std::string("HZ-GB-2312")));
    EXPECT_FALSE(isKnownLabel(std::string("NO-SUCH-CODE")));
}

}  // namespace
}  // namespace quillmark
