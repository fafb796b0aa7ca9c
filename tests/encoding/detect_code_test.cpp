#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "check/encoding_check.h"
#include "encoding/charset_detector.h"
#include "encoding/label_choice.h"
#include "encoding/text_file.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// 200,000 bytes and more of ASCII lines: all the detector would see of a
// file that goes on in Chinese.
const std::string kAsciiLead = repeated("abcdefghi\r\n", 20000);

// "第一章 天下大勢，分久必合，合久必分。" in Big5.
const std::string kBig5Line =
    "\xB2\xC4\xA4\x40\xB3\xB9\x20\xA4\xD1\xA4\x55\xA4\x6A\xB6\xD5\xA1\x41\xA4\xC0\xA4\x5B"
    "\xA5\xB2\xA6\x58\xA1\x41\xA6\x58\xA4\x5B\xA5\xB2\xA4\xC0\xA1\x43\r\n";
const std::u32string kBig5LineText = U"第一章 天下大勢，分久必合，合久必分。\n";

// "第一章 夜雨说：好。" in GBK.
const std::string kGbkLine =
    "\xB5\xDA\xD2\xBB\xD5\xC2 \xD2\xB9\xD3\xEA\xCB\xB5\xA3\xBA\xBA\xC3\xA1\xA3\r\n";
const std::u32string kGbkLineText = U"第一章 夜雨说：好。\n";

// "Привет, как дела? Всё хорошо, спасибо." in KOI8-R.
const std::string kRussianKoi8r =
    "\xF0\xD2\xC9\xD7\xC5\xD4\x2C\x20\xCB\xC1\xCB\x20\xC4\xC5\xCC\xC1\x3F\x20\xF7\xD3\xA3"
    "\x20\xC8\xCF\xD2\xCF\xDB\xCF\x2C\x20\xD3\xD0\xC1\xD3\xC9\xC2\xCF\x2E";

struct LabelCase {
    std::string name;
    std::string bytes;
    std::optional<std::string> label;
};

