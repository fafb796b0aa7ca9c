#include <gtest/gtest.h>

#include "rename/rename_rules.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using List = std::vector<std::string>;

// The new base names of a preview that produced rows.
std::vector<std::string> newBases(const RenamePreview& preview) {
    EXPECT_TRUE(preview.rows) << (preview.notice ? preview.notice->text : "no rows");
    std::vector<std::string> out;
    if (preview.rows) {
        for (const RenameRow& row : *preview.rows) {
            out.push_back(row.newBase);
        }
    }
    return out;
}

const Notice kNoFiles{NoticeKind::Information, "文件更名", "请加入要更名的文件！"};
const Notice kForbidden{NoticeKind::Warning, "文件名不正确", "文件名中不得存在“<>/\\|:\"*?”字符"};

TEST(RenameNameParts, SlicePositionClampsLikePython) {
    struct Case {
        long long k;
        std::size_t expected;
    };
    for (const Case c : {Case{0, 0}, {3, 3}, {6, 6}, {7, 6}, {-1, 5}, {-6, 0}, {-7, 0}}) {
        EXPECT_EQ(slicePosition(c.k, 6), c.expected) << c.k;
    }
}

TEST(RenameNameParts, InsertPositions) {
    struct Case {
        long long position;
        bool fromEnd;
        std::u32string expected;
    };
    const Case cases[] = {
        {1, false, U"aXbcdef"},   {0, false, U"Xabcdef"}, {6, false, U"abcdefX"},
        {100, false, U"abcdefX"}, {1, true, U"abcdXef"},  {5, true, U"Xabcdef"},
        {6, true, U"abcdeXf"},    {7, true, U"abcdXef"},  {11, true, U"Xabcdef"},
        {12, true, U"Xabcdef"},   {0, true, U"abcdeXf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insertIntoName(U"abcdef", U"X", c.position, c.fromEnd), c.expected)
            << c.position << (c.fromEnd ? " from the end" : " from the front");
    }
}

TEST(RenameNameParts, DeleteRanges) {
    struct Case {
        long long start, count;
        std::u32string expected;
    };
    const Case cases[] = {
        {3, 2, U"abcf"},   {0, 1, U"bcdef"},  {6, 3, U"abcdef"},
        {9, 1, U"abcdef"}, {4, 255, U"abcd"}, {-2, 1, U"abcdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deleteFromName(U"abcdef", c.start, c.count), c.expected)
            << c.start << "," << c.count;
    }
    EXPECT_EQ(deleteFromName(U"𠀀第一章", 1, 1), U"𠀀一章");
}

TEST(RenameNameParts, ForbiddenCharacters) {
    for (const char32_t c : std::u32string_view(U"<>/\\|:*?\"")) {
        EXPECT_TRUE(hasForbiddenNameCharacter(std::u32string(1, c), false));
    }
    EXPECT_FALSE(hasForbiddenNameCharacter(U"a.b 第（1）", false));
    EXPECT_TRUE(hasForbiddenNameCharacter(U"a.b", true));
    EXPECT_TRUE(hasForbiddenNameCharacter(std::u32string(1, U'\0'), false));
    EXPECT_TRUE(hasForbiddenNameCharacter(U"a\tb", false));
    EXPECT_TRUE(hasForbiddenNameCharacter(U"a\nb", false));
}

TEST(RenamePreviews, ControlCharactersFromTemplatesAreRefused) {
    // "\01" and "\n" in a replacement template make a control character and
    // a line feed, which no name may hold.
    for (const char* replacement : {"\\01", "\\n", "\\t"}) {
        EXPECT_EQ(previewRenameFindReplace({"/d/abc.txt"}, {"b", replacement, true}).notice,
                  kForbidden)
            << replacement;
    }
    EXPECT_EQ(previewRenamePrefixSuffix({"/d/a.txt"}, "\x01", "").notice, kForbidden);
}

TEST(RenamePreviews, HugeTypedNumbersStayWithinTheName) {
    EXPECT_EQ(newBases(previewRenameDelete({"/d/big.txt"}, {9223372036854775807LL, 5})),
              List{"big"});
    EXPECT_EQ(newBases(previewRenameDelete({"/d/big.txt"}, {-9223372036854775807LL - 1, 1})),
              List{"big"});
    EXPECT_EQ(
        newBases(previewRenameInsert({"/d/big.txt"}, {"X", -9223372036854775807LL - 1, true})),
        List{"bigX"});
}

// Every number long long holds is used as it is: sums are made before any
// cut, and an index goes on past the end of long long.
TEST(RenamePreviews, TypedNumbersAreUsedExactly) {
    constexpr long long kMax = 9223372036854775807LL;
    constexpr long long kMin = -kMax - 1;
    struct DeleteCase {
        long long start, count;
        const char* expected;
    };
    const DeleteCase deletions[] = {
        {-2000000000000000LL, 2000000000000003LL, "def"},
        {-2000000000000000LL, 2000000000000000LL, "abcdef"},
        {kMin, kMax, "f"},
        {kMin, kMin, "abcdef"},
        {-3, kMax, "abc"},
        {kMax, kMax, "abcdef"},
        {2, kMin, "ababcdef"},  // the second piece starts at 0 again
        {1000000000000001LL, -1000000000000000LL, "abcdefbcdef"},
    };
    for (const DeleteCase& c : deletions) {
        EXPECT_EQ(newBases(previewRenameDelete({"/d/abcdef.txt"}, {c.start, c.count})),
                  List{c.expected})
            << c.start << ", " << c.count;
    }
    struct InsertCase {
        long long position;
        bool fromEnd;
        const char* expected;
    };
    const InsertCase insertions[] = {
        {kMin, true, "abcdefX"},
        {kMax, true, "Xabcdef"},
        {kMin, false, "Xabcdef"},
        {kMax, false, "abcdefX"},
        {-1, true, "abcdefX"},
        {-2, false, "abcdXef"},
        {1000000000000001LL, false, "abcdefX"},
    };
    for (const InsertCase& c : insertions) {
        EXPECT_EQ(newBases(previewRenameInsert({"/d/abcdef.txt"}, {"X", c.position, c.fromEnd})),
                  List{c.expected})
            << c.position << (c.fromEnd ? " from the end" : "");
    }
    struct IndexCase {
        long long start, digits;
        List expected;
    };
    const IndexCase indexes[] = {
        {2000000000000000000LL, 1, {"2000000000000000000", "2000000000000000001"}},
        {kMax, 1, {"9223372036854775807", "9223372036854775808"}},
        {kMin, 1, {"-9223372036854775808", "-9223372036854775807"}},
        {-1, 3, {"-01", "000"}},
        {1, kMin, {"1", "2"}},
        {1, 20, {"00000000000000000001", "00000000000000000002"}},
    };
    for (const IndexCase& c : indexes) {
        EXPECT_EQ(newBases(previewRenameIndex({"/d/a.txt", "/d/b.txt"}, {"#", c.start, c.digits})),
                  c.expected)
            << c.start << ", " << c.digits;
    }
}

TEST(RenamePreviews, IndexWiderThanAnyNameIsRefused) {
    const auto names = newBases(previewRenameIndex({"/d/a.txt"}, {"#", 7, 255}));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], std::string(254, '0') + "7");
    for (const long long digits : {256LL, 300LL, 9223372036854775807LL}) {
        const RenamePreview p = previewRenameIndex({"/d/a.txt"}, {"#", 7, digits});
        EXPECT_EQ(p.notice, (Notice{NoticeKind::Information, "文件更名",
                                    "序号位数“" + std::to_string(digits) +
                                        "”超出了可以处理的范围（最多255位）！"}));
        EXPECT_FALSE(p.rows);
        EXPECT_FALSE(p.openPane);
    }
}

