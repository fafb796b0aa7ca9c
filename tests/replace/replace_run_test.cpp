/*
 * Runs the find-and-replace engine end to end on real files in a temporary folder. runReplace,
 * runSpecialReplace and startReplace are called on file lists with ReplaceSettings and
 * RunSettings, and each test checks four things in the returned ReplaceResult and on disk: the
 * bytes left in the file, the status of each file, the preview rows and the notices. Several tests
 * set process-wide testing hooks: a callback before the first byte of a write, a forced write
 * failure, and a size above which files are read piece by piece. Each of these must be reset
 * afterwards so later tests see normal behaviour. writeReplaceFile writes one file back under the
 * Replace policy, the way a run does, so encoding choices can be checked on their own. Rewritten
 * files come out with CR LF line ends unless the settings choose otherwise, and many expectations
 * depend on that.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include "encoding/text_errors.h"
#include "encoding/text_file.h"
#include "encoding/write_back.h"
#include "output/atomic_write.h"
#include "output/output_observer.h"
#include "output/staged_file.h"
#include "replace/replace_engine.h"
#include "replace/replace_run.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// Builds the Information-kind notice a run is expected to return. The default title is the one
// every find-and-replace notice in these tests carries; special conversions pass their own title
// instead.
Notice info(const std::string& text, const std::string& title = "查找替换") {
    return Notice{NoticeKind::Information, title, text};
}

}  // namespace

// Lets GoogleTest print a Notice in failure messages as the kind's number, the title and the text.
// It is defined in quillmark rather than in the unnamed namespace, so GoogleTest's lookup by the
// argument's type can find it.
void PrintTo(const Notice& notice, std::ostream* out) {
    *out << static_cast<int>(notice.kind) << " " << notice.title << ": " << notice.text;
}

namespace {

// One file written back on its own as the run writes it (the Replace
// policy, atomically): Written, NotRegular (with notice), or Kept.
struct WriteReplaceResult {
    // Failed is only the starting value. Each return path of writeReplaceFile overwrites it, and
    // an exception other than UnencodableTextError propagates out of the function.
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::string label;             // written in, for Written
    std::optional<Notice> notice;  // "写入文件不正确！..." for NotRegular
};

// Checks that the path is a regular file before encoding anything, so a missing path or a folder
// gives NotRegular with a notice naming the path, and nothing is created. Otherwise the text is
// encoded under the Replace policy, starting from label, and the bytes are written atomically.
// UnencodableTextError means neither the label nor its fallback can hold the text; the file is
// then left as it was, with status Kept.
WriteReplaceResult writeReplaceFile(const std::string& path, std::u32string_view text,
                                    const std::optional<std::string>& label) {
    WriteReplaceResult result;
    // Passing an error_code keeps is_regular_file from throwing; any error it reports counts as
    // "not a regular file".
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        result.status = ReplaceFileStatus::NotRegular;
        result.notice = Notice{NoticeKind::Information, std::string(kReplaceTitle),
                               formatMessage("写入文件不正确！\n请查看“{}”。", {path})};
        return result;
    }
    // Only the encoding failure is caught here; a failure inside writeFileAtomically escapes to
    // the caller.
    try {
        const WriteBackBytes encoded =
            encodeForWriteBack(WriteBackPolicy::Replace, label, text, path);
        writeFileAtomically(path, encoded.bytes);
        result.status = ReplaceFileStatus::Written;
        // When the encoder returns no label, the result carries an empty string.
        result.label = encoded.label.value_or("");
    } catch (const UnencodableTextError&) {
        result.status = ReplaceFileStatus::Kept;
    }
    return result;
}

// Every test gets a fresh TempDir. Tests that loop over cases and compare folder listings make
// their own inner TempDir so each case starts empty.
class ReplaceRun : public ::testing::Test {
  protected:
    TempDir dir;
};

// Writes a.txt anew for each case, runs one file with default RunSettings, and checks the bytes,
// the single notice, the status and showRows. The counting mode's notice carries the number of
// replacements; Direct and Plain give a success notice without a count.
TEST_F(ReplaceRun, OneFileInEachMode) {
    using M = ReplaceMode;
    struct Case {
        const char* name;
        std::string before;
        ReplaceSettings settings;
        std::string after;
        std::string message;
    };
    // Settings not named take the ReplaceSettings defaults, which the cases show to be a regular,
    // case-insensitive, multi-line expression: setting caseSensitive or clearing multiLine changes
    // the outcome. With regular cleared, the find text is literal and matches with case whatever
    // caseSensitive says, yet the replacement is still a template, so \n becomes a line break and
    // \0 the whole match. Plain mode takes both texts literally and inserts the replacement in its
    // rewritten form, where \1 has become \g<1>.
    const Case cases[] = {
        {"literal text with regular-expression characters",
         "a.(b c axb c\n",
         {.find = U"a.(b c", .replacement = U"X", .regular = false, .mode = M::ReplaceCounting},
         "X axb c\r\n",
         "已成功替换1处！"},
        {"regular expression ignoring case",
         "abc ABC\n",
         {.find = U"abc", .replacement = U"x", .mode = M::ReplaceCounting},
         "x x\r\n",
         "已成功替换2处！"},
        {"regular expression with case",
         "abc ABC\n",
         {.find = U"abc", .replacement = U"x", .caseSensitive = true, .mode = M::ReplaceCounting},
         "x ABC\r\n",
         "已成功替换1处！"},
        {"literal text keeps case whatever the box says",
         "abc ABC\n",
         {.find = U"abc",
          .replacement = U"x",
          .regular = false,
          .caseSensitive = false,
          .mode = M::ReplaceCounting},
         "x ABC\r\n",
         "已成功替换1处！"},
        {"the template applies with the flag cleared",
         "a,b\n",
         {.find = U",", .replacement = U"\\n", .regular = false, .mode = M::ReplaceCounting},
         "a\r\nb\r\n",
         "已成功替换1处！"},
        {"find text starting with a parenthesis: \\0 is still the whole match",
         "abcd\n",
         {.find = U"(b)c", .replacement = U"<\\0>", .mode = M::ReplaceCounting},
         "a<bc>d\r\n",
         "已成功替换1处！"},
        {"\\0 is the whole match in mode 3 too",
         "abcd\n",
         {.find = U"(b)c", .replacement = U"<\\0>", .mode = M::Direct},
         "a<bc>d\r\n",
         "替换成功！"},
        {"\\0 is the whole match with the flag cleared",
         "a.b\n",
         {.find = U".", .replacement = U"[\\0]", .regular = false, .mode = M::ReplaceCounting},
         "a[.]b\r\n",
         "已成功替换1处！"},
        {"parenthesis later: \\0 is the whole match",
         "abcd\n",
         {.find = U"a(b)c", .replacement = U"<\\0>", .mode = M::ReplaceCounting},
         "<abc>d\r\n",
         "已成功替换1处！"},
        {"rewritten reference beside digits",
         "xab\n",
         {.find = U"x(a)(b)", .replacement = U"\\2\\1", .mode = M::ReplaceCounting},
         "ba\r\n",
         "已成功替换1处！"},
        {"multi-line ^ sees every line",
         "a\nb\n",
         {.find = U"^b", .replacement = U"X", .mode = M::ReplaceCounting},
         "a\r\nX\r\n",
         "已成功替换1处！"},
        {"without multi-line ^ sees the start only: nothing found, nothing written",
         "a\nb\n",
         {.find = U"^b", .replacement = U"X", .multiLine = false, .mode = M::ReplaceCounting},
         "a\nb\n",
         "未能找到“^b”内容！"},
        {"a dot does not match a line break",
         "a\nb axb\n",
         {.find = U"a.b", .replacement = U"X", .mode = M::ReplaceCounting},
         "a\r\nb X\r\n",
         "已成功替换1处！"},
        {"mode 3 replaces a look-ahead match",
         "xyxz\n",
         {.find = U"x(?=y)", .replacement = U"Z", .mode = M::Direct},
         "Zyxz\r\n",
         "替换成功！"},
        {"mode 4 takes a.c as three characters and \\n as two",
         "abc a.c\n",
         {.find = U"a.c", .replacement = U"\\n", .mode = M::Plain},
         "abc \\n\r\n",
         "替换成功！"},
        {"mode 4 inserts the rewritten replacement literally",
         "x(y)z\n",
         {.find = U"x(y)", .replacement = U"\\1", .mode = M::Plain},
         "\\g<1>z\r\n",
         "替换成功！"},
        {"mode 4 is not overlapping",
         "aaaa\n",
         {.find = U"aa", .replacement = U"b", .mode = M::Plain},
         "bb\r\n",
         "替换成功！"},
        {"CR line ends come out as CR LF",
         "a\rb\r\n",
         {.find = U"b", .replacement = U"c", .mode = M::Direct},
         "a\r\nc\r\n",
         "替换成功！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("a.txt", c.before);
        const ReplaceResult result = runReplace({path}, c.settings);
        EXPECT_EQ(readBytes(path), c.after);
        EXPECT_EQ(result.notices, std::vector<Notice>{info(c.message)});
        ASSERT_EQ(result.files.size(), 1u);
        // Unchanged exactly when the bytes are as they were. Here that is only the ^b case without
        // multi-line, which finds nothing and writes nothing.
        EXPECT_EQ(result.files[0].status,
                  c.before == c.after ? ReplaceFileStatus::Unchanged : ReplaceFileStatus::Written);
        // None of the modes used here hands preview rows to the caller.
        EXPECT_FALSE(result.showRows);
    }
}

// Three files run with three jobs, and the rows still come out in list order. Offsets count
// characters, not bytes: in the first file the second 宋江 follows 宋, 江, 道, ： and “, so its offset
// is 5; in the third it follows 又见, giving 2.
TEST_F(ReplaceRun, PreviewRowsOfAllFilesInListOrder) {
    const std::string first = dir.write("1.txt", "宋江道：“宋江在此。”\n");
    const std::string second = dir.write("2.txt", "nothing\n");
    const std::string third = dir.write("3.txt", "又见宋江。\n");
    const ReplaceResult result = runReplace(
        {first, second, third}, {.find = U"宋江", .replacement = U"某人"}, RunSettings{.jobs = 3});
    const std::vector<ReplacePreviewRow> rows = {
        {first, 0, U"宋江", U"某人"}, {first, 5, U"宋江", U"某人"}, {third, 2, U"宋江", U"某人"}};
    EXPECT_TRUE(result.showRows);
    EXPECT_EQ(result.rows, rows);
    // found sums the matches over all files: two in the first, none in the second, one in the
    // third.
    EXPECT_EQ(result.found, 3u);
    EXPECT_EQ(result.notices, std::vector<Notice>{info("已成功替换3处！")});
    EXPECT_EQ(readBytes(first), "某人道：“某人在此。”\r\n");
    // Nothing matched: not rewritten.
    EXPECT_EQ(readBytes(second), "nothing\n");
    EXPECT_EQ(readBytes(third), "又见某人。\r\n");
}

// A row's replacement is what the file receives, whatever the expression
// looks at around its match.
TEST_F(ReplaceRun, RowsShowWhatIsWritten) {
    // Each row pairs the text found with the replacement that was written for it, so a look-around
    // or anchor outside the match must not leak into either.
    struct Case {
        const char* name;
        std::string before;
        ReplaceSettings settings;
        std::vector<std::pair<std::u32string, std::u32string>> rows;  // found, replacement
        std::string after;
    };
    // The end-of-text case has no trailing line break. With multi-line off, $ matches only at the
    // very end, so only the last b changes and no line end is added there. The group case shows a
    // row's replacement fully expanded: a1 with \1\0 becomes 1a1.
    const Case cases[] = {
        {"look-ahead",
         "xyxz\n",
         {.find = U"x(?=y)", .replacement = U"Z"},
         {{U"x", U"Z"}},
         "Zyxz\r\n"},
        {"look-behind",
         "ab cb\n",
         {.find = U"(?<=a)b", .replacement = U"<\\g<0>>"},
         {{U"b", U"<b>"}},
         "a<b> cb\r\n"},
        {"end of the text",
         "ab\nab",
         {.find = U"b$", .replacement = U"!", .multiLine = false},
         {{U"b", U"!"}},
         "ab\r\na!"},
        {"inside a word",
         "cat at\n",
         {.find = U"\\Bat", .replacement = U"AT"},
         {{U"at", U"AT"}},
         "cAT at\r\n"},
        {"whole match and a group",
         "a1b2\n",
         {.find = U"[a-z](\\d)", .replacement = U"\\1\\0"},
         {{U"a1", U"1a1"}, {U"b2", U"2b2"}},
         "1a12b2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("a.txt", c.before);
        const ReplaceResult result = runReplace({path}, c.settings);
        // ASSERT rather than EXPECT, so the loop below never indexes past the rows returned.
        ASSERT_EQ(result.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(result.rows[i].found, c.rows[i].first);
            EXPECT_EQ(result.rows[i].replacement, c.rows[i].second);
        }
        EXPECT_EQ(readBytes(path), c.after);
    }
}

// The file starts with a UTF-8 byte-order mark. The row's offset of 2 counts only a and b before
// 宋江, and the mark is kept when the file is written back.
TEST_F(ReplaceRun, OffsetsCountFromTheFirstCharacterAfterAByteOrderMark) {
    const std::string path = dir.write("a.txt",
                                       "\xEF\xBB\xBF"
                                       "ab宋江\n");
    const ReplaceResult result = runReplace({path}, {.find = U"宋江", .replacement = U"某"});
    EXPECT_EQ(result.rows, (std::vector<ReplacePreviewRow>{{path, 2, U"宋江", U"某"}}));
    EXPECT_EQ(readBytes(path),
              "\xEF\xBB\xBF"
              "ab某\r\n");
}

// Each line is eleven bytes (three three-byte characters, a colon and a line break), so 50000
// lines come to about 550000 bytes. The replacement changes every line and turns every LF into CR
// LF.
TEST_F(ReplaceRun, ABigUtf8FileIsWrittenWhole) {
    // Past the size written piece by piece, lines across the pieces' seams.
    std::string before = "\xEF\xBB\xBF";
    std::string after = before;
    for (int i = 0; i < 50000; ++i) {
        before += "宋江说:\n";
        after += "某人说:\r\n";
    }
    const std::string path = dir.write("a.txt", before);
    const ReplaceResult result =
        runReplace({path}, {.find = U"宋江", .replacement = U"某人", .mode = ReplaceMode::Plain});
    EXPECT_EQ(readBytes(path), after);
    ASSERT_EQ(result.files.size(), 1u);
    // The reported label shows the byte-order mark was detected and kept.
    EXPECT_EQ(result.files[0].label, "UTF-8-SIG");
    // Only a.txt remains, so the atomic write left no temporary file behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.txt"});
}

// Runs PreviewOnly twice on the same file. A match returns its row and no notice; no match returns
// only the not-found notice. The bytes stay as written either time.
TEST_F(ReplaceRun, PreviewOnlyWritesNothing) {
    const std::string path = dir.write("a.txt", "abc\n");
    const ReplaceResult found =
        runReplace({path}, {.find = U"b", .replacement = U"x", .mode = ReplaceMode::PreviewOnly});
    EXPECT_TRUE(found.showRows);
    EXPECT_EQ(found.rows, (std::vector<ReplacePreviewRow>{{path, 1, U"b", U"x"}}));
    EXPECT_TRUE(found.notices.empty());
    const ReplaceResult missing =
        runReplace({path}, {.find = U"q", .replacement = U"x", .mode = ReplaceMode::PreviewOnly});
    EXPECT_EQ(missing.notices, std::vector<Notice>{info("未能找到“q”内容！")});
    EXPECT_EQ(readBytes(path), "abc\n");
}

// Rows handed on as the files finish come in list order, all of them, and
// are the rows the run would hold; a file listed twice shows the text its
// first listing wrote.
TEST_F(ReplaceRun, RowsHandedOnAsTheFilesFinishAreTheRowsOfTheResult) {
    // Forty files named by consecutive characters from 'A', so each listing has its own path.
    std::vector<std::string> names;
    for (char c = 'A'; c < 'A' + 40; ++c) {
        names.push_back(std::string(1, c) + ".txt");
    }
    std::vector<std::string> files;
    for (const std::string& name : names) {
        files.push_back(dir.file(name));
    }
    // Listing the fourth and first files again gives 42 entries. The callback is expected once per
    // entry, duplicates included.
    files.push_back(files[3]);
    files.push_back(files[0]);
    // Rewrites all forty files. This is needed before every run because PreviewAndReplace changes
    // them. The b prefix cycles through lengths 4, 3, 2, 1, 0, so the third file, for example,
    // holds "bb" followed by "ab\nbb\n" and files yield different rows.
    const auto fill = [&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            dir.write(names[i], std::string("bbbb").substr(i % 5) + "ab\nbb\n");
        }
    };
    for (const ReplaceMode mode : {ReplaceMode::PreviewOnly, ReplaceMode::PreviewAndReplace}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const ReplaceSettings settings{.find = U"b+", .replacement = U"<\\g<0>>", .mode = mode};
        fill();
        // This first run has no callback, so its rows are held in the result and serve as the
        // reference for the streamed run.
        const ReplaceResult held = runReplace(files, settings, {.jobs = 2});
        ASSERT_TRUE(held.showRows);
        fill();
        std::vector<ReplacePreviewRow> streamed;
        std::size_t calls = 0;
        const ReplaceResult result =
            runReplace(files, settings, {.jobs = 2}, [&](std::vector<ReplacePreviewRow>& rows) {
                ++calls;
                streamed.insert(streamed.end(), rows.begin(), rows.end());
            });
        // When a callback is given, the rows go to it and the result keeps none, while showRows
        // still says rows were produced.
        EXPECT_TRUE(result.rows.empty());
        EXPECT_TRUE(result.showRows);
        EXPECT_EQ(streamed, held.rows);
        EXPECT_EQ(calls, files.size());
        EXPECT_EQ(result.notices, held.notices);
    }
}

// A listed file gone, or a folder now, by its turn to be written is left
// alone and named as no file to write, while the others are written.
TEST_F(ReplaceRun, AFileGoneBeforeItsTurnIsNoFileToWrite) {
    const std::string gone = dir.write("a.txt", "abc\n");
    const std::string folder = dir.write("b.txt", "abc\n");
    const std::string kept = dir.write("c.txt", "abc\n");
    // The hook ignores the path it receives and relies on call order with one job. The first call
    // deletes a.txt. The second call finds a.txt gone and turns b.txt into a folder. The third
    // call finds neither condition true and does nothing, so c.txt is written normally.
    setBeforeFirstByteHookForTesting([&](const std::string&) {
        std::error_code ignored;
        if (std::filesystem::exists(gone, ignored)) {
            std::filesystem::remove(gone);
        } else if (std::filesystem::is_regular_file(folder, ignored)) {
            std::filesystem::remove(folder);
            std::filesystem::create_directory(folder);
        }
    });
    const ReplaceResult result =
        runReplace({gone, folder, kept},
                   {.find = U"b", .replacement = U"x", .mode = ReplaceMode::Direct}, {.jobs = 1});
    // Cleared before any ASSERT can return early, so the hook cannot reach later tests.
    setBeforeFirstByteHookForTesting(nullptr);
    ASSERT_EQ(result.files.size(), 3U);
    EXPECT_EQ(result.files[0].status, ReplaceFileStatus::NotRegular);
    EXPECT_EQ(result.files[1].status, ReplaceFileStatus::NotRegular);
    EXPECT_EQ(result.files[2].status, ReplaceFileStatus::Written);
    // At least two notices are required because the first two are checked by index. They name the
    // two files in list order.
    ASSERT_GE(result.notices.size(), 2U);
    EXPECT_EQ(result.notices[0], info("写入文件不正确！\n请查看“" + gone + "”。"));
    EXPECT_EQ(result.notices[1], info("写入文件不正确！\n请查看“" + folder + "”。"));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(readBytes(kept), "axc\r\n");
}

// The inode, bytes and time a file had: what a rewrite would change.
struct FileIdentity {
    // Compared together with the bytes and the modification time, the inode shows whether a file
    // was replaced by another one, even if its bytes end up equal.
    std::uintmax_t inode = 0;
    std::string bytes;
    std::filesystem::file_time_type modified;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// stat supplies the inode, and the filesystem library supplies the last write time.
FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_ino, readBytes(path), std::filesystem::last_write_time(path)};
}

// In each case the file has nothing to change, so it must keep its identity and no other name may
// appear in the folder. Counting and preview modes report not-found. Direct, Plain and the special
// conversions still report success.
TEST_F(ReplaceRun, AFileWithNothingToChangeIsNotWritten) {
    struct Case {
        const char* name;
        ReplaceMode mode;
        std::optional<SpecialConversion> special;
        std::vector<Notice> notices;
    };
    const std::vector<Notice> notFound{info("未能找到“q.”内容！")};
    // With regular on, "q." needs a character after q other than a line break, so "q\n" does not
    // match. Plain mode looks for the literal text "q.", which is absent. The special cases use
    // text with no letters to upper-case and text already full width.
    for (const Case& c : {
             Case{"preview and replace", ReplaceMode::PreviewAndReplace, {}, notFound},
             Case{"replace counting", ReplaceMode::ReplaceCounting, {}, notFound},
             Case{"direct", ReplaceMode::Direct, {}, {info("替换成功！")}},
             Case{"plain", ReplaceMode::Plain, {}, {info("替换成功！")}},
             Case{"upper case of no letter",
                  ReplaceMode::Direct,
                  SpecialConversion::Upper,
                  {info("字母转成大写成功！", "特殊替换")}},
             Case{"full width of full-width text",
                  ReplaceMode::Direct,
                  SpecialConversion::FullWidth,
                  {info("半角转全角成功！", "特殊替换")}},
         }) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so names() lists only this case's file.
        TempDir here;
        // LF line ends, which any rewrite would make CR LF.
        const std::string path = here.write("a.txt", c.special ? "１２３\n中文\n" : "abc\nq\n");
        const FileIdentity before = identityOf(path);
        const ReplaceResult result =
            c.special ? runSpecialReplace({path}, *c.special)
                      : runReplace({path}, {.find = U"q.", .replacement = U"x", .mode = c.mode});
        EXPECT_EQ(result.notices, c.notices);
        ASSERT_EQ(result.files.size(), 1u);
        EXPECT_EQ(result.files[0].status, ReplaceFileStatus::Unchanged);
        EXPECT_EQ(identityOf(path), before);
        EXPECT_EQ(here.names(), std::vector<std::string>{"a.txt"});
    }
}

// Of two files only the one with a match is rewritten.
TEST_F(ReplaceRun, OnlyTheFilesWithAMatchAreWritten) {
    const std::string hit = dir.write("hit.txt", "abc\n");
    const std::string miss = dir.write("miss.txt", "xyz\n");
    const FileIdentity before = identityOf(miss);
    const ReplaceResult result = runReplace(
        {hit, miss}, {.find = U"b", .replacement = U"B", .mode = ReplaceMode::ReplaceCounting});
    EXPECT_EQ(result.notices, std::vector<Notice>{info("已成功替换1处！")});
    EXPECT_EQ(readBytes(hit), "aBc\r\n");
    // Bytes, inode and time all unchanged shows the miss was not rewritten at all, not merely
    // rewritten to the same content.
    EXPECT_EQ(identityOf(miss), before);
}

// Each refusal returns a single notice with refused set, and a.txt keeps its bytes. The two Error
// cases come from a literal pattern with no group for \1 and from an expression the engine
// rejects.
TEST_F(ReplaceRun, RefusalsReadAndWriteNothing) {
    const std::string path = dir.write("a.txt", "abc\n");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        ReplaceSettings settings;
        Notice notice;
    };
    const Case cases[] = {
        {"no files", {}, {.find = U"a"}, info("请加入要查找替换的文件！")},
        {"no find text", {path}, {.find = U""}, info("请输入查找内容！")},
        {"a group the literal pattern lacks",
         {path},
         {.find = U"a", .replacement = U"\\1", .regular = false, .mode = ReplaceMode::Direct},
         Notice{NoticeKind::Error, "查找替换", ""}},
        {"a pattern the engine rejects",
         {path},
         {.find = U"a[", .mode = ReplaceMode::Direct},
         Notice{NoticeKind::Error, "查找替换", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceResult result = runReplace(c.files, c.settings);
        EXPECT_TRUE(result.refused);
        ASSERT_EQ(result.notices.size(), 1u);
        EXPECT_EQ(result.notices[0].kind, c.notice.kind);
        EXPECT_EQ(result.notices[0].title, c.notice.title);
        // An empty expected text means only the kind and the title are compared.
        if (!c.notice.text.empty()) {
            EXPECT_EQ(result.notices[0].text, c.notice.text);
        }
        EXPECT_EQ(readBytes(path), "abc\n");
    }
}

// With no find text, startReplace given 0 runs the upper-case special conversion, so "it's"
// becomes "IT'S" with a CR LF. With no files, it refuses with the same notice runReplace gives.
TEST_F(ReplaceRun, StartButtonRunsASpecialConversionWithoutFindText) {
    const std::string path = dir.write("a.txt", "it's\n");
    const ReplaceResult result = startReplace({path}, 0, {.find = U""});
    EXPECT_EQ(result.notices, std::vector<Notice>{info("字母转成大写成功！", "特殊替换")});
    EXPECT_EQ(readBytes(path), "IT'S\r\n");
    EXPECT_EQ(startReplace({}, 0, {}).notices,
              std::vector<Notice>{info("请加入要查找替换的文件！")});
}

// Full-width forms of ASCII text cannot be written as ASCII, so the result falls back to GBK and
// the file reports that label.
TEST_F(ReplaceRun, AsciiFileTurnedFullWidthIsWrittenAsGbk) {
    const std::string path = dir.write("a.txt", "ab 1\n");
    const ReplaceResult result = runSpecialReplace({path}, SpecialConversion::FullWidth);
    EXPECT_EQ(readBytes(path), "\xA3\xE1\xA3\xE2\xA1\xA1\xA3\xB1\r\n");
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].label, "GBK");
    EXPECT_EQ(result.notices, std::vector<Notice>{info("半角转全角成功！", "特殊替换")});
}

// kept.txt holds only ASCII, and neither ASCII nor GBK can hold the new character, so it is left
// alone with status Kept. done.txt is read as UTF-8 and can hold it. found counts the match in
// each file (two), while replaced counts only what was written (one).
TEST_F(ReplaceRun, FileNeitherLabelHoldsIsKeptNamedAndNotCounted) {
    const std::string kept = dir.write("kept.txt", "abc\n");
    const std::string done = dir.write("done.txt", "中文的文本b\n");
    const ReplaceResult result = runReplace(
        {kept, done},
        {.find = U"b", .replacement = U"\U0001F600x", .mode = ReplaceMode::ReplaceCounting});
    EXPECT_EQ(readBytes(kept), "abc\n");
    // UTF-8 holds the new character.
    EXPECT_EQ(readBytes(done), "中文的文本\xF0\x9F\x98\x80x\r\n");
    EXPECT_EQ(result.found, 2u);
    EXPECT_EQ(result.replaced, 1u);
    EXPECT_EQ(result.files[0].status, ReplaceFileStatus::Kept);
    // One message counts both: no success text before the file left alone.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].kind, NoticeKind::Warning);
    EXPECT_EQ(result.notices[0].text,
              "替换完成：1个文件中共替换1处，1个文件未能处理，这些文件未改动：\n" + kept +
                  "：新内容无法用其原编码或GBK保存");
}

// The folder cannot be read. The 40 a's followed by b make the nested (a+)+$ expression give up
// with its too-costly reason, and that file is left unchanged. In fine.txt, multi-line $ matches
// "aa" at the end of the line, giving "x". One warning names both failures.
TEST_F(ReplaceRun, UnreadableFilesAndRunawayMatchesAreNamedAndLeftAlone) {
    const std::string folder = (dir.path() / "sub").string();
    std::filesystem::create_directory(folder);
    const std::string runaway = std::string(40, 'a') + "b\n";
    const std::string costly = dir.write("costly.txt", runaway);
    const std::string fine = dir.write("fine.txt", "aa\n");
    const ReplaceResult result =
        runReplace({folder, costly, fine},
                   {.find = U"(a+)+$", .replacement = U"x", .mode = ReplaceMode::ReplaceCounting},
                   RunSettings{.jobs = 2});
    EXPECT_EQ(readBytes(costly), runaway);
    EXPECT_EQ(readBytes(fine), "x\r\n");
    ASSERT_EQ(result.notices.size(), 1u);
    const std::string& failed = result.notices[0].text;
    // rfind from position 0 returning 0 is a starts-with check on the closing message.
    EXPECT_EQ(failed.rfind("替换完成：1个文件中共替换1处，2个文件未能处理，这些文件未改动：\n", 0),
              0u)
        << failed;
    EXPECT_NE(failed.find(folder), std::string::npos);
    EXPECT_NE(failed.find(costly), std::string::npos);
    EXPECT_NE(failed.find("计算量过大"), std::string::npos);
}

TEST_F(ReplaceRun, FailedWriteKeepsTheFileAndIsNotCounted) {
    const std::string path = dir.write("a.txt", "abc\n");
    // Forces the atomic write to fail half way. The file must keep its old bytes, and no partial
    // or temporary file may be left in the folder.
    setWriteFailurePointForTesting(WriteFailurePoint::HalfWritten);
    const ReplaceResult result = runReplace({path}, {.find = U"b", .replacement = U"x"});
    // Reset right after the run so later writes succeed.
    setWriteFailurePointForTesting(WriteFailurePoint::None);
    EXPECT_EQ(readBytes(path), "abc\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(result.replaced, 0u);
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].text.rfind(
                  "替换完成：0个文件中共替换0处，1个文件未能处理，这些文件未改动：\n", 0),
              0u);
    EXPECT_NE(result.notices[0].text.find(path), std::string::npos);
    EXPECT_EQ(result.files[0].status, ReplaceFileStatus::Failed);
}

// The success text only when every file was done; otherwise one message
// that counts both and names the files left alone.
TEST_F(ReplaceRun, ClosingMessageCountsTheFilesLeftAlone) {
    // The missing file in the middle of the list makes each run close with a warning instead of
    // success. The head of that warning counts files for Direct and Plain, counts replacements for
    // the counting modes, and uses its own title and wording for a special conversion.
    struct Case {
        const char* name;
        ReplaceMode mode;
        std::optional<SpecialConversion> special;
        std::string title;
        std::string head;
    };
    const Case cases[] = {
        {"mode 3", ReplaceMode::Direct, std::nullopt, "查找替换",
         "替换完成：2个文件已替换，1个文件未能处理，这些文件未改动："},
        {"mode 4", ReplaceMode::Plain, std::nullopt, "查找替换",
         "替换完成：2个文件已替换，1个文件未能处理，这些文件未改动："},
        {"mode 1", ReplaceMode::PreviewAndReplace, std::nullopt, "查找替换",
         "替换完成：2个文件中共替换2处，1个文件未能处理，这些文件未改动："},
        {"a special conversion", ReplaceMode::Direct, SpecialConversion::Upper, "特殊替换",
         "字母转成大写完成：2个文件已转换，1个文件未能处理，这些文件未改动："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = dir.write("a.txt", "abc\n");
        const std::string missing = dir.file("missing.txt");
        const std::string b = dir.write("b.txt", "xbx\n");
        const std::vector<std::string> files{a, missing, b};
        const ReplaceResult result =
            c.special ? runSpecialReplace(files, *c.special)
                      : runReplace(files, {.find = U"b", .replacement = U"B", .mode = c.mode});
        ASSERT_EQ(result.notices.size(), 1u);
        const Notice& notice = result.notices[0];
        EXPECT_EQ(notice.kind, NoticeKind::Warning);
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.text.rfind(c.head + "\n", 0), 0u) << notice.text;
        EXPECT_NE(notice.text.find(missing), std::string::npos);
        // Exactly one line break: the one after the head. The single failed file's entry must not
        // add another.
        EXPECT_EQ(std::count(notice.text.begin(), notice.text.end(), '\n'), 1);
    }
}

TEST_F(ReplaceRun, ACancelledRunSaysWhatItDidInOneMessage) {
    const std::vector<std::string> files = {dir.write("a.txt", "abc\n"),
                                            dir.write("b.txt", "abc\n")};
    std::atomic<bool> cancel{false};
    // With one job, the progress callback sets cancel once the first file is done, so the second
    // is never started. The || keeps cancel set on later reports.
    const RunSettings run{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                              cancel = cancel || p.done == 1;
                          }};
    const ReplaceResult counted = runReplace(
        files, {.find = U"b", .replacement = U"B", .mode = ReplaceMode::ReplaceCounting}, run);
    EXPECT_EQ(counted.notices,
              std::vector<Notice>{info("已取消：处理完1个文件，1个文件中共替换1处；"
                                       "其余1个文件未作改动。")});
    // Cleared so the special run can start. It works on files[0] as the first run left it, "aBc",
    // and upper-cases it to "ABC".
    cancel = false;
    const ReplaceResult special = runSpecialReplace(files, SpecialConversion::Upper, run);
    EXPECT_EQ(special.notices,
              std::vector<Notice>{
                  info("已取消：处理完1个文件，1个文件已转换；其余1个文件未作改动。", "特殊替换")});
    EXPECT_EQ(readBytes(files[0]), "ABC\r\n");
    EXPECT_EQ(readBytes(files[1]), "abc\n");
}

// Sets the run's cancel while the first change is made, as Ctrl-C pressed
// during the renames would.
class CancelAtFirstChange : public OutputObserver {
  public:
    // Holds a reference to the run's cancel flag, which must outlive this observer.
    explicit CancelAtFirstChange(std::atomic<bool>& cancel) : cancel_(cancel) {}
    // The first change seen sets cancel. Once it is set, the || skips the increment, and the flag
    // stays set.
    void beforeChange(const OutputChange&) override { cancel_ = cancel_ || ++seen_ == 1; }

  private:
    std::atomic<bool>& cancel_;
    int seen_ = 0;
};

// The observer cancels while the first file's change is being applied. That first change must
// still complete, the remaining two files stay untouched, and no temporary name is left in the
// folder. The loop covers both runReplace and runSpecialReplace.
TEST_F(ReplaceRun, ACancelDuringTheRenamesStopsBetweenThem) {
    for (const bool special : {false, true}) {
        SCOPED_TRACE(special);
        TempDir here;
        const std::vector<std::string> files = {here.write("a.txt", "abc\n"),
                                                here.write("b.txt", "abc\n"),
                                                here.write("c.txt", "abc\n")};
        std::atomic<bool> cancel{false};
        CancelAtFirstChange observer(cancel);
        // Kept in scope for the whole run, so the observer is in place when changes are applied.
        const ObservedRun observed(observer);
        const RunSettings run{.jobs = 1, .cancel = &cancel};
        const ReplaceResult result =
            special ? runSpecialReplace(files, SpecialConversion::Upper, run)
                    : runReplace(
                          files,
                          {.find = U"b", .replacement = U"B", .mode = ReplaceMode::ReplaceCounting},
                          run);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.notices,
                  std::vector<Notice>{
                      special ? info("已取消：处理完1个文件，1个文件已转换；其余2个文件未作改动。",
                                     "特殊替换")
                              : info("已取消：处理完1个文件，1个文件中共替换1处；"
                                     "其余2个文件未作改动。")});
        EXPECT_EQ(readBytes(files[0]), special ? "ABC\r\n" : "aBc\r\n");
        EXPECT_EQ(readBytes(files[1]), "abc\n");
        EXPECT_EQ(readBytes(files[2]), "abc\n");
        EXPECT_EQ(here.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

// Two jobs on the same path still take turns, and the second turn reads what the first wrote: "a"
// becomes "aa" (one replacement), then "aaaa" (two), for three in all.
TEST_F(ReplaceRun, AFileListedTwiceIsReplacedTwiceInTurn) {
    const std::string path = dir.write("a.txt", "a\n");
    const ReplaceResult result = runReplace(
        {path, path}, {.find = U"a", .replacement = U"aa", .mode = ReplaceMode::ReplaceCounting},
        RunSettings{.jobs = 2});
    EXPECT_EQ(readBytes(path), "aaaa\r\n");
    EXPECT_EQ(result.notices, std::vector<Notice>{info("已成功替换3处！")});
}

// Each name's turn reads what the one before wrote: no name of the file
// is blamed on another program.
TEST_F(ReplaceRun, AFileListedByItsOtherNamesIsReplacedInTurn) {
    // A symlink and a path through sub/.. name the same file, so the three turns double it in
    // sequence: 1 + 2 + 4 = 7 replacements, giving eight a's. The link is still a link afterwards,
    // so the write went through it instead of replacing it.
    const std::string path = dir.write("a.txt", "a\n");
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(path, dir.file("link.txt"));
    const ReplaceResult result =
        runReplace({path, dir.file("link.txt"), dir.file("sub/../a.txt")},
                   {.find = U"a", .replacement = U"aa", .mode = ReplaceMode::ReplaceCounting},
                   RunSettings{.jobs = 2});
    EXPECT_EQ(readBytes(path), "aaaaaaaa\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(result.notices, std::vector<Notice>{info("已成功替换7处！")});
}

TEST_F(ReplaceRun, ACancelledRunLeavesTheFilesAlone) {
    const std::string path = dir.write("a.txt", "abc\n");
    // Cancel is already set before the run starts, so no file is even begun and files stays empty.
    std::atomic<bool> cancel{true};
    const ReplaceResult result =
        runReplace({path}, {.find = U"b", .replacement = U"x"}, RunSettings{.cancel = &cancel});
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(readBytes(path), "abc\n");
}

// The run over copies of one file, read whole and read piece by piece.
struct BothWays {
    // The result, the rows the callback received, and the file's bytes after the run.
    ReplaceResult result;
    std::vector<ReplacePreviewRow> rows;
    std::string bytes;
};

// A threshold of 0 makes every file, however small, take the piece-by-piece path; nullopt restores
// the normal choice. Rows are gathered through the callback in both cases, so they can be compared
// directly.
BothWays replaceCopy(const TempDir& dir, const std::string& name, const std::string& bytes,
                     const ReplaceSettings& settings, bool streamed) {
    const std::string path = dir.write(name, bytes);
    setStreamedReplaceAboveForTesting(streamed ? std::optional<std::uintmax_t>(0) : std::nullopt);
    BothWays run;
    run.result = runReplace({path}, settings, RunSettings{.jobs = 1},
                            [&](std::vector<ReplacePreviewRow>& rows) {
                                run.rows.insert(run.rows.end(), rows.begin(), rows.end());
                            });
    setStreamedReplaceAboveForTesting(std::nullopt);
    run.bytes = readBytes(path);
    for (ReplacePreviewRow& row : run.rows) {
        // Cleared because the two copies are written under different names, which would otherwise
        // make the rows differ.
        row.path.clear();  // the copies' names differ
    }
    return run;
}

// A big file is found and replaced as it is read, never held whole: the
// same rows, counts, messages and bytes as read whole, in every mode, with
// matches across the reader's pieces, a label that cannot hold the new
// text, and nothing found.
TEST_F(ReplaceRun, AFileReadPieceByPieceIsReplacedAsWhenReadWhole) {
    // Builds over 700000 bytes of UTF-8 text with LF ends, ASCII text with CR LF ends, and a GBK
    // copy of the UTF-8 text, so every case spans many of the reader's pieces.
    std::string utf8;
    for (int i = 0; utf8.size() < 700000; ++i) {
        utf8 += "第" + std::to_string(i % 10) + "章 夜雨\n  这是正文，夜雨。\n\n";
    }
    std::string ascii;
    while (ascii.size() < 700000) {
        ascii += "Chapter one. The rain.\r\n";
    }
    const std::string gbk = encodeText(utf8ToU32(utf8), std::string("GBK"));
    struct Case {
        const char* name;
        const std::string* bytes;
        ReplaceSettings settings;
    };
    using M = ReplaceMode;
    const Case cases[] = {
        {"literal, counting",
         &utf8,
         {.find = U"夜雨", .replacement = U"晴", .mode = M::ReplaceCounting}},
        {"groups and rows",
         &utf8,
         {.find = U"^第(\\d)章", .replacement = U"卷\\1", .mode = M::PreviewAndReplace}},
        {"rows only", &gbk, {.find = U"正文", .replacement = U"x", .mode = M::PreviewOnly}},
        {"across lines, GBK",
         &gbk,
         {.find = U"(\\n\\s*)+", .replacement = U"\\n", .mode = M::Direct}},
        {"plain text", &utf8, {.find = U"。\n", .replacement = U"！\n", .mode = M::Plain}},
        {"LF kept",
         &utf8,
         {.find = U"雨", .replacement = U"雪", .mode = M::Direct, .lineEnds = LineEndStyle::Lf}},
        {"ASCII written as GBK",
         &ascii,
         {.find = U"rain", .replacement = U"雨", .mode = M::ReplaceCounting}},
        {"kept: no label holds it",
         &ascii,
         {.find = U"rain", .replacement = U"\U0001F600", .mode = M::ReplaceCounting}},
        {"nothing found", &utf8, {.find = U"zzz", .replacement = U"x", .mode = M::ReplaceCounting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BothWays whole = replaceCopy(dir, "whole.txt", *c.bytes, c.settings, false);
        const BothWays streamed = replaceCopy(dir, "streamed.txt", *c.bytes, c.settings, true);
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print two strings of this
        // size.
        EXPECT_TRUE(streamed.bytes == whole.bytes);
        EXPECT_EQ(streamed.rows, whole.rows);
        EXPECT_EQ(streamed.result.found, whole.result.found);
        ASSERT_EQ(streamed.result.files.size(), 1u);
        EXPECT_EQ(streamed.result.files[0].status, whole.result.files[0].status);
        EXPECT_EQ(streamed.result.files[0].label, whole.result.files[0].label);
        EXPECT_EQ(streamed.result.notices.size(), whole.result.notices.size());
    }
    // Only the two copies remain, so neither way of reading leaves temporary files behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"streamed.txt", "whole.txt"}));
}

// Big files read side by side hand on their rows in list order, those of a
// later file kept until the files before it are done.
TEST_F(ReplaceRun, RowsOfBigFilesReadSideBySideComeInListOrder) {
    // With three jobs the files are read at the same time. The second file is four times as long,
    // so the third may finish first, yet its rows must still follow the second file's.
    std::string text;
    while (text.size() < 700000) {
        text += "第一章 夜雨\n这是正文，夜雨。\n";
    }
    // The second goes on after the first is done.
    const std::vector<std::string> files = {dir.write("a.txt", text),
                                            dir.write("b.txt", text + text + text + text),
                                            dir.write("c.txt", text)};
    const ReplaceSettings settings{
        .find = U"夜雨", .replacement = U"晴", .mode = ReplaceMode::PreviewOnly};
    const auto rowsOf = [&](bool streamed) {
        setStreamedReplaceAboveForTesting(streamed ? std::optional<std::uintmax_t>(0)
                                                   : std::nullopt);
        std::vector<ReplacePreviewRow> rows;
        runReplace(files, settings, RunSettings{.jobs = 3},
                   [&](std::vector<ReplacePreviewRow>& some) {
                       rows.insert(rows.end(), some.begin(), some.end());
                   });
        setStreamedReplaceAboveForTesting(std::nullopt);
        return rows;
    };
    const std::vector<ReplacePreviewRow> whole = rowsOf(false);
    ASSERT_GT(whole.size(), 3 * 4096u);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print thousands of rows.
    EXPECT_TRUE(rowsOf(true) == whole);
}

// Covers writeReplaceFile's label choices: the detected label when it can hold the text, GBK when
// it cannot or is unknown, Kept when neither can, and a byte-order mark written for UTF-8-SIG.
TEST_F(ReplaceRun, WriteReplaceFile) {
    const std::string ascii = dir.write("a.txt", "x");
    struct Case {
        const char* name;
        std::u32string text;
        std::optional<std::string> label;
        ReplaceFileStatus status;
        std::string bytes;
        std::string written;
    };
    const Case cases[] = {
        {"the detected label", U"ab\n", "ASCII", ReplaceFileStatus::Written, "ab\r\n", "ASCII"},
        {"GBK when the label cannot", U"中\n", "ASCII", ReplaceFileStatus::Written, "\xD6\xD0\r\n",
         "GBK"},
        {"an unknown label", U"中", "EUC-NOWHERE", ReplaceFileStatus::Written, "\xD6\xD0", "GBK"},
        {"kept when neither can", U"\U0001F600", "ASCII", ReplaceFileStatus::Kept, "x", ""},
        {"UTF-8 with signature", U"中", "UTF-8-SIG", ReplaceFileStatus::Written,
         "\xEF\xBB\xBF\xE4\xB8\xAD", "UTF-8-SIG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores "x" before each case, because the Written cases replace the file's content.
        dir.write("a.txt", "x");
        const WriteReplaceResult result = writeReplaceFile(ascii, c.text, c.label);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.label, c.written);
        EXPECT_EQ(readBytes(ascii), c.bytes);
        EXPECT_FALSE(result.notice);
    }
    // A folder and a missing path both give NotRegular with a notice naming that path.
    for (const std::string& path : {dir.path().string(), dir.file("missing.txt")}) {
        const WriteReplaceResult result = writeReplaceFile(path, U"a", "ASCII");
        EXPECT_EQ(result.status, ReplaceFileStatus::NotRegular);
        EXPECT_EQ(result.notice, info("写入文件不正确！\n请查看“" + path + "”。"));
    }
    // The missing path was not created, since the regular-file check comes before any write.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.txt")));
}

}  // namespace
}  // namespace quillmark
