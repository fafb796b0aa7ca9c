/*
 * Builds eight EPUBs with makeEpubs from text files written in GBK, each into a folder of its own,
 * then runs the validator jar over every book in one shell pipeline. Each book must produce a log
 * whose summary reports no fatals, errors or warnings. Books are pushed in case order, so books[i]
 * and its log pair with cases[i] when a failure is reported. The cases cover a long generated
 * novel, unusual heading spellings, markup and control characters, vertical layout with a cover,
 * script conversion, merging, no headings and an empty file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "epub/epub_run.h"
#include "epub/novel_text.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/write_text_file.h"
#include "text/utf.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// A 1 × 1 PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
    "\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53"
    "\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
    "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e"
    "\x44\xae\x42\x60\x82",
    69);

// Every case of the book's goals, each into a folder of its own, then the
// reference validator over all of them: one Java start per book, two at a
// time.
TEST(Epubcheck, EveryCaseValidatesWithoutAnyMessage) {
    // QUILLMARK_EPUBCHECK_JAR comes from the build; the assertion stops the test with an install
    // hint before any book is made.
    const std::string jar = QUILLMARK_EPUBCHECK_JAR;
    ASSERT_TRUE(fs::exists(jar)) << "EPUBCheck is missing: scripts/install-deps.sh installs it";
    TempDir dir;
    // Writes the text in the GBK encoding and returns its path, so every book except the hostile
    // one is built from non-UTF-8 input.
    const auto file = [&](const std::string& name, std::u32string_view text) {
        const std::string path = dir.file(name);
        testkit::writeTextFile(path, text, "GBK");
        return path;
    };
    // Ten volumes of thirty chapters, each chapter with four paragraphs.
    const std::string novel = file("novel.txt", testkit::generateNovel(10, 30, 4).text);
    std::u32string odd = U"《怪书》\n";
    // Each heading spelling is followed by an indented body line and by a body line that begins
    // with 第一, so it looks like a heading.
    for (const char32_t* line :
         {U"楔子", U"第壹章 开端", U"【第十三章】", U"第１２章", U"001", U"一、出山",
          U"番外一 旧事", U"上卷", U"卷二 云涌", U"第两百零三章 归来", U"Chapter 7", U"后记"}) {
        odd += std::u32string(line) + U"\n　　正文。\n第一封信是寄给母亲的。\n";
    }
    const std::string oddFile = file("odd.txt", odd);
    // The title line mixes XML special characters with the control characters 0x01, 0x1F and later
    // 0x08.
    std::u32string hostile = U"第一章 A&B<c>\"d\"'e'";
    hostile += char32_t{0x01};
    hostile += char32_t{0x1F};
    hostile += U" 尾\n正文 & < > \" ' ";
    hostile += char32_t{0x08};
    hostile += U"\n";
    // Written as raw UTF-8 bytes rather than through the GBK helper; the two-argument string
    // constructor is needed to put a NUL byte and an x at the end, since a plain literal would
    // stop at the NUL.
    const std::string hostileFile =
        dir.write("hostile.txt", u32ToUtf8(hostile) + std::string("\0x", 2));
    const std::string noHeading = file("plain.txt", U"只是一些文字。\n没有任何章节。\n");
    const std::string empty = dir.write("empty.txt", "");
    const std::string cover = dir.write("cover.png", kPng);

    // One book to build: the folder name under the temporary directory and the settings passed to
    // makeEpubs.
    struct Case {
        const char* name;
        EpubSettings settings;
    };
    // Designated initializers set only what each case changes; outputFolder is filled in by the
    // loop below.
    std::vector<Case> cases{
        {"novel", {.files = {novel}}},
        {"odd", {.files = {oddFile}}},
        {"hostile", {.files = {hostileFile}, .title = "<&\"'>", .author = "a&b"}},
        {"vertical", {.files = {novel}, .vertical = true, .indent = false, .coverPath = cover}},
        {"traditional", {.files = {novel}, .script = ScriptConversion::Traditional}},
        {"merge", {.files = {novel, oddFile, noHeading, empty}, .merge = true}},
        {"plain", {.files = {noHeading}}},
        {"empty", {.files = {empty}}},
    };
    std::vector<std::string> books;
    for (Case& c : cases) {
        // A separate folder per case makes the single written book of that run the only file
        // there, which the size check of 1 relies on.
        const fs::path out = dir.path() / c.name;
        fs::create_directory(out);
        c.settings.outputFolder = out.string();
        const EpubRun run = makeEpubs(c.settings);
        ASSERT_EQ(run.status, EpubStatus::Done) << c.name << ": " << run.notice->text;
        ASSERT_EQ(run.written.size(), 1u) << c.name;
        books.push_back(run.written.front());
    }
    std::string list;
    for (const std::string& book : books) {
        list += testkit::shellQuote(book) + " ";
    }
    // The loop prints one quoted path per line; xargs splits on newlines only, runs at most two
    // Java processes at once and passes each path as $1 to sh, with _ filling $0. Standard output
    // and errors of each run go to the book's path plus .log. The JVM flags keep the JIT at its
    // first tier and use the serial collector.
    const std::string command =
        "for f in " + list + "; do echo \"$f\"; done | xargs -d '\\n' -P 2 -I{} sh -c " +
        testkit::shellQuote("java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar " +
                            testkit::shellQuote(jar) + " \"$1\" > \"$1.log\" 2>&1") +
        " _ {}";
    // The exit status is not checked; the verdict rests only on what each log contains.
    std::system(command.c_str());
    for (std::size_t i = 0; i < books.size(); ++i) {
        const std::string log = testkit::slurp(books[i] + ".log");
        // The exact summary line is searched for, so any fatal, error or warning count other than
        // zero fails that case and prints its whole log.
        EXPECT_NE(log.find("Messages: 0 fatals / 0 errors / 0 warnings"), std::string::npos)
            << cases[i].name << ":\n"
            << log;
    }
}

}  // namespace
}  // namespace quillmark