TEST(RenamePreviews, EveryRuleRefusesAnEmptyList) {
    const List empty;
    const RenamePreview previews[] = {
        previewRenameRule(empty, "文件名转换成大写"),
        previewRenameFindReplace(empty, {"a", "b", false}),
        previewRenameIndex(empty, {"#", 1, 1}),
        previewRenamePrefixSuffix(empty, "a", ""),
        previewRenameInsert(empty, {"a", 1, false}),
        previewRenameDelete(empty, {0, 1}),
        previewRenameExtension(empty, {"*", "txt"}),
    };
    for (const RenamePreview& p : previews) {
        EXPECT_EQ(p.notice, kNoFiles);
        EXPECT_FALSE(p.rows);
        EXPECT_FALSE(p.openPane);
        EXPECT_FALSE(p.emptyTable);
    }
}

TEST(RenamePreviews, RowsSplitFolderNameAndExtension) {
    const RenamePreview p =
        previewRenameRule({"/books/a.b.txt", "/books/README"}, "文件名转换成大写");
    ASSERT_TRUE(p.rows);
    EXPECT_EQ((*p.rows)[0], (RenameRow{"/books", "a.b.txt", "A.B", "txt", ""}));
    EXPECT_EQ((*p.rows)[1], (RenameRow{"/books", "README", "README", "", ""}));
    EXPECT_TRUE(p.openPane);
    EXPECT_EQ(p.caption, "文件更名：套用规则——文件名转换成大写");
}

