/*
 * Checks how chapter and volume headings are found in plain novel text and how the text is cut
 * into nested sections, and how a title and an author are read from a file's first lines. Each
 * outline test runs a HeadingFinder over the text and passes its headings to outlineOf, through
 * the outline helper. The tests then check section titles, levels, depths, bodies and positions,
 * and the preface section that is added for text before the first heading. Further tests cover
 * isHeadingLine, nestAsVolume and metadataFromText directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epub/book_outline.h"
#include "epub/novel_text.h"
#include "split/split_plan.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Builds sections the way the program does: find the headings with the given settings, then cut
// the text at them. Default settings use the built-in heading rules.
std::vector<BookSection> outline(std::u32string_view text, const HeadingSettings& settings = {}) {
    const HeadingFinder finder(settings);
    return outlineOf(text, finder.find(text), 0);
}

TEST(BookHeadings, EveryHeadingOfATenVolumeNovelNestedRight) {
    // A generated novel carries the headings it contains, with each one's title, whether it is a
    // volume, and its expected depth, so the outline can be checked entry by entry.
    const testkit::Novel novel = testkit::generateNovel(10, 30, 3);
    const std::vector<BookSection> sections = outline(novel.text);
    ASSERT_EQ(sections.size(), novel.headings.size() + 1);  // and the preface
    EXPECT_EQ(sections.front().title, U"前言");
    // The preface title is not in the text, so it is flagged as added.
    EXPECT_TRUE(sections.front().titleAdded);
    for (std::size_t i = 0; i < novel.headings.size(); ++i) {
        // Offset by one because section 0 is the preface.
        const BookSection& section = sections[i + 1];
        const testkit::GeneratedHeading& expected = novel.headings[i];
        EXPECT_EQ(section.title, expected.title) << i;
        EXPECT_EQ(section.level, expected.volume ? HeadingLevel::Volume : HeadingLevel::Chapter)
            << u32ToUtf8(expected.title);
        EXPECT_EQ(section.depth, static_cast<std::size_t>(expected.depth))
            << u32ToUtf8(expected.title);
    }
    // Sections follow one another without a gap: no text is left out.
    std::size_t at = 0;
    // Each section must start where the one before it ended, so the sum of lengths must reach
    // exactly the text's size with no overlap.
    for (const BookSection& section : sections) {
        EXPECT_EQ(section.position, at);
        at += section.length;
    }
    EXPECT_EQ(at, novel.text.size());
}

// Heading lines of many styles, and prose lines that begin like headings.
struct StyledLine {
    // A line written as it would appear in a file, paired with the level the finder must give it.
    const char32_t* line;
    HeadingLevel level;
};

// Built once on first use and shared by reference, so the test can walk it several times at no
// cost.
const std::vector<StyledLine>& oddHeadings() {
    static const std::vector<StyledLine> lines{
        {U"第一章 初见", HeadingLevel::Chapter},
        {U"第两百零三章 归来", HeadingLevel::Chapter},
        {U"第壹章 开端", HeadingLevel::Chapter},
        {U"第貳拾章 旧梦", HeadingLevel::Chapter},
        {U"第１２章 全角数字", HeadingLevel::Chapter},
        {U"第 12 章 带空格", HeadingLevel::Chapter},
        {U"【第十三章】", HeadingLevel::Chapter},
        {U"【第十四章 风云】", HeadingLevel::Chapter},
        {U"[第三十章]", HeadingLevel::Chapter},
        {U"楔子", HeadingLevel::Chapter},
        {U"序章 少年", HeadingLevel::Chapter},
        {U"引子", HeadingLevel::Chapter},
        {U"尾声", HeadingLevel::Chapter},
        {U"后记", HeadingLevel::Chapter},
        {U"番外一 旧事", HeadingLevel::Chapter},
        {U"番外篇：前尘", HeadingLevel::Chapter},
        {U"001", HeadingLevel::Chapter},
        {U"002 落花", HeadingLevel::Chapter},
        {U"1. 开始", HeadingLevel::Chapter},
        {U"一、出山", HeadingLevel::Chapter},
        {U"（二）下山", HeadingLevel::Chapter},
        {U"第三回 大闹天宫", HeadingLevel::Chapter},
        {U"第五节 小试", HeadingLevel::Chapter},
        {U"第八话 相遇", HeadingLevel::Chapter},
        {U"Chapter 7", HeadingLevel::Chapter},
        {U"第九十九章：冲突", HeadingLevel::Chapter},
        {U"第一百章终于", HeadingLevel::Chapter},
        {U"终章", HeadingLevel::Chapter},
        {U"完本感言", HeadingLevel::Chapter},
        {U"　　第一千零一章 缩进的标题", HeadingLevel::Chapter},
        {U"第一卷 风起", HeadingLevel::Volume},
        {U"卷二 云涌", HeadingLevel::Volume},
        {U"上卷", HeadingLevel::Volume},
        {U"第三部 终局", HeadingLevel::Volume},
        {U"第四篇 尾", HeadingLevel::Volume},
        {U"第伍卷", HeadingLevel::Volume},
    };
    return lines;
}

// Each line starts with a heading word or a numbering such as 第一, 一、, 2、 or 1998, but goes on as a
// sentence, so none may be taken for a heading.
const std::vector<const char32_t*>& proseLines() {
    static const std::vector<const char32_t*> lines{
        U"第一封信是寄给母亲的。",
        U"第一封信是寄给母亲的",
        U"第一章节课上，老师说：“同学们好。”",
        U"第三回合，他赢了。",
        U"第三回合",
        U"十分钟后，他回来了。",
        U"1998年，我出生在小镇。",
        U"2、然后他走了。",
        U"序幕拉开了，演员们上场。",
        U"后记里他写道：一切都好。",
        U"番外的故事讲完了。",
        U"上部电梯坏了。",
        U"卷一卷铺盖走人。",
        U"第一部手机是爸爸送的。",
        U"一个人走在路上。",
        U"第二天早上，天下起了雨。",
        U"他说：“第一章写完了。”",
        U"第三章节的内容很长，大家慢慢看吧，不要着急，故事会越来越精彩的",
        U"100块钱能买什么？",
        U"“第五章？”",
        U"第一次见面时，她笑了。",
        U"三、四个人一起走了过来。",
        U"一、二、三，大家一起跳！",
        U"第一回来到这里的时候",
        U"2020 年的冬天很冷",
        U"第十章讲的是，",
    };
    return lines;
}

TEST(BookHeadings, OddStylesFoundAndNoProseTaken) {
    // A leading prose line keeps the first heading from sitting at the very start of the text.
    std::u32string text = U"开头的一段。\n";
    for (const StyledLine& heading : oddHeadings()) {
        // Each heading gets a line of body text after it, so the headings are never adjacent.
        text += std::u32string(heading.line) + U"\n　　正文一段。\n";
    }
    for (const char32_t* prose : proseLines()) {
        text += std::u32string(prose) + U"\n";
    }
    const HeadingFinder finder({});
    const std::vector<ChapterHeading> headings = finder.find(text);
    std::size_t found = 0;
    for (const ChapterHeading& heading : headings) {
        // begin and end are offsets into text that mark the heading's line as the finder reports
        // it.
        const std::u32string line = text.substr(heading.begin, heading.end - heading.begin);
        bool isHeading = false;
        for (const StyledLine& expected : oddHeadings()) {
            std::u32string_view want(expected.line);
            // The finder reports the indented heading without its ideographic-space indent, so the
            // expected line is trimmed the same way before comparing.
            while (!want.empty() && want.front() == U'　') {
                want.remove_prefix(1);
            }
            if (line == want) {
                isHeading = true;
                EXPECT_EQ(heading.level, expected.level) << u32ToUtf8(line);
            }
        }
        // Any reported line that matches no listed heading is a false positive, so prose taken for
        // a heading fails here even if the count below passes.
        EXPECT_TRUE(isHeading) << "prose taken for a heading: " << u32ToUtf8(line);
        found += isHeading ? 1 : 0;
    }
    // Keeps the list large enough that the ratio below means something.
    EXPECT_GE(oddHeadings().size(), 25u);
    // At least 90% must be found, checked in integers: with 36 listed lines, found × 10 ≥ 324, so
    // at least 33 must be found.
    EXPECT_GE(found * 10, oddHeadings().size() * 9) << found << " of " << oddHeadings().size();
}

TEST(BookHeadings, ShortLinesOfTheirOwnOnly) {
    struct Case {
        const char32_t* line;
        bool heading;
    };
    // A heading must be short and stand on its own line. Lines ending in 。, lines that are too
    // long, lines with an open quote or a trailing comma, lines with too many clauses, a bare
    // 一、二、三 and the empty line are all refused.
    const Case cases[] = {
        {U"第一章 初见", true},
        {U"第十章 风起，云涌", true},
        {U"第一章 他走了。", false},
        {U"第一章 一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
         false},
        {U"第一章 他说：“走吧", false},
        {U"第一章 然后，", false},
        {U"一、二、三", false},
        {U"第一章 风起，云涌，雷鸣，电闪，雨落，天晴，日出", false},
        {U"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHeadingLine(c.line), c.heading) << u32ToUtf8(c.line);
    }
}

TEST(BookHeadings, TheSplitsPresetsAndTheUsersOwnExpressions) {
    // The body line that mentions 第3章 mid-sentence must not become a heading, so only five titles
    // are expected.
    const std::u32string text =
        U"Part A\n第1章 甲\n正文\nPart B\n第2章 乙\n正文里有第3章的字样\n第3章 丙\n";
    // The split's fourth preset for chapters, the user's own for volumes.
    const std::vector<BookSection> sections = outline(
        text,
        {.chapterExpression = chapterExpressionPresets()[3], .volumeExpression = "^Part [A-Z]$"});
    std::vector<std::u32string> titles;
    std::vector<std::size_t> depths;
    for (const BookSection& section : sections) {
        titles.push_back(section.title);
        depths.push_back(section.depth);
    }
    EXPECT_EQ(titles, (std::vector<std::u32string>{U"Part A", U"第1章 甲", U"Part B", U"第2章 乙",
                                                   U"第3章 丙"}));
    // Chapters sit one level under the volume that precedes them.
    EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 0, 1, 1}));
}

TEST(BookHeadings, ChaptersBeforeTheFirstVolumeStayAtTheTop) {
    // The text opens with a heading, so no preface is expected.
    const std::u32string text = U"第一章 甲\n文\n第二卷 乙\n第二章 丙\n文\n";
    const std::vector<BookSection> sections = outline(text);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].depth, 0u);
    EXPECT_EQ(sections[1].level, HeadingLevel::Volume);
    EXPECT_EQ(sections[2].depth, 1u);
    // A body starts right after the title, so it begins with the newline that ends the heading
    // line.
    EXPECT_EQ(sections[2].body, U"\n文\n");
}

TEST(BookHeadings, AVolumeLineThatNamesAChapterIsAChapter) {
    // The line matches both a volume and a chapter form. It counts as a chapter, and being first
    // in the text it leaves no preface.
    const std::vector<BookSection> sections = outline(U"第一卷 第三章 相逢\n文\n");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].level, HeadingLevel::Chapter);
}

TEST(BookHeadings, NoHeadingAndBlankFronts) {
    // No heading: the whole text is the 前言.
    std::vector<BookSection> sections = outline(U"一些文字。\n更多。\n");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, U"前言");
    EXPECT_EQ(sections[0].body, U"一些文字。\n更多。\n");
    // Only white space before the first heading: no 前言.
    sections = outline(U"\n　　\n第一章\n文\n");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, U"第一章");
    // Empty text has no sections at all, not even a preface.
    EXPECT_TRUE(outline(U"").empty());
}

TEST(BookHeadings, AMergedFileIsAVolumeUnlessItHasItsOwn) {
    const std::u32string plain = U"开篇的几句话\n第一章 甲\n文\n";
    std::vector<BookSection> sections = outline(plain);
    // The file has no volume of its own, so its preface turns into a volume with the given title,
    // and its chapter moves one level down.
    nestAsVolume(sections, U"书一", plain, 0);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].level, HeadingLevel::Volume);
    EXPECT_EQ(sections[0].title, U"书一");
    EXPECT_TRUE(sections[0].titleAdded);
    // The volume keeps the preface's text as its body.
    EXPECT_EQ(sections[0].body, U"开篇的几句话\n");  // its front is the volume's page
    EXPECT_EQ(sections[1].depth, 1u);

    const std::u32string withVolumes = U"第一卷 甲\n第一章 乙\n";
    sections = outline(withVolumes);
    // This file already has a volume, so the outline keeps that volume instead of adding one with
    // the given title.
    nestAsVolume(sections, U"书二", withVolumes, 1);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, U"第一卷 甲");
}

TEST(BookMetadata, FromTheFirstLines) {
    struct Case {
        const char32_t* text;
        const char32_t* title;
        const char32_t* author;
    };
    // Cases cover leading blank lines, traditional characters, a half-width colon, an ideographic
    // space inside the label, 《》 brackets and surrounding spaces being stripped, title and author
    // on one line, a title with no author, and no metadata.
    const Case cases[] = {
        {U"书名：三体\n作者：刘某\n正文", U"三体", U"刘某"},
        {U"\n\n  書名: 《天龍》 \n作　者：金某\n", U"天龍", U"金某"},
        {U"《红楼》作者：曹某\n", U"红楼", U"曹某"},
        {U"《红楼》\n", U"红楼", U""},
        {U"只是正文，没有书名。\n", U"", U""},
        {U"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n书名：太晚了\n", U"", U""},
    };
    for (const Case& c : cases) {
        const TextMetadata metadata = metadataFromText(c.text);
        EXPECT_EQ(metadata.title, c.title) << u32ToUtf8(c.text);
        EXPECT_EQ(metadata.author, c.author) << u32ToUtf8(c.text);
    }
}

}  // namespace
}  // namespace quillmark
