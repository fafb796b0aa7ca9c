/*
 * Checks the EPUB writer on books built from plain text, reading each archive back as a reader
 * would. The tests cover the text kept in reading order and long chapters cut to stay under
 * kMaxContentBytes. They also cover the navigation document and the NCX agreeing, the archive's
 * layout and XML declarations, and an identifier derived from the content. Escaping of hostile
 * characters, typesetting options, an empty book, the XML check and escaper, and cover detection
 * by signature bytes are tested as well. bookOf builds a Book the same way the program outlines a
 * file, and linesOf gives the expected reading text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epub/epub_reading.h"
#include "epub/epub_writer.h"
#include "epub/novel_text.h"
#include "epub/xml_text.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBook;
using testkit::ReadBook;

// The author is left empty. Sections come from the default heading rules.
Book bookOf(std::u32string_view text, std::u32string title = U"书") {
    const HeadingFinder finder({});
    return {std::move(title), U"", outlineOf(text, finder.find(text), 0)};
}

// The file's text as a reader sees it: each line without the white space
// around it, blank lines left out.
std::vector<std::string> linesOf(std::u32string_view text) {
    std::vector<std::string> lines;
    for (std::u32string_view line : paragraphsOf(text)) {
        lines.push_back(u32ToUtf8(line));
    }
    return lines;
}

TEST(EpubText, TheBooksTextInReadingOrderIsTheFilesText) {
    std::u32string text = U"书名：某书\n　　简介的一段。\n\n";
    // Appends a generated novel after a metadata preface and a blank line, so the preface's added
    // title is exercised too.
    text += testkit::generateNovel(2, 3, 2).text;
    // A heading the finder misses joins the chapter before; prose that
    // begins like one stays prose.
    text += U"※第九十九章※ 漏掉的标题\n　　它的正文。\n第一封信是寄给母亲的。\n";
    text += U"第一百章 最后\n\n　　  结尾。  \n\t\n";
    const ReadBook book = readBook(writeEpub(bookOf(text), {}));
    // Every non-blank line of the file, headings included, must come back once and in order.
    EXPECT_EQ(testkit::readingText(book), linesOf(text));
}

TEST(EpubText, ALongChapterIsCutBetweenParagraphs) {
    std::u32string text = U"第一章 长\n";
    std::u32string paragraph;
    for (int i = 0; i < 300; ++i) {
        paragraph += U"很长的段落";
    }
    // Each paragraph is 1,502 characters of 3 UTF-8 bytes each, about 4.5 KB. Two hundred of them
    // make the figure below.
    for (int i = 0; i < 200; ++i) {  // about 900 KB of UTF-8
        text += U"　　" + paragraph + U"\n";
    }
    text += U"第二章 短\n　　完。\n";
    const ReadBook book = readBook(writeEpub(bookOf(text), {}));
    EXPECT_GE(book.spine.size(), 5u);
    for (const std::string& name : book.spine) {
        // The byte limit holds for every page, including the pages of the cut chapter.
        EXPECT_LE(book.byName.at(name).size(), kMaxContentBytes) << name;
    }
    EXPECT_EQ(testkit::readingText(book), linesOf(text));
    // The contents point at the first file of each chapter.
    const std::vector<testkit::TocLine> toc = testkit::navToc(book);
    ASSERT_EQ(toc.size(), 2u);
    // The text starts with a heading, so there is no preface or cover page. The first chapter's
    // first page is the first spine entry, and the short last chapter fills the last one.
    EXPECT_EQ("OEBPS/" + toc[0].target, book.spine.front());
    EXPECT_EQ("OEBPS/" + toc[1].target, book.spine.back());
}

TEST(EpubContents, NavigationAndNcxHoldTheSameNestedEntries) {
    const testkit::Novel novel = testkit::generateNovel(3, 4, 1);
    const ReadBook book = readBook(writeEpub(bookOf(novel.text), {}));
    const std::vector<testkit::TocLine> nav = testkit::navToc(book);
    EXPECT_EQ(nav, testkit::ncxToc(book));
    // Plus one for the added preface.
    ASSERT_EQ(nav.size(), novel.headings.size() + 1);
    EXPECT_EQ(nav[0].title, "前言");
    EXPECT_EQ(nav[0].depth, 0);
    for (std::size_t i = 0; i < novel.headings.size(); ++i) {
        EXPECT_EQ(nav[i + 1].title, u32ToUtf8(novel.headings[i].title));
        EXPECT_EQ(nav[i + 1].depth, novel.headings[i].depth);
    }
}

TEST(EpubArchive, MimetypeFirstAndStoredAsciiNamesEveryXmlDeclaredAndTagged) {
    EpubOptions options;
    // Only the PNG signature is real. Detection goes by the leading bytes, so the rest may be
    // anything.
    options.cover = coverFromBytes("\x89PNG\r\n\x1a\n-rest-of-an-image");
    const ReadBook book = readBook(writeEpub(bookOf(U"第一章 甲\n文\n"), options));
    ASSERT_FALSE(book.members.empty());
    EXPECT_EQ(book.members.front().name, "mimetype");
    EXPECT_EQ(book.members.front().bytes, "application/epub+zip");
    // The mimetype member must be first and uncompressed.
    EXPECT_EQ(book.members.front().method, ZIP_CM_STORE);
    for (const testkit::ZipMember& member : book.members) {
        for (const char c : member.name) {
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << member.name;
        }
        // The html suffix matches both .xhtml and .html members.
        if (member.name.ends_with("html") || member.name.ends_with(".opf") ||
            member.name.ends_with(".ncx") || member.name.ends_with(".xml")) {
            EXPECT_TRUE(member.bytes.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>"))
                << member.name;
            EXPECT_TRUE(testkit::parseXml(member.bytes).doc) << member.name;
        }
        if (member.name.ends_with("html")) {
            EXPECT_NE(member.bytes.find("lang=\"zh-CN\" xml:lang=\"zh-CN\""), std::string::npos)
                << member.name;
        }
    }
    EXPECT_EQ(book.byName.at("OEBPS/images/cover.png").substr(0, 4), "\x89PNG");
    EXPECT_NE(book.byName.at("OEBPS/content.opf").find("properties=\"cover-image\""),
              std::string::npos);
    EXPECT_EQ(book.spine.front(), "OEBPS/text/cover.xhtml");
}

std::string identifierOf(const std::string& epub) {
    const ReadBook book = readBook(epub);
    const std::string& opf = book.byName.at("OEBPS/content.opf");
    // 27 is the length of the opening tag <dc:identifier id="bookid">, so start is the first
    // character of the value.
    const std::size_t start = opf.find("<dc:identifier id=\"bookid\">") + 27;
    return opf.substr(start, opf.find('<', start) - start);
}

TEST(EpubArchive, TheSameBookGivesTheSameBytesAndItsOwnIdentifier) {
    const std::u32string text = testkit::generateNovel(2, 2, 2).text;
    const std::string first = writeEpub(bookOf(text), {});
    EXPECT_EQ(writeEpub(bookOf(text), {}), first);
    const std::string id = identifierOf(first);
    EXPECT_TRUE(id.starts_with("urn:uuid:")) << id;
    // urn:uuid: is 9 characters and a UUID in text form is 36.
    EXPECT_EQ(id.size(), 9u + 36u);
    // Index 14 of the UUID is its version digit. 5 marks a SHA-1 name-based UUID, so the same book
    // always yields the same identifier.
    EXPECT_EQ(id[9 + 14], '5');  // a name-based UUID
    // The NCX names the same book.
    EXPECT_NE(readBook(first).byName.at("OEBPS/toc.ncx").find("content=\"" + id + "\""),
              std::string::npos);
    // Any change of content or title gives another identifier.
    std::u32string changed = text;
    changed.back() = U'。';
    // The last character is replaced and one more is appended, so the content differs while the
    // title stays the same.
    EXPECT_NE(identifierOf(writeEpub(bookOf(changed + U"多"), {})), id);
    EXPECT_NE(identifierOf(writeEpub(bookOf(text, U"另一本"), {})), id);
    // One given is used as it is, escaped.
    EpubOptions options;
    options.identifier = "isbn:978&7";
    const std::string given = writeEpub(bookOf(text), options);
    // A given identifier is used as is, only escaped for XML.
    EXPECT_EQ(identifierOf(given), "isbn:978&amp;7");
}

TEST(EpubText, HostileCharactersAreEscapedOrDropped) {
    std::u32string hostile = U"A&B<c>\"d\"'e'";
    // Control characters, NUL, DEL, U+0085, a lone surrogate and the noncharacters U+FFFE and
    // U+10FFFF are all expected to be dropped. The XML-special characters must come back intact.
    hostile += char32_t{0x01};
    hostile += char32_t{0x00};
    hostile += char32_t{0x7F};
    hostile += char32_t{0x85};
    hostile += char32_t{0xD800};
    hostile += char32_t{0xFFFE};
    hostile += char32_t{0x10FFFF};
    hostile += U"尾";
    const std::u32string text = U"第一章 " + hostile + U"\n正文 " + hostile + U"\n";
    // The title and the author carry the same characters, so the package and the contents files
    // are tested as well as the pages.
    Book book = bookOf(text, U"书&<" + hostile);
    book.author = hostile;
    const ReadBook read = readBook(writeEpub(book, {}));
    for (const testkit::ZipMember& member : read.members) {
        if (member.name.ends_with("html") || member.name.ends_with(".opf") ||
            member.name.ends_with(".ncx")) {
            EXPECT_TRUE(testkit::parseXml(member.bytes).doc) << member.name;
        }
    }
    // The dropped characters leave no trace; 尾 follows 'e' directly.
    const std::vector<std::string> expected{"第一章 A&B<c>\"d\"'e'尾", "正文 A&B<c>\"d\"'e'尾"};
    EXPECT_EQ(testkit::readingText(read), expected);
    EXPECT_EQ(testkit::navToc(read).front().title, expected.front());
}

TEST(EpubText, ChineseTypesetting) {
    // Leading ASCII and ideographic spaces and blank lines are in the input. Neither may reach the
    // output paragraphs.
    const std::u32string text = U"第一卷 上\n　　卷首。\n第一章 甲\n\n　　 一段。\n  二段。\n\n";
    const ReadBook book = readBook(writeEpub(bookOf(text), {}));
    const std::string css = book.byName.at("OEBPS/style.css");
    EXPECT_NE(css.find("text-indent:2em"), std::string::npos);
    // The volume's title alone heads its page, the chapter's under h2;
    // paragraphs lose their leading spaces, so the indent is never doubled.
    const std::string& volume = book.byName.at(book.spine[0]);
    EXPECT_NE(volume.find("<body class=\"volume\">\n<h1>第一卷 上</h1>\n<p>卷首。</p>"),
              std::string::npos);
    const std::string& chapter = book.byName.at(book.spine[1]);
    EXPECT_NE(chapter.find("<h2>第一章 甲</h2>\n<p>一段。</p>\n<p>二段。</p>\n</body>"),
              std::string::npos);

    // Vertical writing also turns pages right to left. indent = false removes the first-line
    // indent rule.
    EpubOptions options{.vertical = true, .indent = false};
    const ReadBook vertical = readBook(writeEpub(bookOf(text), options));
    const std::string verticalCss = vertical.byName.at("OEBPS/style.css");
    EXPECT_NE(verticalCss.find("writing-mode:vertical-rl"), std::string::npos);
    EXPECT_EQ(verticalCss.find("text-indent:2em"), std::string::npos);
    EXPECT_NE(vertical.byName.at("OEBPS/content.opf").find("page-progression-direction=\"rtl\""),
              std::string::npos);
}

TEST(EpubText, ABookWithoutSectionsHasATitlePage) {
    const ReadBook book = readBook(writeEpub(bookOf(U""), {}));
    ASSERT_EQ(book.spine.size(), 1u);
    // The only page holds the book title, which is added and so left out of readingText.
    EXPECT_TRUE(testkit::readingText(book).empty());  // the title is ours
    EXPECT_EQ(testkit::navToc(book),
              (std::vector<testkit::TocLine>{{0, "书", "text/x0001.xhtml"}}));
}

TEST(EpubXml, TheCheckRefusesWhatDoesNotParse) {
    EXPECT_NO_THROW(checkXml("ok.xml", "<?xml version=\"1.0\"?><a xmlns:b=\"u\"><b:c/></a>"));
    EXPECT_THROW(checkXml("bad.xml", "<a><b></a>"), MalformedXmlError);
    // The prefix b is not declared in this document.
    EXPECT_THROW(checkXml("ns.xml", "<a><b:c/></a>"), MalformedXmlError);
    // nbsp is an HTML entity that XML does not define.
    EXPECT_THROW(checkXml("entity.xml", "<a>&nbsp;</a>"), MalformedXmlError);
    try {
        checkXml("name.xhtml", "<a>");
        FAIL();
    } catch (const MalformedXmlError& error) {
        EXPECT_NE(std::string(error.what()).find("name.xhtml"), std::string::npos);
    }
    // Quotes and apostrophes are escaped as well as &, < and >. Characters not allowed in XML are
    // dropped, and U+1F600 stays as UTF-8.
    EXPECT_EQ(xmlText(U"a&<>\"'\x01\x7F\uFFFF\U0001F600"), "a&amp;&lt;&gt;&quot;&#39;😀");
}

TEST(EpubCover, OnlyJpegAndPngByTheirBytes) {
    // Only the JPEG and PNG signatures count. A GIF or empty input yields no cover.
    EXPECT_EQ(coverFromBytes("\xFF\xD8\xFF\xE0 jpeg")->mediaType, "image/jpeg");
    EXPECT_EQ(coverFromBytes("\x89PNG\r\n\x1a\n....")->extension, "png");
    EXPECT_FALSE(coverFromBytes("GIF89a...."));
    EXPECT_FALSE(coverFromBytes(""));
}

}  // namespace
}  // namespace quillmark