TEST(RenamePreviews, RuleDropDownEntries) {
    struct Case {
        std::string rule;
        std::string base;
        std::string expected;
    };
    const Case cases[] = {
        {"文件名转换成大写", "straße", "STRASSE"},
        {"文件名转换成小写", "ABC第", "abc第"},
        {"文件名各单词首字母大写", "it's a test", "It'S A Test"},
        {"文件名半角转全角", "a 1", "ａ　１"},
        {"文件名全角转半角", "ａ　１", "a 1"},
        {"文件名繁体转简体", "著名畫", "著名画"},
        {"文件名简体转繁体", "头发", "頭髮"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newBases(previewRenameRule({"/d/" + c.base + ".txt"}, c.rule)), List{c.expected})
            << c.rule;
    }
}

TEST(RenamePreviews, TypedRuleTextMakesNoNamesButOpensThePane) {
    const RenamePreview p = previewRenameRule({"/d/a.txt"}, "我的规则");
    EXPECT_EQ(p.notice, kNoFiles);
    EXPECT_FALSE(p.rows);
    EXPECT_TRUE(p.openPane);
    EXPECT_EQ(p.caption, "文件更名：套用规则——我的规则");
}

TEST(RenamePreviews, FindAndReplace) {
    const List list{"/d/第1章 第2章.txt", "/d/abc.txt"};
    EXPECT_EQ(newBases(previewRenameFindReplace(list, {"第", "Ch", false})),
              (List{"Ch1章 Ch2章", "abc"}));
    EXPECT_EQ(newBases(previewRenameFindReplace(list, {"第(\\d)章", "[\\1]", true})),
              (List{"[1] [2]", "abc"}));
    // Both modes are case-sensitive.
    EXPECT_EQ(newBases(previewRenameFindReplace(list, {"ABC", "x", true})),
              (List{"第1章 第2章", "abc"}));
    // Regular-expression characters are plain in literal mode.
    EXPECT_EQ(newBases(previewRenameFindReplace({"/d/a(1).txt"}, {"(1)", "[1]", false})),
              List{"a[1]"});
    const RenamePreview p = previewRenameFindReplace(list, {"第", "Ch", false});
    EXPECT_EQ(p.caption, "文件更名：查找【第】替换【Ch】");
}

