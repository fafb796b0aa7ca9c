/*
 * Checks the preset-plan file. ensurePlanFile writes a default GBK file of CRLF lines, and
 * readPlanFile detects the encoding and splits the lines. listedCaptions and planSettings read
 * plans by their padded index, and savePlan appends a new plan block. Saved find and replace texts
 * are checked by round trips, because savePlan escapes line breaks and some backslashes and marks
 * such plans with an Escape line. Refused or failed saves, including failures injected with
 * setWriteFailurePointForTesting, must leave the file's bytes unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "output/staged_file.h"
#include "replace/replace_plan.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// GBK bytes of the Chinese text used below.
const std::string kGbkShanChuKongHang = "\xC9\xBE\xB3\xFD\xBF\xD5\xD0\xD0";  // 删除空行

// Turns UTF-8 literals into the UTF-32 lines readPlanFile yields, so tables can be written as
// plain strings.
std::vector<std::u32string> lines(std::initializer_list<const char*> utf8Lines) {
    std::vector<std::u32string> out;
    for (const char* line : utf8Lines) {
        out.push_back(utf8ToU32(line));
    }
    return out;
}

std::vector<std::string> utf8(const std::vector<std::u32string>& texts) {
    std::vector<std::string> out;
    for (const std::u32string& text : texts) {
        out.push_back(u32ToUtf8(text));
    }
    return out;
}

// Flags keep NewPlan's defaults, which the saved blocks below show as Regular 1, Case 0 and
// MulLine 1.
NewPlan plan(const char* name, const char* find, const char* replace = "") {
    return NewPlan{.name = utf8ToU32(name), .find = utf8ToU32(find), .replace = utf8ToU32(replace)};
}

class PlanFileTest : public ::testing::Test {
  protected:
    // The write-failure point is global state. Resetting it after every test stops an injected
    // failure from reaching the next test.
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }
    TempDir dir;
};

// The default file has 21 lines, the last one empty, each ending in CRLF, so the bytes end with an
// empty line after MulLine002. readPlanFile then reports the file as GBK.
TEST_F(PlanFileTest, DefaultContentIsTwentyOneCrLfLinesInCodePage936) {
    const std::string path = dir.file("ReplacePlan.ini");
    ASSERT_TRUE(ensurePlanFile(path));
    const std::string bytes = readBytes(path);
    EXPECT_TRUE(bytes.starts_with("#Caption\xA3\xBA\xC3\xFB\xB3\xC6\r\n"));  // #Caption：名称
    EXPECT_NE(bytes.find("\r\nCaption001=" + kGbkShanChuKongHang + "\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("MulLine002=0\r\n\r\n"));
    const PlanFile file = readPlanFile(path);
    EXPECT_EQ(file.encoding, PlanEncoding::Gbk);
    EXPECT_EQ(utf8(file.lines), (std::vector<std::string>{"#Caption：名称",
                                                          "#Find：查找内容",
                                                          "#Replace：替换内容",
                                                          "#Regular：是否为正则",
                                                          "#Case：区分大小写",
                                                          "#MulLine：支持多行匹配",
                                                          "",
                                                          "Caption001=删除空行",
                                                          "Find001=(\\n\\s*)+",
                                                          "Replace001=\\n",
                                                          "Case001=1",
                                                          "Regular001=1",
                                                          "MulLine001=1",
                                                          "",
                                                          "Caption002=删除多余空格",
                                                          "Find002=^[ 　\\s]+",
                                                          "Replace002=",
                                                          "Case002=0",
                                                          "Regular002=1",
                                                          "MulLine002=0",
                                                          ""}));
}

// ensurePlanFile reports success and leaves the path alone when a file, or even a folder, already
// exists there. It returns false when the file cannot be created, here because the parent is a
// regular file.
TEST_F(PlanFileTest, AnExistingFileOrFolderIsNeverReplacedByTheDefault) {
    const std::string path = dir.write("ReplacePlan.ini", "Caption001=x\n");
    EXPECT_TRUE(ensurePlanFile(path));
    EXPECT_EQ(readBytes(path), "Caption001=x\n");
    std::filesystem::create_directory(dir.path() / "folder.ini");
    EXPECT_TRUE(ensurePlanFile(dir.file("folder.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.ini"));
    // Under a regular file nothing can be created: reported, not retried.
    EXPECT_FALSE(ensurePlanFile(dir.file("ReplacePlan.ini") + "/ReplacePlan.ini"));
}

// Indices are padded to at least three digits, and 1000 and above use as many digits as they need.
TEST(PlanIndex, IsPaddedToThreeDigitsAndWrittenInFullAbove) {
    EXPECT_EQ(u32ToUtf8(planIndexText(1)), "001");
    EXPECT_EQ(u32ToUtf8(planIndexText(42)), "042");
    EXPECT_EQ(u32ToUtf8(planIndexText(999)), "999");
    EXPECT_EQ(u32ToUtf8(planIndexText(1000)), "1000");
}

// listedCaptions scans the lines once, expecting 001 first and then each next index. A Caption
// line counts only when its key is exactly Caption plus the expected padded index, so other
// indices are skipped and an index seen too early is never returned to. The caption is everything
// after the first equals sign, and may be empty.
TEST(ListedCaptions, FollowTheConsecutiveIndexRule) {
    struct Case {
        const char* name;
        std::vector<std::u32string> lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"in order", lines({"#c", "Caption001=甲", "Find001=x", "Caption002=乙"}), {"甲", "乙"}},
        {"gap stops the list", lines({"Caption001=甲", "Caption003=丙", "Caption004=丁"}), {"甲"}},
        {"out of order", lines({"Caption002=乙", "Caption001=甲"}), {"甲"}},
        {"space-led line passed over",
         lines({"Caption001=甲", " Caption002=乙", "Caption003=丙"}),
         {"甲"}},
        {"a later line fills the gap",
         lines({"Caption001=甲", " Caption002=乙", "Caption002=戊", "Caption003=丙"}),
         {"甲", "戊", "丙"}},
        {"empty caption and equals sign", lines({"Caption001=", "Caption002=a=b"}), {"", "a=b"}},
        {"key names are case-sensitive", lines({"caption001=甲"}), {}},
        {"four digits do not stand for 001", lines({"Caption0001=甲"}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(listedCaptions(c.lines)), c.expected) << c.name;
    }
}

// After 999 the expected key becomes Caption1000, so listing does not stop at three digits.
TEST(ListedCaptions, GoOnPastIndex999) {
    std::vector<std::u32string> file;
    for (int i = 1; i <= 1001; ++i) {
        file.push_back(U"Caption" + planIndexText(i) + U"=p");
    }
    EXPECT_EQ(listedCaptions(file).size(), 1001U);
}

// For each key, the last line with exactly this index wins. A flag value that is not a number is
// ignored and its line is collected in badFlagLines, so Regular stays 1. "-0" counts as zero, so
// MulLine is off. The space-led " Case002=0" is skipped, so Case keeps 7 and is on.
TEST(PlanSettings, TakeEachKeysLastLineOfTheIndex) {
    const auto file = lines({"Caption002=x", "Find002=a\\nb", "Replace002=", "Regular002=1",
                             "Case002=7", "MulLine002=1", "MulLine002=-0", "Find0020=no",
                             "Find001=other", " Case002=0", "Regular002=yes"});
    const PlanSettings s = planSettings(file, 2);
    EXPECT_EQ(s.find, U"a\\nb");  // the escape is not undone
    EXPECT_EQ(s.replace, U"");
    EXPECT_EQ(s.regular, true);  // the value that is not a number is left out
    EXPECT_EQ(s.caseSensitive, true);
    EXPECT_EQ(s.multiLine, false);
    EXPECT_EQ(utf8(s.badFlagLines), (std::vector<std::string>{"Regular002=yes"}));

    // Index 3 has no lines, so every field stays empty rather than defaulted.
    const PlanSettings none = planSettings(file, 3);
    EXPECT_FALSE(none.find || none.replace || none.regular || none.caseSensitive || none.multiLine);
}

// Flags are whole numbers with an optional sign and surrounding spaces, and any nonzero value
// means on. An empty value, a decimal, a lone sign or a full-width digit leaves the flag unset.
TEST(PlanSettings, FlagValuesThatAreWholeNumbers) {
    struct Case {
        const char* value;
        std::optional<bool> on;
    };
    const Case cases[] = {{"0", false},        {"1", true},           {"00", false},
                          {"+2", true},        {" 0 ", false},        {"-3", true},
                          {"", std::nullopt},  {"1.0", std::nullopt}, {"-", std::nullopt},
                          {"１", std::nullopt}};
    for (const Case& c : cases) {
        const auto file = std::vector<std::u32string>{U"Case001=" + utf8ToU32(c.value)};
        EXPECT_EQ(planSettings(file, 1).caseSensitive, c.on) << c.value;
    }
}

// A lone CR, a CRLF, a lone LF and a missing final break each end one line, and a CRLF gives no
// extra empty line.
TEST_F(PlanFileTest, ReadsLineEndsOfEveryKind) {
    const std::string path =
        dir.write("p.ini", "Caption001=a\rFind001=b\r\nCaption002=c\nFind002=d");
    EXPECT_EQ(utf8(readPlanFile(path).lines),
              (std::vector<std::string>{"Caption001=a", "Find001=b", "Caption002=c", "Find002=d"}));
}

// Both plans named "同" are listed, and both carry the first one's settings. Index 3 sets Regular
// to 0, and its Case, having no line, comes out false. A missing file throws Error instead of
// giving an empty list.
TEST_F(PlanFileTest, ListedPlansCarryWhatLoadingSets) {
    const std::string content =
        "Caption001=同\r\nFind001=a\r\nCaption002=同\r\nFind002=b\r\nCaption003=三\r\n"
        "Find003=c\r\nRegular003=0\r\n";
    const std::string path = dir.write("p.ini", content);
    const auto plans = readListedPlans(path);
    ASSERT_EQ(plans.size(), 3U);
    EXPECT_EQ(plans[1].settings.find, U"a");  // the drop-down finds the first "同"
    EXPECT_EQ(plans[2].caption, U"三");
    EXPECT_EQ(plans[2].settings.regular, false);
    EXPECT_FALSE(plans[2].settings.caseSensitive);
    EXPECT_EQ(readBytes(path), content);  // read only
    EXPECT_THROW(readListedPlans(dir.file("missing.ini")), Error);
}

// A byte-order mark gives Utf8Sig. Otherwise, non-ASCII text that decodes as UTF-8 counts as Utf8
// even if it would also decode as GBK, while pure ASCII and invalid UTF-8 count as GBK. In GBK
// decoding the stray byte is dropped, joining the text on either side.
TEST_F(PlanFileTest, DecodesUtf8WhenThatIsWhatTheEditorSaved) {
    struct Case {
        const char* name;
        std::string bytes;
        PlanEncoding encoding;
        std::string caption;
    };
    const Case cases[] = {
        {"code page 936", "Caption001=" + kGbkShanChuKongHang + "\r\n", PlanEncoding::Gbk,
         "删除空行"},
        {"UTF-8 that is also valid code page 936", "Caption001=删除多余空格\r\n",
         PlanEncoding::Utf8, "删除多余空格"},
        {"UTF-8", "Caption001=删除空行\r\n", PlanEncoding::Utf8, "删除空行"},
        {"UTF-8 with a mark",
         "\xEF\xBB\xBF"
         "Caption001=删除\r\n",
         PlanEncoding::Utf8Sig, "删除"},
        {"ASCII", "Caption001=abc\r\n", PlanEncoding::Gbk, "abc"},
        {"code page 936 with a stray byte",
         "Caption001=" + kGbkShanChuKongHang + "\xFF" + kGbkShanChuKongHang + "\r\n",
         PlanEncoding::Gbk, "删除空行删除空行"},
    };
    for (const Case& c : cases) {
        const PlanFile file = readPlanFile(dir.write("p.ini", c.bytes));
        EXPECT_EQ(file.encoding, c.encoding) << c.name;
        EXPECT_EQ(utf8(listedCaptions(file.lines)), std::vector<std::string>{c.caption}) << c.name;
    }
}

// The default file ends at index 2, so the new plan gets 3. The block is an empty CRLF line
// followed by Caption, Find, Replace, Escape, Regular, Case and MulLine lines. Typed line breaks
// are stored as \n and \r escapes, hence Escape003=1. An equals sign in the name is kept, because
// the caption is read after the first one.
TEST_F(PlanFileTest, SaveAppendsTheExactLinesAfterTheDefaultContent) {
    const std::string path = dir.file("ReplacePlan.ini");
    ASSERT_TRUE(ensurePlanFile(path));
    const std::string before = readBytes(path);
    NewPlan p = plan("ab=c", "a\nb", "x\r\ny");
    p.regular = false;
    p.caseSensitive = true;
    p.multiLine = false;
    const SaveResult result = savePlan(path, p);
    EXPECT_EQ(result.status, SaveStatus::Saved);
    EXPECT_EQ(result.index, 3);
    EXPECT_EQ(result.notice,
              (Notice{NoticeKind::Information, "保入预设方案",
                      "“ab=c”预设方案保存成功！\n注意：存入的预设方案需要重启程序才可用！"}));
    EXPECT_EQ(readBytes(path), before +
                                   "\r\nCaption003=ab=c\r\nFind003=a\\nb\r\nReplace003=x\\r\\ny\r\n"
                                   "Escape003=1\r\nRegular003=0\r\nCase003=1\r\nMulLine003=0\r\n");
    // Loading it back gives the two fields exactly as they were typed.
    const PlanFile file = readPlanFile(path);
    ASSERT_EQ(listedCaptions(file.lines).size(), 3U);
    EXPECT_EQ(planSettings(file.lines, 3).find, U"a\nb");
    EXPECT_EQ(planSettings(file.lines, 3).replace, U"x\r\ny");
}

// Whatever the fields hold comes back from the file as it was typed.
TEST_F(PlanFileTest, SavedTextsLoadBackExactly) {
    struct Case {
        const char* name;
        std::u32string find;
        std::u32string replace;
        const char* findLine;  // as the file holds it
        bool marked;
    };
    const Case cases[] = {
        {"a plain expression needs no mark", U"^\\s*第\\d+章", U"", "Find003=^\\s*第\\d+章", false},
        {"line breaks", U"a\nb\n", U"\n", "Find003=a\\nb\\n", true},
        {"a typed backslash and n stays two characters", U"a\\nb", U"\\n\\1", "Find003=a\\\\nb",
         true},
        {"a backslash before a line break", U"a\\\nb", U"", "Find003=a\\\\\\nb", true},
        {"backslashes in a row", U"\\\\d\\\\", U"x", "Find003=\\\\\\d\\\\\\", true},
        {"a backslash at the end", U"ab\\", U"\\", "Find003=ab\\", false},
        {"carriage returns alone and before a line feed", U"a\rb\r\nc", U"\r",
         "Find003=a\\rb\\r\\nc", true},
        {"backslash and r typed", U"\\r", U"", "Find003=\\\\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("ReplacePlan.ini");
        ASSERT_TRUE(ensurePlanFile(path));
        NewPlan p{.name = U"新", .find = c.find, .replace = c.replace};
        ASSERT_EQ(savePlan(path, p).status, SaveStatus::Saved);
        const PlanFile file = readPlanFile(path);
        EXPECT_EQ(std::count(file.lines.begin(), file.lines.end(), utf8ToU32(c.findLine)), 1);
        EXPECT_EQ(std::count(file.lines.begin(), file.lines.end(), U"Escape003=1"),
                  c.marked ? 1 : 0);
        const PlanSettings loaded = planSettings(file.lines, 3);
        EXPECT_EQ(loaded.find, c.find);
        EXPECT_EQ(loaded.replace, c.replace);
        // Removing the file makes the next row start from the default content again, so its plan
        // is also index 3.
        std::filesystem::remove(path);
    }
}

// Every text over the characters that take part in the escapes.
TEST_F(PlanFileTest, SavedTextsLoadBackExactlyWhateverTheirMix) {
    // The alphabet holds each character the escaping reacts to, plus one ordinary and one
    // non-ASCII character. The generator starts from a fixed state, so the same 300 texts, of
    // lengths 1 to 9, come up on every run.
    const std::u32string alphabet = U"\\nr\n\ra中";
    std::uint32_t state = 12345;
    const std::string path = dir.file("ReplacePlan.ini");
    for (int round = 0; round < 300; ++round) {
        std::u32string find;
        const std::size_t length = 1 + round % 9;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            find += alphabet[(state >> 16) % alphabet.size()];
        }
        // Plans accumulate in one file created by the first save, so round r's plan has index r +
        // 1.
        NewPlan p{.name = utf8ToU32("p" + std::to_string(round)), .find = find, .replace = find};
        ASSERT_EQ(savePlan(path, p).status, SaveStatus::Saved);
        const PlanSettings loaded = planSettings(readPlanFile(path).lines, round + 1);
        ASSERT_EQ(loaded.find, find) << round;
        ASSERT_EQ(loaded.replace, find) << round;
    }
}

// A plan written before the mark existed loads as it always did.
TEST(PlanSettings, APlanWithoutTheMarkKeepsItsBackslashes) {
    // Plan 1 has no Escape line, so its backslash sequences load verbatim. Plan 2 is marked and
    // decodes \n, \r and \\. Escape003=0 loads like an unmarked plan.
    const auto file = lines({"Caption001=old", "Find001=(\\n\\s*)+\\\\", "Replace001=\\n\\r",
                             "Caption002=marked", "Find002=(\\n\\s*)+\\\\", "Replace002=\\n\\r",
                             "Escape002=1", "Caption003=unmarked", "Find003=a\\nb", "Escape003=0"});
    EXPECT_EQ(planSettings(file, 1).find, U"(\\n\\s*)+\\\\");
    EXPECT_EQ(planSettings(file, 1).replace, U"\\n\\r");
    EXPECT_EQ(planSettings(file, 2).find, U"(\n\\s*)+\\");
    EXPECT_EQ(planSettings(file, 2).replace, U"\n\r");
    EXPECT_EQ(planSettings(file, 3).find, U"a\\nb");
}

// The new index is one more than the index on the last Caption line, not the largest. Space-led
// lines and the two-digit "Caption08" are skipped, and four-digit indices are recognised.
TEST_F(PlanFileTest, NewIndexFollowsTheLastCaptionLine) {
    struct Case {
        const char* name;
        std::string content;
        long long index;
    };
    const Case cases[] = {
        {"last, not largest", "Caption005=a\r\nCaption002=b\r\n", 3},
        {"no caption line", "# nothing\r\n", 1},
        {"empty file", "", 1},
        {"lines passed over", "Caption002=a\r\n Caption007=b\r\nCaption08=c\r\n", 3},
        {"past 999", "Caption999=a\r\n", 1000},
        {"four digits are seen", "Caption999=a\r\nCaption1000=b\r\n", 1001},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("p.ini", c.content);
        const SaveResult result = savePlan(path, plan("新", "x"));
        EXPECT_EQ(result.status, SaveStatus::Saved) << c.name;
        EXPECT_EQ(result.index, c.index) << c.name;
        const std::string key = "Caption" + u32ToUtf8(planIndexText(c.index)) + "=";
        EXPECT_NE(readBytes(path).find(key), std::string::npos) << c.name;
    }
}

// Each refusal returns its own status and notice and leaves the bytes untouched. The duplicate
// check sees Caption1000 even though the consecutive listing never reaches that line.
TEST_F(PlanFileTest, RefusalsLeaveTheFileAsItWas) {
    struct Case {
        const char* name;
        NewPlan plan;
        SaveStatus status;
        Notice notice;
    };
    const std::string content = "Caption001=甲\r\nCaption1000=乙\r\n";
    const Case cases[] = {
        {"empty find",
         plan("新", ""),
         SaveStatus::EmptyFind,
         {NoticeKind::Information, "查找替换", "请输入查找内容！"}},
        {"duplicate",
         plan("甲", "x"),
         SaveStatus::DuplicateName,
         {NoticeKind::Error, "存入预设替换方案", "方案名称“甲”已存在，请换一下试试！"}},
        {"duplicate past 999",
         plan("乙", "x"),
         SaveStatus::DuplicateName,
         {NoticeKind::Error, "存入预设替换方案", "方案名称“乙”已存在，请换一下试试！"}},
        {"line break in the name",
         plan("a\nb", "x"),
         SaveStatus::BadName,
         {NoticeKind::Error, "存入预设替换方案", "方案名称不能含有换行，方案未保存！"}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("p.ini", content);
        const SaveResult result = savePlan(path, c.plan);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.notice, c.notice) << c.name;
        EXPECT_EQ(readBytes(path), content) << c.name;
    }
}

// A GBK file cannot hold € or an emoji, so the save is refused before writing, whether the
// character is in the find text or the name. The notice names the character, its code point, the
// path and the encoding.
TEST_F(PlanFileTest, TextTheFileCannotHoldIsRefusedBeforeWriting) {
    const std::string content = "Caption001=" + kGbkShanChuKongHang + "\r\n";
    const std::string path = dir.write("p.ini", content);
    const SaveResult result = savePlan(path, plan("名", "€"));
    EXPECT_EQ(result.status, SaveStatus::Unencodable);
    EXPECT_EQ(result.notice.text,
              "字符“€”（U+20AC）无法以方案文件“" + path + "”的编码（GBK）存入，方案未保存！");
    EXPECT_EQ(readBytes(path), content);
    EXPECT_EQ(savePlan(path, plan("😀", "x")).status, SaveStatus::Unencodable);
    EXPECT_EQ(readBytes(path), content);
}

// A file detected as UTF-8 gets the block in UTF-8, so characters GBK lacks can be saved. The mark
// and the file's own LF ending stay, and the block still starts with CRLF.
TEST_F(PlanFileTest, AUtf8FileIsAppendedInUtf8) {
    const std::string path = dir.write("p.ini",
                                       "\xEF\xBB\xBF"
                                       "Caption001=删除空行\n");
    EXPECT_EQ(savePlan(path, plan("€😀", "宋江")).status, SaveStatus::Saved);
    EXPECT_EQ(readBytes(path),
              "\xEF\xBB\xBF"
              "Caption001=删除空行\n\r\nCaption002=€😀\r\n"
              "Find002=宋江\r\nReplace002=\r\nRegular002=1\r\nCase002=0\r\n"
              "MulLine002=1\r\n");
}

TEST_F(PlanFileTest, AFailedWriteLeavesTheFileAsItWas) {
    const std::string content = "Caption001=a\r\n";
    // Each injected point fails one step of the staged write. Every one must end in WriteFailed
    // with an Error notice, the original bytes, and no leftover file beside p.ini.
    for (const WriteFailurePoint point : {WriteFailurePoint::Create, WriteFailurePoint::HalfWritten,
                                          WriteFailurePoint::Flush, WriteFailurePoint::Rename}) {
        const std::string path = dir.write("p.ini", content);
        setWriteFailurePointForTesting(point);
        const SaveResult result = savePlan(path, plan("b", "x"));
        // Reset at once, so the next point starts clean even if an expectation below fails.
        setWriteFailurePointForTesting(WriteFailurePoint::None);
        EXPECT_EQ(result.status, SaveStatus::WriteFailed);
        EXPECT_EQ(result.notice.kind, NoticeKind::Error);
        EXPECT_EQ(readBytes(path), content);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"p.ini"});
    }
    const std::string under = dir.file("p.ini") + "/ReplacePlan.ini";
    EXPECT_EQ(savePlan(under, plan("b", "x")).status, SaveStatus::WriteFailed);
}

// With no file, savePlan writes only the new block, leading CRLF included, at index 1 and in GBK.
// A folder at the path fails at reading, before any write.
TEST_F(PlanFileTest, SavingIntoAMissingFileCreatesItWithThePlanAlone) {
    const std::string path = dir.file("ReplacePlan.ini");
    EXPECT_EQ(savePlan(path, plan("甲", "a")).index, 1);
    EXPECT_EQ(readBytes(path),
              "\r\nCaption001=\xBC\xD7\r\nFind001=a\r\nReplace001=\r\n"
              "Regular001=1\r\nCase001=0\r\nMulLine001=1\r\n");
    std::filesystem::create_directory(dir.path() / "folder.ini");
    EXPECT_EQ(savePlan(dir.file("folder.ini"), plan("甲", "a")).status, SaveStatus::ReadFailed);
}

}  // namespace
}  // namespace quillmark