std::vector<LabelCase> labelCases() {
    return {
        {"gbk_two_characters", "\xC4\xE3\xBA\xC3", "GB18030"},                 // 你好
        {"gbk_three_characters", "\xB5\xDA\xD2\xBB\xD5\xC2", "GB18030"},       // 第一章
        {"gbk_title_rare_characters", "\xCB\xAE\xE4\xB0\xB4\xAB", "GB18030"},  // 水浒传
        {"gbk_title_three", "\xBA\xEC\xC2\xA5\xC3\xCE", "GB18030"},            // 红楼梦
        {"big5_four_characters", "\xA4\xD1\xA4\x55\xA4\x6A\xB6\xD5", "BIG5"},  // 天下大勢
        {"big5_title", "\xA4\x54\xB0\xEA\xBA\x74\xB8\x71", "BIG5"},            // 三國演義
        {"big5_sentence", kBig5Line, "BIG5"},
        {"gbk_after_200000_ascii_bytes", kAsciiLead + repeated(kGbkLine, 3), "GB18030"},
        {"ascii_throughout", kAsciiLead + "end\r\n", "ASCII"},
        // A few GBK characters after the ASCII start: the detector sees only
        // them and would read 乾隆 as UTF-8 ("Ǭ¡") and 镕炜 as ISO-8859-1.
        {"gbk_valid_as_utf8_after_ascii_start", kAsciiLead + "\xC7\xAC\xC2\xA1\r\n", "GB18030"},
        {"rare_gbk_after_ascii_start", kAsciiLead + "\xE9\x46\xEC\xBF\r\n", "GB18030"},
        {"gbk_inside_a_line_after_ascii_start", kAsciiLead + "Seen at \xE9\x46 today", "GB18030"},
        // Real UTF-8 after it reads far better than as GBK.
        {"utf8_chinese_after_ascii_start", kAsciiLead + "\xE4\xB8\xAD\xE5\x9B\xBD\r\n", "UTF-8"},
        {"utf8_quote_after_ascii_start", kAsciiLead + "It\xE2\x80\x99s done.\r\n", "UTF-8"},
        // So does a tail of real text in another language.
        {"russian_sentences_after_ascii_start", kAsciiLead + kRussianKoi8r + " " + kRussianKoi8r,
         "KOI8-R"},
        // 却说 is valid UTF-8 too ("ȴ˵"), and two sequences are no proof.
        {"gbk_two_characters_valid_as_utf8", "\xC8\xB4\xCB\xB5", "GB18030"},
        // An English note whose only non-ASCII character is "²".
        {"utf8_superscript_two", "The room is 12 m\xC2\xB2 large.\r\n", "UTF-8"},
        // "今日は雨です。\n明日は晴れるでしょう。" in UTF-16LE without a mark.
        {"utf16le_japanese_without_mark",
         std::string("\xCA\x4E\xE5\x65\x6F\x30\xE8\x96\x67\x30\x59\x30\x02\x30\x0A\x00"
                     "\x0E\x66\xE5\x65\x6F\x30\x74\x66\x8C\x30\x8B\x30\x67\x30\x57\x30"
                     "\x87\x30\x46\x30\x02\x30",
                     38),
         "UTF-16LE"},
        // "第一章 天下大势\n他说：好。" in UTF-16 without a mark: 一 (U+4E00) puts
        // NUL bytes where the line end's ASCII does not.
        {"utf16le_chinese_with_yi",
         std::string("\x2C\x7B\x00\x4E\xE0\x7A\x20\x00\x29\x59\x0B\x4E\x27\x59\xBF\x52\x0A\x00"
                     "\xD6\x4E\xF4\x8B\x1A\xFF\x7D\x59\x02\x30",
                     28),
         "UTF-16LE"},
        {"utf16be_chinese_with_yi",
         std::string("\x7B\x2C\x4E\x00\x7A\xE0\x00\x20\x59\x29\x4E\x0B\x59\x27\x52\xBF\x00\x0A"
                     "\x4E\xD6\x8B\xF4\xFF\x1A\x59\x7D\x30\x02",
                     28),
         "UTF-16BE"},
        // NUL padding after GBK text is no UTF-16.
        {"gbk_with_nul_padding", std::string("\xC4\xE3\xBA\xC3\0\0\0\0", 8), "GB18030"},
        // Real text of other languages keeps the detector's label.
        // The detector names these by the letters they share with their code page.
        {"cafe_windows_1252", "Caf\xE9", "ISO-8859-2"},
        {"german_windows_1252", "Gr\xFC\xDF\x65 aus M\xFCnchen, sagte M\xFCller.", "ISO-8859-1"},
        {"russian_koi8_r", kRussianKoi8r, "KOI8-R"},
        // "こんにちは。今日はいい天気ですね。"
        {"japanese_shift_jis",
         "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42\x8D\xA1\x93\xFA\x82\xCD\x82\xA2"
         "\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42",
         "SHIFT_JIS"},
        {"empty", "", std::nullopt},
    };
}

class DetectedLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DetectedLabel, IsTheChineseAwareChoice) {
    const LabelCase& c = GetParam();
    TempDir dir;
    EXPECT_EQ(detectCode(dir.write("in.txt", c.bytes)), c.label);
}

// Every operation reads with the same label, and the chosen label decodes
// the file strictly.
TEST_P(DetectedLabel, IsWhatTheReadingRuleUses) {
    const LabelCase& c = GetParam();
    TempDir dir;
    const DecodedFile file = readTextFile(dir.write("in.txt", c.bytes), kGbkFallback);
    EXPECT_EQ(file.label, c.label);
    EXPECT_FALSE(file.usedFallback);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DetectedLabel, ::testing::ValuesIn(labelCases()),
                         [](const auto& info) { return info.param.name; });

TEST(DetectCode, NegativesKeepWhatTheDetectorSays) {
    // The layer must not overrule a detector that named the language right.
    CharsetDetector detector;
    TempDir dir;
    for (const LabelCase& c : labelCases()) {
        if (c.name.find("1252") != std::string::npos || c.name.find("koi8") != std::string::npos ||
            c.name.find("shift_jis") != std::string::npos) {
            EXPECT_EQ(detectCode(dir.write("in.txt", c.bytes)), detector.detect(c.bytes)) << c.name;
        }
    }
}

// Windows the label choice may take for UTF-8 without the detector, and
// windows where the detector's word could count.
struct UndetectedCase {
    std::string name;
    std::string window;
    bool cut;
    WindowStart start;
    bool skipsDetector;
};