TEST(RenamePreviews, FindAndReplaceRefusals) {
    const List list{"/d/report1-2.txt", "/d/x.txt"};
    EXPECT_EQ(previewRenameFindReplace(list, {"", "x", false}).notice,
              (Notice{NoticeKind::Information, "文件更名", "请输入要查找的内容！"}));
    // "report1.2" keeps its dot in the new name.
    const RenamePreview dotted =
        previewRenameFindReplace({"/d/report1.2.txt"}, {"report", "r", false});
    EXPECT_EQ(dotted.notice, kForbidden);
    EXPECT_FALSE(dotted.rows);
    // The first bad name ends the whole preview.
    const RenamePreview bad = previewRenameFindReplace(list, {"-", "/", false});
    EXPECT_EQ(bad.notice, kForbidden);
    EXPECT_FALSE(bad.rows);
    EXPECT_FALSE(bad.openPane);

    const RenamePreview rejected = previewRenameFindReplace(list, {"(x", "y", true});
    ASSERT_TRUE(rejected.notice);
    EXPECT_EQ(rejected.notice->title, "文件更名");
    EXPECT_NE(rejected.notice->text.find("正则表达式“(x”有误"), std::string::npos);
    const RenamePreview missingGroup = previewRenameFindReplace(list, {"x", "\\1", true});
    ASSERT_TRUE(missingGroup.notice);
    EXPECT_NE(missingGroup.notice->text.find("替换内容“\\1”有误"), std::string::npos);
    EXPECT_FALSE(missingGroup.rows);
}

TEST(RenamePreviews, IndexWidthComesFromTheFileCount) {
    List list;
    for (int i = 0; i < 120; ++i) {
        list.push_back("/d/f" + std::to_string(i) + ".txt");
    }
    const auto names = newBases(previewRenameIndex(list, {"第 # 章", 1, 2}));
    ASSERT_EQ(names.size(), 120u);
    EXPECT_EQ(names.front(), "第 001 章");
    EXPECT_EQ(names.back(), "第 120 章");
    EXPECT_EQ(newBases(previewRenameIndex({"/d/a.txt", "/d/b.txt"}, {"[!SELF] #", 9, 3})),
              (List{"a 009", "b 010"}));
    const RenamePreview p = previewRenameIndex({"/d/a.txt"}, {"# [!SELF]", 5, 1});
    EXPECT_EQ(p.caption, "文件更名：插入序号——从5开始生成序号");
    EXPECT_EQ(previewRenameIndex({"/d/a.txt"}, {"#:[!SELF]", 1, 1}).notice, kForbidden);
}

TEST(RenamePreviews, PrefixAndSuffix) {
    EXPECT_EQ(newBases(previewRenamePrefixSuffix({"/d/a.txt"}, "【", "】")), List{"【a】"});
    EXPECT_EQ(previewRenamePrefixSuffix({"/d/a.txt"}, "", "").notice,
              (Notice{NoticeKind::Information, "文件更名", "请输入需要插入的文件名前缀或后缀！"}));
    EXPECT_EQ(previewRenamePrefixSuffix({"/d/a.txt"}, "", "a?").notice, kForbidden);
    EXPECT_EQ(previewRenamePrefixSuffix({"/d/a.txt"}, "x", "").caption,
              "文件更名：插入前缀【x】，后缀【】");
}

TEST(RenamePreviews, InsertAndDelete) {
    EXPECT_EQ(newBases(previewRenameInsert({"/d/abcdef.txt"}, {"X", 1, true})), List{"abcdXef"});
    EXPECT_EQ(previewRenameInsert({"/d/a.txt"}, {"", 1, false}).notice,
              (Notice{NoticeKind::Information, "文件更名", "请输入要插入的文本！"}));
    EXPECT_EQ(previewRenameInsert({"/d/a.txt"}, {"|", 1, false}).notice, kForbidden);
    EXPECT_EQ(previewRenameInsert({"/d/a.txt"}, {"X", 1, false}).caption, "文件更名：插入字符——X");
    EXPECT_EQ(newBases(previewRenameDelete({"/d/abcdef.txt"}, {3, 2})), List{"abcf"});
    EXPECT_EQ(previewRenameDelete({"/d/a.txt"}, {3, 2}).caption,
              "文件更名：删除字符——从3开始删除2个字符");
}

