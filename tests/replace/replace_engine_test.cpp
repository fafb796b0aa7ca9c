/*
 * Checks the find-and-replace engine in four parts: when numbered group references in a
 * replacement are rewritten to the \g<n> form, and how that rewrite scans backslashes; the text
 * TextEdits yields for growing, shrinking and empty edits; the special conversions reached by
 * position; and testReplace, which searches files in order and reports a preview notice for the
 * first match. The ReplaceTest fixture gives each test its own TempDir. Every preview case rereads
 * its file afterwards to show that testReplace only reads.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "replace/replace_engine.h"
#include "replace/replace_pattern.h"
#include "replace/replace_run.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::TempDir;

// The rows show the rewrite applies only when the settings are regular, the find text has a
// parenthesis that is not its first character, and the replacement holds a backslash followed by a
// digit. Each row breaks one of these conditions, except the last: there an escaped backslash
// before the digit does not hide the reference.
TEST(GroupReferenceRewrite, AppliesOnlyWhenTheFirstParenthesisIsNotFirst) {
    struct Case {
        const char* name;
        std::u32string find, replacement;
        bool regular;
        bool applies;
    };
    const Case cases[] = {
        {"parenthesis later", U"a(b)", U"\\1", true, true},
        {"parenthesis first", U"(a)(b)", U"\\1", true, false},
        {"parenthesis first, another later", U"(a)b(c)", U"\\2", true, false},
        {"no parenthesis", U"ab", U"\\1", true, false},
        {"no backslash and digit", U"a(b)", U"\\g<1>", true, false},
        {"backslash before a letter only", U"a(b)", U"\\n", true, false},
        {"literal mode", U"a(b)", U"\\1", false, false},
        {"digit after an escaped backslash", U"a(b)", U"\\\\1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplaceSettings settings{
            .find = c.find, .replacement = c.replacement, .regular = c.regular};
        EXPECT_EQ(groupReferenceRewriteApplies(settings), c.applies);
    }
}

// Every backslash followed by a run of digits becomes \g<digits>, so \12 stays one reference to
// group 12. A backslash before a letter or at the end of the text is copied as is, and the
// characters around it are untouched.
TEST(GroupReferenceRewrite, TurnsEachDigitRunIntoANamedReference) {
    const std::pair<std::u32string, std::u32string> cases[] = {
        {U"\\1", U"\\g<1>"},
        {U"<\\12>", U"<\\g<12>>"},
        {U"\\0", U"\\g<0>"},
        {U"\\1\\2x", U"\\g<1>\\g<2>x"},
        // Textual: the second backslash of "\\" still starts a reference.
        {U"\\\\1", U"\\\\g<1>"},
        {U"\\n\\t", U"\\n\\t"},
        {U"a\\", U"a\\"},
        {U"第\\1章", U"第\\g<1>章"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(rewriteGroupReferences(in), out) << u32ToUtf8(in);
    }
}

// Edits are half-open ranges of UTF-32 positions in the original text, given in ascending order.
// For example, "aaaa-b" with [0,4) removed and [5,6) replaced by "BB" becomes "-BB". Rows put
// shrinking edits before growing ones and the reverse, and include empty ranges that only insert.
TEST(TextEdits, InPlaceOrIntoANewBufferGiveTheSameText) {
    struct Edit {
        std::size_t begin, end;
        std::u32string insert;
    };
    struct Case {
        const char* name;
        std::u32string text;
        std::vector<Edit> edits;
        std::u32string expected;
    };
    const Case cases[] = {
        {"none", U"abc", {}, U"abc"},
        {"same length", U"宋江和宋江", {{0, 2, U"某人"}, {3, 5, U"某人"}}, U"某人和某人"},
        {"deletions", U"a【x】b【y】c", {{1, 4, U""}, {5, 8, U""}}, U"abc"},
        {"growth", U"abc", {{1, 2, U"XYZ"}}, U"aXYZc"},
        {"a shrink first leaves room for a later growth",
         U"aaaa-b",
         {{0, 4, U""}, {5, 6, U"BB"}},
         U"-BB"},
        {"a growth first", U"ab-cccc", {{0, 1, U"AA"}, {3, 7, U""}}, U"AAb-"},
        {"empty match at the start and the end", U"ab", {{0, 0, U"<"}, {2, 2, U">"}}, U"<ab>"},
        {"whole text", U"abc", {{0, 3, U""}}, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEdits edits;
        for (const Edit& edit : c.edits) {
            edits.replace(edit.begin, edit.end).append(edit.insert);
        }
        EXPECT_EQ(edits.apply(std::u32string(c.text)), c.expected);
    }
}

// Positions 0 to 6 each map to one conversion with the listed name, while -1 and 7 give nothing.
// Uppercasing turns "ß" into "SS", so text can grow. Title-casing treats the letter after an
// apostrophe as a word start, giving "It'S".
TEST(SpecialConversion, PositionsNamesAndConversions) {
    struct Case {
        int position;
        const char* name;
        std::u32string in, out;
    };
    const Case cases[] = {
        {0, "字母转成大写", U"straße it's", U"STRASSE IT'S"},
        {1, "字母转成小写", U"ABC Ä", U"abc ä"},
        {2, "单词首字母大写", U"it's a DOG", U"It'S A Dog"},
        {3, "半角转全角", U"a 1!", U"ａ　１！"},
        {4, "全角转半角", U"ａ　１！中", U"a 1!中"},
        {5, "简体转繁体", U"汉语", U"漢語"},
        {6, "繁体转简体", U"漢語", U"汉语"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto conversion = specialConversionAt(c.position);
        ASSERT_TRUE(conversion);
        EXPECT_EQ(specialConversionName(*conversion), c.name);
        EXPECT_EQ(applySpecialConversion(*conversion, c.in), c.out);
    }
    EXPECT_FALSE(specialConversionAt(-1));
    EXPECT_FALSE(specialConversionAt(7));
}

// Builds the information notice, with its fixed title, that every expected testReplace message
// here carries.
Notice info(const std::string& text) {
    return Notice{NoticeKind::Information, "查找替换", text};
}

class ReplaceTest : public ::testing::Test {
  protected:
    // Each test gets its own folder, and rows that write "a.txt" overwrite the previous row's
    // file.
    TempDir dir;
};

// The preview shows up to five characters on each side of the first match, counting characters
// rather than bytes, once as found and once with the replacement applied. For
// "0123456789X0123456789" the match is at 10, so the window is positions 5 to 15, "56789X01234".
// Look-ahead and $ see the whole text, not the window, while a later match the window would cut
// stays unreplaced. Defaults are regular and caseless.
TEST_F(ReplaceTest, TestShowsTheContextOfTheFirstMatch) {
    struct Case {
        const char* name;
        std::string text;
        ReplaceSettings settings;
        std::string message;
    };
    const Case cases[] = {
        {"match at offset 2: the window starts at 0",
         "abXcdefghijk\n",
         {.find = U"X", .replacement = U"Y"},
         "原内容：\n【...abXcdefg...】\n替换为：\n【...abYcdefg...】"},
        {"match in the middle",
         "0123456789X0123456789\n",
         {.find = U"X", .replacement = U"Y"},
         "原内容：\n【...56789X01234...】\n替换为：\n【...56789Y01234...】"},
        {"match at the end without a final line break is shown whole",
         "0123456789XYZ",
         {.find = U"XYZ", .replacement = U"-"},
         "原内容：\n【...56789XYZ...】\n替换为：\n【...56789-...】"},
        {"Chinese text with the match at its very end",
         "甲乙丙丁戊己XYZ",
         {.find = U"XYZ", .replacement = U"-"},
         "原内容：\n【...乙丙丁戊己XYZ...】\n替换为：\n【...乙丙丁戊己-...】"},
        {"match at the end before the final line break",
         "0123456789XYZ\n",
         {.find = U"XYZ", .replacement = U"-"},
         "原内容：\n【...56789XYZ...】\n替换为：\n【...56789-...】"},
        {"a later match the window would cut is left out",
         "0123456789XabcdYYY\n",
         {.find = U"X|Y+", .replacement = U"-"},
         "原内容：\n【...56789Xabcd...】\n替换为：\n【...56789-abcd...】"},
        {"match ending 6 before the end keeps 5 after",
         "0123456789X012345",
         {.find = U"X", .replacement = U"Y"},
         "原内容：\n【...56789X01234...】\n替换为：\n【...56789Y01234...】"},
        {"match ending 5 before the end stops before the last",
         "0123456789X01234",
         {.find = U"X", .replacement = U"Y"},
         "原内容：\n【...56789X0123...】\n替换为：\n【...56789Y0123...】"},
        {"look-ahead sees the text past the window",
         "abcxy",
         {.find = U"x(?=y)", .replacement = U"Z"},
         "原内容：\n【...abcx...】\n替换为：\n【...abcZ...】"},
        {"$ is the text's end, not the window's",
         "abcXdefghij\n",
         {.find = U"X|h$", .replacement = U"-", .multiLine = false},
         "原内容：\n【...abcXdefgh...】\n替换为：\n【...abc-defgh...】"},
        {"caseless regular expression",
         "xxABCxx\n",
         {.find = U"abc", .replacement = U"\\n"},
         "原内容：\n【...xxABCxx...】\n替换为：\n【...xx\nxx...】"},
        {"literal test inserts the replacement as typed",
         "xxa.cxx\n",
         {.find = U"a.c", .replacement = U"\\n\\1", .regular = false},
         "原内容：\n【...xxa.cxx...】\n替换为：\n【...xx\\n\\1xx...】"},
        {"literal test is case-sensitive",
         "abc ABC\n",
         {.find = U"ABC", .replacement = U"-", .regular = false},
         "原内容：\n【...abc ABC...】\n替换为：\n【...abc -...】"},
        {"no rewrite in the test, yet \\0 is the whole match",
         "xabcx\n",
         {.find = U"(b)c", .replacement = U"<\\0>"},
         "原内容：\n【...xabcx...】\n替换为：\n【...xa<bc>x...】"},
        {"Chinese text counts characters",
         "第一章 开端\n正文在此处开始\n",
         {.find = U"正文", .replacement = U"本文"},
         "原内容：\n【...章 开端\n正文在此处开始...】\n替换为：\n【...章 "
         "开端\n本文在此处开始...】"},
    };
    // A match ending exactly five characters before the end shows only four after it, while one
    // ending six before shows five.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("a.txt", c.text);
        const ReplaceTestResult result = testReplace({path}, c.settings);
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.notices, std::vector<Notice>{info(c.message)});
        // The file must be byte-for-byte unchanged, since testReplace only previews.
        EXPECT_EQ(testkit::readBytes(path), c.text);
    }
}

// Files are tried in the order given and searching ends at the first one with a match, so only one
// notice comes back.
TEST_F(ReplaceTest, TestStopsAtTheFirstFileWithAMatch) {
    const std::string first = dir.write("1.txt", "nothing here\n");
    const std::string second = dir.write("2.txt", "one match\n");
    // Never read: a folder would be reported as unreadable.
    const std::string third = dir.path().string();
    const ReplaceTestResult result =
        testReplace({first, second, third}, {.find = U"match", .replacement = U"hit"});
    EXPECT_EQ(result.path, second);
    EXPECT_EQ(
        result.notices,
        std::vector<Notice>{info("原内容：\n【...one match...】\n替换为：\n【...one hit...】")});
}

// An empty match does not count as found, so "z*" and "^" on an empty file both report not found.
// The message quotes the find text as typed.
TEST_F(ReplaceTest, TestReportsNotFound) {
    struct Case {
        const char* name;
        std::string text;
        std::u32string find;
    };
    const Case cases[] = {
        {"no match", "abc\n", U"z"},
        {"an empty match at the very start", "abc\n", U"z*"},
        {"an empty file", "", U"^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("a.txt", c.text);
        const ReplaceTestResult result = testReplace({path}, {.find = c.find});
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.notices,
                  std::vector<Notice>{info("未能找到“" + u32ToUtf8(c.find) + "”内容！")});
    }
}

// A path that cannot be searched is named in a Warning notice after the preview, and the search
// goes on to the next file.
TEST_F(ReplaceTest, TestNamesFilesItCouldNotSearchAndGoesOn) {
    const std::string folder = (dir.path() / "sub").string();
    std::filesystem::create_directory(folder);
    const std::string file = dir.write("a.txt", "xyz\n");
    const ReplaceTestResult result = testReplace({folder, file}, {.find = U"y"});
    EXPECT_TRUE(result.found);
    ASSERT_EQ(result.notices.size(), 2u);
    EXPECT_EQ(result.notices[1].kind, NoticeKind::Warning);
    // Only substrings are checked, so the wording around the count and the path can vary.
    EXPECT_NE(result.notices[1].text.find("有1个文件未能查找："), std::string::npos);
    EXPECT_NE(result.notices[1].text.find(folder), std::string::npos);
}

// Missing files or an empty find text give a single information notice before any file is read. A
// find text that is not a valid regular expression gives one Error notice that quotes it.
TEST_F(ReplaceTest, TestRefusesBeforeReading) {
    const std::string path = dir.write("a.txt", "abc\n");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        ReplaceSettings settings;
        std::string text;
    };
    const Case cases[] = {
        {"no files", {}, {.find = U"a"}, "请加入要查找替换的文件！"},
        {"no find text", {path}, {.find = U""}, "请输入查找内容！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testReplace(c.files, c.settings).notices, std::vector<Notice>{info(c.text)});
    }
    const ReplaceTestResult bad = testReplace({path}, {.find = U"a(", .replacement = U""});
    ASSERT_EQ(bad.notices.size(), 1u);
    EXPECT_EQ(bad.notices[0].kind, NoticeKind::Error);
    EXPECT_NE(bad.notices[0].text.find("a("), std::string::npos);
}

}  // namespace
}  // namespace quillmark