std::vector<UndetectedCase> undetectedCases() {
    const std::string chineseLine = "第一章 天下大势，分久必合，合久必分。\r\n";
    const std::string mark = "\xEF\xBB\xBF";
    // "~{" starts HZ: a window that opens with it in ASCII, the detector's
    // first chunk, is HZ-GB-2312 to the detector whatever follows.
    const std::string hzLead = "~{VPND~} HZ\r\n" + repeated("abcdefghij\r\n", 6000);
    return {
        {"chinese_utf8", repeated(chineseLine, 3), false, WindowStart::FileStart, true},
        {"chinese_utf8_cut_inside_a_character", repeated(chineseLine, 3).substr(0, 50), true,
         WindowStart::FileStart, true},
        {"long_window_judged_by_its_start", repeated(chineseLine, 5000).substr(0, kDetectLimit),
         true, WindowStart::FileStart, true},
        {"marked_ascii", mark + "hello", false, WindowStart::FileStart, true},
        {"marked_chinese", mark + chineseLine, false, WindowStart::FileStart, true},
        {"after_an_ascii_start", chineseLine, true, WindowStart::AfterAsciiStart, true},
        // 要说之时 in GBK is well-formed UTF-8 ("Ҫ˵֮ʱ"): GB18030 reads it too.
        {"gbk_valid_as_utf8", "\xD2\xAA\xCB\xB5\xD6\xAE\xCA\xB1", false, WindowStart::FileStart,
         false},
        {"hz_before_utf8", hzLead + repeated(chineseLine, 3), false, WindowStart::FileStart, false},
        {"escape_before_utf8", "\x1B$)A\r\n" + repeated(chineseLine, 3), false,
         WindowStart::FileStart, false},
        {"two_sequences", "\xE4\xB9\xBE\xE9\x9A\x86", false, WindowStart::FileStart, false},
        {"ascii", "plain text\r\n", false, WindowStart::FileStart, false},
        {"not_well_formed", repeated(chineseLine, 3) + "\xFF", false, WindowStart::FileStart,
         false},
        {"gbk", repeated(kGbkLine, 3), false, WindowStart::FileStart, false},
        // Cyrillic in UTF-8 is two-byte forms of GB18030 throughout.
        {"long_cyrillic_utf8", repeated("Война и мир, том первый.\r\n", 1000), true,
         WindowStart::FileStart, false},
    };
}

void PrintTo(const UndetectedCase& c, std::ostream* out) {
    *out << c.name;
}

class UndetectedUtf8 : public ::testing::TestWithParam<UndetectedCase> {};