std::vector<std::string> extensions(const RenamePreview& preview) {
    std::vector<std::string> out;
    for (const RenameRow& row : preview.rows.value()) {
        out.push_back(row.extension);
    }
    return out;
}

TEST(RenamePreviews, ExtensionRule) {
    const List list{"/d/a.txt", "/d/b.htm", "/d/c.HTML", "/d/d", "/d/e.txt2"};
    struct Case {
        const char* name;
        RenameExtension settings;
        List expected;
        std::string caption;
    };
    const Case cases[] = {
        {"all to txt",
         {"*,所有文件", "txt,文本文件"},
         {"txt", "txt", "txt", "txt", "txt"},
         "文件更名：扩展名修改——【.*】改为【txt】"},
        {"empty target removes",
         {"*,所有文件", ""},
         {"", "", "", "", ""},
         "文件更名：扩展名修改——【.*】改为【】"},
        {"htm* ignoring case",
         {"htm*,网页文件", "txt"},
         {"txt", "txt", "txt", "", "txt2"},
         "文件更名：扩展名修改——【htm.*】改为【txt】"},
        {"anchored at the start only",
         {"txt", "md"},
         {"md", "htm", "HTML", "", "md"},
         "文件更名：扩展名修改——【txt】改为【md】"},
        {"leading comma matches all",
         {",x", "md"},
         {"md", "md", "md", "md", "md"},
         "文件更名：扩展名修改——【】改为【md】"},
        {"question mark is one character",
         {"t?t", "md"},
         {"md", "htm", "HTML", "", "md"},
         "文件更名：扩展名修改——【t.{1}t】改为【md】"},
    };
    for (const Case& c : cases) {
        const RenamePreview p = previewRenameExtension(list, c.settings);
        EXPECT_TRUE(p.emptyTable) << c.name;
        EXPECT_FALSE(p.notice) << c.name;
        EXPECT_EQ(extensions(p), c.expected) << c.name;
        EXPECT_EQ((*p.rows)[0].newBase, "a") << c.name;
        EXPECT_EQ(p.caption, c.caption) << c.name;
    }
}

TEST(RenamePreviews, ExtensionRuleRefusalsLeaveTheTableEmpty) {
    const List list{"/d/a.txt"};
    const RenamePreview noFilter = previewRenameExtension(list, {"", "txt"});
    EXPECT_TRUE(noFilter.emptyTable);
    EXPECT_EQ(noFilter.notice, (Notice{NoticeKind::Information, "文件更名", "请选择过滤条件！"}));
    EXPECT_FALSE(noFilter.openPane);
    EXPECT_EQ(previewRenameExtension(list, {"*", "t.xt"}).notice, kForbidden);
    const RenamePreview badFilter = previewRenameExtension(list, {"htm*[,网页", "md"});
    EXPECT_TRUE(badFilter.emptyTable);
    ASSERT_TRUE(badFilter.notice);
    EXPECT_EQ(badFilter.notice->kind, NoticeKind::Warning);
    // The message quotes the filter as the user typed it.
    EXPECT_EQ(badFilter.notice->text.rfind("扩展名过滤“htm*[”有误：", 0), 0u)
        << badFilter.notice->text;
    EXPECT_FALSE(badFilter.rows);
    // A sound filter that runs away on one extension is no mistyped filter.
    const std::string runaway(40, 'a');
    const RenamePreview costly =
        previewRenameExtension({"/d/x." + runaway + "b"}, {"(a+)+$", "md"});
    ASSERT_TRUE(costly.notice);
    EXPECT_EQ(costly.notice->text,
              "正则表达式“(a+)+$”用于“" + runaway + "b”时计算量过大，已停止匹配");
    EXPECT_FALSE(costly.rows);
}

}  // namespace
}  // namespace quillmark
