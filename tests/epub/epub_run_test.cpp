/*
 * Runs the whole book-making path, makeEpubs and previewEpubs, on real files in a temporary
 * folder, then reads the written books back. The tests cover file naming, titles and authors,
 * merging files into one book, script conversion, checks that refuse a run before any file is
 * written, per-file failures, cancellation through RunSettings, and preview rows. They also check
 * that the job count does not change the bytes written. Small helpers read files and books back
 * through the epub_reading helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "epub/epub_reading.h"
#include "epub/epub_run.h"
#include "epub/epub_writer.h"
#include "support/temp_dir.h"
#include "support/write_text_file.h"
#include "text/utf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Reads the whole file as raw bytes. A missing file gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes text in GBK encoding, so the run must detect that encoding to read it.
std::string gbk(const TempDir& dir, std::string_view name, std::u32string_view text) {
    const std::string path = dir.file(name);
    testkit::writeTextFile(path, text, "GBK");
    return path;
}

testkit::ReadBook bookAt(const std::string& path) {
    return testkit::readBook(slurp(path));
}

std::string opfOf(const testkit::ReadBook& book) {
    return book.byName.at("OEBPS/content.opf");
}

TEST(EpubRun, OneBookPerFileBesideItTitledFromItsFirstLines) {
    TempDir dir;
    // GBK bytes that are no UTF-8: read by the reading rule, never as UTF-8.
    const std::string novel =
        gbk(dir, "小说.txt", U"书名：风起\n作者：某人\n第一章 初见\n　　她笑了。\n");
    const std::string plain = dir.write("plain.txt", "第一章 甲\n正文\n");
    // With no output folder, each book is written beside its source and named after the source's
    // stem.
    const EpubRun run = makeEpubs({.files = {novel, plain}});
    // notice holds the message shown to the user. It is dereferenced here, so a finished run must
    // always set one.
    ASSERT_EQ(run.status, EpubStatus::Done) << run.notice->text;
    EXPECT_EQ(run.written,
              (std::vector<std::string>{dir.file("小说.epub"), dir.file("plain.epub")}));
    EXPECT_EQ(run.notice->text, "成功生成2本电子书！");
    const testkit::ReadBook book = bookAt(dir.file("小说.epub"));
    // Metadata lines stay part of the text. The preface title is added, so readingText leaves it
    // out.
    EXPECT_EQ(testkit::readingText(book),
              (std::vector<std::string>{"书名：风起", "作者：某人", "第一章 初见", "她笑了。"}));
    EXPECT_NE(opfOf(book).find("<dc:title>风起</dc:title>"), std::string::npos);
    EXPECT_NE(opfOf(book).find("<dc:creator>某人</dc:creator>"), std::string::npos);
    // Without such lines: the file's name; the options win over both.
    EXPECT_NE(opfOf(bookAt(dir.file("plain.epub"))).find("<dc:title>plain</dc:title>"),
              std::string::npos);
    // Rewrites 小说.epub over the book from the first run. The test relies on the old file being
    // replaced.
    const EpubRun named = makeEpubs({.files = {novel}, .title = "给定", .author = "甲&乙"});
    ASSERT_EQ(named.status, EpubStatus::Done);
    // The author given in the options is escaped in the package: & becomes &amp;.
    EXPECT_NE(opfOf(bookAt(dir.file("小说.epub"))).find("<dc:creator>甲&amp;乙</dc:creator>"),
              std::string::npos);
    // The rows the preview shows.
    ASSERT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(run.rows[0],
              (TocRow{.book = 0, .file = 0, .title = U"前言", .position = 0, .length = 12}));
    EXPECT_EQ(run.rows[1].title, U"第一章 初见");
    EXPECT_EQ(run.rows[1].position, 12u);
    // Rows from both books come in one list, told apart by their book index.
    EXPECT_EQ(run.rows[2].book, 1u);
}

TEST(EpubRun, MergedInListOrderEachFileAVolumeUnlessItHasItsOwn) {
    TempDir dir;
    const std::string a = dir.write("三体1.txt", "书名：地球往事\n第一章 甲\n文一\n");
    const std::string b = dir.write("三体2.txt", "第一卷 黑暗\n第一章 乙\n文二\n");
    const std::string c = dir.write("三体3.txt", "只有正文\n");
    fs::create_directory(dir.path() / "out");
    const EpubRun run = makeEpubs(
        {.files = {a, b, c}, .outputFolder = dir.file("out"), .merge = true, .author = "刘"});
    // Each row below points at its own page, x0001 to x0005, one per section in order.
    ASSERT_EQ(run.status, EpubStatus::Done) << run.notice->text;
    // Titled by the first file's first lines.
    const std::string path = dir.file("out/地球往事.epub");
    EXPECT_EQ(run.written, std::vector<std::string>{path});
    const testkit::ReadBook book = bookAt(path);
    // File 1 has no volume, so it becomes one titled by its first lines. File 2 keeps its own
    // volume. File 3 is titled by its file name.
    EXPECT_EQ(testkit::navToc(book),
              (std::vector<testkit::TocLine>{{0, "地球往事", "text/x0001.xhtml"},
                                             {1, "第一章 甲", "text/x0002.xhtml"},
                                             {0, "第一卷 黑暗", "text/x0003.xhtml"},
                                             {1, "第一章 乙", "text/x0004.xhtml"},
                                             {0, "三体3", "text/x0005.xhtml"}}));
    // The added volume titles 地球往事 and 三体3 are left out of the reading text. Every line from the
    // files is present in list order.
    EXPECT_EQ(testkit::readingText(book),
              (std::vector<std::string>{"书名：地球往事", "第一章 甲", "文一", "第一卷 黑暗",
                                        "第一章 乙", "文二", "只有正文"}));
    // Without first lines to go by: what the names share.
    const EpubRun unnamed =
        makeEpubs({.files = {b, c}, .outputFolder = dir.file("out"), .merge = true});
    // Neither file has a 书名 line, so the book is named after the part the two file names share,
    // 三体.
    EXPECT_EQ(unnamed.written, std::vector<std::string>{dir.file("out/三体.epub")});
}

TEST(EpubRun, TraditionalOutputAndItsLanguage) {
    TempDir dir;
    const std::string file = dir.write("a.txt", "第一章 后来\n头发很长。\n");
    const EpubRun run = makeEpubs({.files = {file}, .script = ScriptConversion::Traditional});
    ASSERT_EQ(run.status, EpubStatus::Done);
    const testkit::ReadBook book = bookAt(dir.file("a.epub"));
    // Both the heading and the body are converted to traditional characters.
    EXPECT_EQ(testkit::readingText(book), (std::vector<std::string>{"第一章 後來", "頭髮很長。"}));
    EXPECT_NE(opfOf(book).find("<dc:language>zh-TW</dc:language>"), std::string::npos);
}

TEST(EpubRun, RefusalsBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一章\n");
    const std::string aMd = dir.write("a.md", "第一章\n");
    const std::string listedBook = dir.write("b.epub", "not a book");
    const std::string notImage = dir.write("cover.gif", "GIF89a");
    // A directory takes the name folder.txt's book would get.
    fs::create_directory(dir.path() / "folder.epub");
    const std::string folderName = dir.write("folder.txt", "x");
    // The link's target does not exist. It must still not be created by writing through the link.
    fs::create_symlink(dir.file("elsewhere"), dir.path() / "linked.epub");
    const std::string linked = dir.write("linked.txt", "x");
    struct Case {
        const char* name;
        EpubSettings settings;
        const char* says;
    };
    // a.txt and a.md would both become a.epub. b.epub as input would be overwritten by its own
    // book. "第(章" has an unclosed group. The language tag contains a space.
    const Case cases[] = {
        {"nothing listed", {}, "请加入要制作电子书的文件！"},
        {"no such folder", {.files = {a}, .outputFolder = dir.file("none")}, "输出文件夹不存在"},
        {"two books of one name", {.files = {a, aMd}}, "两本电子书同名"},
        {"a book over a listed file", {.files = {listedBook}}, "电子书会覆盖列表中的文件"},
        {"a folder at the name", {.files = {folderName}}, "文件夹或其他非普通文件"},
        {"a link at the name", {.files = {linked}}, "符号链接"},
        {"a cover that is no JPEG or PNG",
         {.files = {a}, .coverPath = notImage},
         "封面须是可读取的JPEG或PNG图片"},
        {"a refused expression",
         {.files = {a}, .headings = {.chapterExpression = "第(章"}},
         "章节或分卷表达式有误"},
        {"a malformed language", {.files = {a}, .language = "zh CN"}, "语言标记无效"},
    };
    for (const Case& c : cases) {
        const EpubRun run = makeEpubs(c.settings);
        EXPECT_EQ(run.status, EpubStatus::Refused) << c.name;
        ASSERT_TRUE(run.notice) << c.name;
        EXPECT_NE(run.notice->text.find(c.says), std::string::npos)
            << c.name << ": " << run.notice->text;
    }
    // No case wrote anything: no book, the listed file untouched, and nothing created through the
    // link.
    EXPECT_FALSE(fs::exists(dir.path() / "a.epub"));
    EXPECT_EQ(slurp(listedBook), "not a book");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

TEST(EpubRun, AnUnreadableFileIsNamedAndTheOthersMade) {
    TempDir dir;
    const std::string missing = dir.file("missing.txt");
    const std::string a = dir.write("a.txt", "第一章\n");
    const EpubRun run = makeEpubs({.files = {missing, a}});
    // One file failing makes the run Failed, yet the other file's book is still written.
    EXPECT_EQ(run.status, EpubStatus::Failed);
    EXPECT_EQ(run.written, std::vector<std::string>{dir.file("a.epub")});
    ASSERT_EQ(run.failed.size(), 1u);
    EXPECT_NE(run.failed[0].find("missing.txt"), std::string::npos);
    EXPECT_NE(run.notice->text.find("以下1个文件未能生成电子书"), std::string::npos);
}

TEST(EpubRun, ACancelLeavesTheFilesNotReachedWithoutABook) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一章\n");
    const std::string b = dir.write("b.txt", "第一章\n");
    std::atomic<bool> cancel{false};
    // With one job the files are made one after another in list order. Setting cancel once the
    // first is done means b.txt is never started.
    const RunSettings settings{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                                   if (p.done >= 1) {
                                       cancel = true;
                                   }
                               }};
    const EpubRun run = makeEpubs({.files = {a, b}}, settings);
    EXPECT_EQ(run.status, EpubStatus::Cancelled);
    EXPECT_FALSE(fs::exists(dir.path() / "b.epub"));
    EXPECT_NE(run.notice->text.find("制作电子书已取消"), std::string::npos);
    // A merge cancelled while reading writes nothing.
    cancel = true;
    const EpubRun merged = makeEpubs({.files = {a, b}, .merge = true}, {.cancel = &cancel});
    EXPECT_EQ(merged.status, EpubStatus::Cancelled);
    EXPECT_TRUE(merged.written.empty());
}

TEST(EpubRun, PreviewWritesNothing) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一卷 甲\n第一章 乙\n文\n");
    // Preview builds the outline and plans the output paths but writes no file.
    const EpubRun preview = previewEpubs({.files = {a}});
    EXPECT_EQ(preview.status, EpubStatus::Done);
    EXPECT_FALSE(fs::exists(dir.path() / "a.epub"));
    ASSERT_EQ(preview.rows.size(), 2u);
    EXPECT_EQ(preview.rows[0].level, HeadingLevel::Volume);
    EXPECT_EQ(preview.rows[1].depth, 1u);
    // The chapter section covers 第一章 乙\n文\n, which is 5 + 1 + 1 + 1 = 8 code points.
    EXPECT_EQ(preview.rows[1].length, 8u);
    EXPECT_EQ(preview.books.at(0).path, dir.file("a.epub"));
}

TEST(EpubRun, JobsMakeTheSameBooks) {
    TempDir one;
    TempDir two;
    std::vector<std::string> first;
    std::vector<std::string> second;
    // Identical inputs in two separate folders, so any difference in output would come from the
    // job count.
    for (int i = 0; i < 6; ++i) {
        const std::string text = "第一章 " + std::to_string(i) + "\n正文\n";
        first.push_back(one.write(std::to_string(i) + ".txt", text));
        second.push_back(two.write(std::to_string(i) + ".txt", text));
    }
    ASSERT_EQ(makeEpubs({.files = first}, {.jobs = 1}).status, EpubStatus::Done);
    ASSERT_EQ(makeEpubs({.files = second}, {.jobs = 3}).status, EpubStatus::Done);
    for (int i = 0; i < 6; ++i) {
        // Byte equality shows that the output depends on neither the folder nor the order in which
        // jobs finish.
        EXPECT_EQ(slurp(one.file(std::to_string(i) + ".epub")),
                  slurp(two.file(std::to_string(i) + ".epub")));
    }
}

}  // namespace
}  // namespace quillmark