TEST_P(UndetectedUtf8, OnlyWhereTheDetectorCannotChangeTheLabel) {
    const UndetectedCase& c = GetParam();
    ASSERT_EQ(isUtf8WhateverDetected(c.window, c.cut, c.start), c.skipsDetector);
    if (c.skipsDetector) {
        CharsetDetector detector;
        EXPECT_EQ(chooseLabel(c.window, c.cut, detector.detect(c.window), c.start), "UTF-8");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, UndetectedUtf8, ::testing::ValuesIn(undetectedCases()),
                         [](const auto& info) { return info.param.name; });

// What the detector says where it is still asked: the HZ of the first
// chunk, which no codec reads, so the text is read with the fallback.
TEST(DetectCode, Utf8AfterAnHzStartKeepsTheDetectorsLabel) {
    TempDir dir;
    const std::string bytes =
        "~{VPND~} HZ\r\n" + repeated("abcdefghij\r\n", 6000) + repeated("第一章 天下大势。\r\n", 3);
    const std::string path = dir.write("in.txt", bytes);
    EXPECT_EQ(detectCode(path), "HZ-GB-2312");
    EXPECT_TRUE(readTextFile(path, kGbkFallback).usedFallback);
}

TEST(ReadTextFile, Utf8NovelWithOneStrayByteLosesThatByteOnly) {
    TempDir dir;
    std::string novel;
    std::u32string text;
    for (int chapter = 1; chapter <= 8000; ++chapter) {
        const std::string number = std::to_string(chapter);
        novel.append("第").append(number).append("章 夜雨\r\n　　他说：“天下大势，分久必合。”\r\n");
        text.append(U"第")
            .append(utf8ToU32(number))
            .append(U"章 夜雨\n　　他说：“天下大势，分久必合。”\n");
    }
    // Past the detector's window and the first reading piece.
    std::size_t at = novel.find("\r\n", 2 * kDetectLimit);
    ASSERT_NE(at, std::string::npos);
    at += 2;
    const std::string path =
        dir.write("novel.txt", novel.substr(0, at) + "\xFF" + novel.substr(at));

    const DecodedFile file = readTextFile(path, kGbkFallback);
    EXPECT_EQ(file.label, "UTF-8");
    EXPECT_TRUE(file.usedFallback);
    EXPECT_TRUE(file.droppedInLabel);
    EXPECT_TRUE(file.text == text);

    std::string streamed;
    const TextFileInfo info = streamTextFileAsUtf8(
        path, kGbkFallback, [&](std::string_view bytes) { streamed += bytes; });
    EXPECT_EQ(info.label, "UTF-8");
    EXPECT_TRUE(info.droppedInLabel);
    EXPECT_TRUE(streamed == u32ToUtf8(text));

    // Inside the detector's window, where it then names no encoding.
    const std::size_t early = novel.find("\r\n", 1000) + 2;
    const std::string earlyPath =
        dir.write("early.txt", novel.substr(0, early) + "\xFF" + novel.substr(early));
    const DecodedFile earlyFile = readTextFile(earlyPath, kGbkFallback);
    EXPECT_EQ(earlyFile.label, "UTF-8");
    EXPECT_TRUE(earlyFile.droppedInLabel);
    EXPECT_TRUE(earlyFile.text == text);
}

// Short UTF-8 texts with one stray byte: read as GBK they lose as few bytes
// as their own decoding does, or fewer, and would come back as other
// characters.
TEST(ReadTextFile, ShortUtf8WithOneStrayByteLosesThatByteOnly) {
    struct StrayCase {
        std::string bytes;
        std::string text;
    };
    const std::vector<StrayCase> cases = {
        {"你好世界\xFF\n", "你好世界\n"},
        {"你好世界\xFF", "你好世界"},
        {"第一章\x80天下大势，分久必合\n", "第一章天下大势，分久必合\n"},
        {"他说：“我们走吧。”\xC0\r\n", "他说：“我们走吧。”\n"},
        {"你好\x80世界\r\n", "你好世界\n"},
    };
    TempDir dir;
    for (const StrayCase& c : cases) {
        const std::string path = dir.write("in.txt", c.bytes);
        const DecodedFile file = readTextFile(path, kGbkFallback);
        EXPECT_EQ(file.label, "UTF-8") << c.text;
        EXPECT_TRUE(file.droppedInLabel) << c.text;
        EXPECT_EQ(u32ToUtf8(file.text), c.text);
        std::string streamed;
        streamTextFileAsUtf8(path, kGbkFallback,
                             [&](std::string_view bytes) { streamed += bytes; });
        EXPECT_EQ(streamed, c.text);
    }
}

// Short GBK texts with one byte GBK cannot read. The detector takes them for
// single-byte code pages, which read the stray byte as one more letter; the
// check would call them sound and the repair keep them as they are.
TEST(ReadTextFile, ShortGbkWithOneStrayByteLosesThatByteOnly) {
    struct StrayCase {
        std::string bytes;
        std::string text;
    };
    const std::vector<StrayCase> cases = {
        {"\xB5\xDA\xD2\xBB \xFF", "第一 "},                    // read as Arabic
        {"\xD9\xF0\xD6\xDD\x80", "兖州"},                      // as Greek
        {"\x82\xE0\xA1\xA2\xE3\xE1\x80", "傕、汜"},            // as Greek
        {"\xAD\x47\xB6\xE1\x80", "璆夺"},                      // as Big5
        {"\xC7\xE4\xD3\xEB\xCE\xE1\xD3", "卿与吾"},            // cut at the end
        {"\xC4\xE3\xBA\xC3\x80\xCA\xC0\xBD\xE7", "你好世界"},  // a stray inside
    };
    TempDir dir;
    Random random(7);
    for (const StrayCase& c : cases) {
        const std::string path = dir.write("in.txt", c.bytes);
        EXPECT_EQ(detectCode(path), "GB18030") << c.text;
        const DecodedFile file = readTextFile(path, kGbkFallback);
        EXPECT_TRUE(file.usedFallback) << c.text;
        EXPECT_EQ(u32ToUtf8(file.text), c.text);
        const std::vector<CodeCheckRow> rows = checkTextFileCodes({path}, random);
        EXPECT_EQ(codeStatusText(rows[0].status), "需转码") << c.text;
        EXPECT_EQ(rows[0].label, "GBK") << c.text;
    }
}

TEST(ReadTextFile, Utf8LabelledFileThatIsMostlyGbkGoesToTheFallback) {
    // A careless merge: UTF-8 over all the detector sees, then twice as
    // much GBK. Kept as UTF-8, the GBK part would be dropped whole.
    TempDir dir;
    const std::string utf8Line = "第一章 夜雨说：好。\r\n";
    const std::string utf8 = repeated(utf8Line, kDetectLimit / utf8Line.size() + 1);
    const std::string gbk = repeated(kGbkLine, 2 * utf8.size() / kGbkLine.size());
    const DecodedFile file = readTextFile(dir.write("mixed.txt", utf8 + gbk), kGbkFallback);
    EXPECT_EQ(file.label, "UTF-8");
    EXPECT_TRUE(file.usedFallback);
    EXPECT_FALSE(file.droppedInLabel);
    EXPECT_TRUE(u32ToUtf8(file.text).ends_with(u32ToUtf8(kGbkLineText + kGbkLineText)));
}

TEST(ReadTextFile, Utf16LoneSurrogateLosesItsUnitOnly) {
    TempDir dir;
    const std::string path = dir.write(
        "u16.txt",
        std::string("\xFF\xFE\x2D\x4E\x87\x65\x0A\x00\x00\xD8\x2D\x4E\x87\x65\x0A\x00", 16));
    const DecodedFile file = readTextFile(path, kGbkFallback);
    EXPECT_EQ(file.label, "UTF-16");
    EXPECT_TRUE(file.usedFallback);
    EXPECT_TRUE(file.droppedInLabel);
    EXPECT_EQ(u32ToUtf8(file.text), "中文\n中文\n");
}

TEST(ReadTextFile, Big5WithAStrayByteStaysBig5) {
    // Read as GBK, Big5 text turns into other characters, and a repair would
    // write those for good.
    TempDir dir;
    const std::string lines = repeated(kBig5Line, 20);
    const std::string path = dir.write("big5.txt", lines + "\xFF" + lines);
    const DecodedFile file = readTextFile(path, kGbkFallback);
    EXPECT_EQ(file.label, "BIG5");
    EXPECT_TRUE(file.usedFallback);
    EXPECT_TRUE(file.droppedInLabel);
    std::u32string expected;
    for (int i = 0; i < 40; ++i) {
        expected += kBig5LineText;
    }
    EXPECT_TRUE(file.text == expected);
}

TEST(ReadTextFile, GbkFileWithAStrayByteReadsAsGbk) {
    // Its label, GB18030, reads it no better than the fallback does.
    TempDir dir;
    const std::string path = dir.write("gbk.txt", repeated(kGbkLine, 40) + "\xFF");
    const DecodedFile file = readTextFile(path, kGbkFallback);
    EXPECT_TRUE(file.usedFallback);
    EXPECT_FALSE(file.droppedInLabel);
    std::u32string expected;
    for (int i = 0; i < 40; ++i) {
        expected += kGbkLineText;
    }
    EXPECT_TRUE(file.text == expected);
}

TEST(EncodingCheckRun, MostlyAsciiGbkFileChecksNormalAfterItsRepair) {
    TempDir dir;
    Random random(7);
    const std::string path =
        dir.write("late.txt", kAsciiLead + kGbkLine + "\xFF" + repeated(kGbkLine, 5));
    std::vector<CodeCheckRow> rows = checkTextFileCodes({path}, random);
    EXPECT_EQ(rows[0].status, CodeStatus::NeedsConversion);
    EXPECT_EQ(rows[0].label, "GBK");

    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.converted(), 1u);
    EXPECT_TRUE(readBytes(path) == kAsciiLead + repeated(kGbkLine, 6));

    rows = checkTextFileCodes({path}, random);
    EXPECT_EQ(codeStatusText(rows[0].status), "正常");
    EXPECT_EQ(rows[0].label, "GB18030");
}

TEST(EncodingCheckRun, Big5FileWithAStrayByteIsRepairedInBig5) {
    TempDir dir;
    Random random(7);
    const std::string lines = repeated(kBig5Line, 20);
    const std::string path = dir.write("big5.txt", lines + "\xFF" + lines);
    std::vector<CodeCheckRow> rows = checkTextFileCodes({path}, random);
    EXPECT_EQ(rows[0].status, CodeStatus::NeedsConversion);
    EXPECT_EQ(rows[0].label, "BIG5");

    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.converted(), 1u);
    EXPECT_TRUE(readBytes(path) == lines + lines);

    rows = checkTextFileCodes({path}, random);
    EXPECT_EQ(codeStatusText(rows[0].status), "正常");
    EXPECT_EQ(rows[0].label, "BIG5");
}

}  // namespace
}  // namespace quillmark
