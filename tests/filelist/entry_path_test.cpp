/*
 * Checks the path helpers from entry_path.h with the path style passed in explicitly, so POSIX and
 * Windows behaviour are both tested on any host. It covers splitting an entry at its last
 * separator, two ways of splitting a name at a dot, how a drive root is shown and joined, and
 * converting separators for the list.
 */
#include <gtest/gtest.h>

#include "filelist/entry_path.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Turns a name into UTF-8 so a failing case prints readably.
std::string utf8(const std::u32string& text) {
    return u32ToUtf8(text);
}

TEST(EntryPath, SplitsAtTheLastSeparator) {
    EXPECT_EQ(splitEntry("/home/u/a.b.txt", kPosixStyle).folder, "/home/u");
    EXPECT_EQ(splitEntry("/home/u/a.b.txt", kPosixStyle).name, "a.b.txt");
    // A file at the root has an empty folder rather than "/"; joinEntry turns the empty folder
    // back into a leading "/".
    EXPECT_EQ(splitEntry("/x.txt", kPosixStyle).folder, "");
    EXPECT_EQ(splitEntry("C:\\dir\\x.txt", kWindowsStyle).folder, "C:\\dir");
    // On POSIX a backslash is part of the name.
    EXPECT_EQ(splitEntry("/d/a\\b.txt", kPosixStyle).name, "a\\b.txt");
}

TEST(EntryPath, SplitsNamesAtTheLastDot) {
    struct Case {
        std::u32string name, base, extension;
    };
    // splitName counts a leading dot as the split point, so ".profile" has an empty base, and a
    // trailing dot leaves an empty extension.
    const Case cases[] = {
        {U"a.b.txt", U"a.b", U"txt"},       {U"README", U"README", U""},
        {U".profile", U"", U"profile"},     {U"trailing.", U"trailing", U""},
        {U"第一章.TXT", U"第一章", U"TXT"},
    };
    for (const Case& c : cases) {
        const NameParts parts = splitName(c.name);
        EXPECT_EQ(parts.base, c.base);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(EntryPath, StemKeepsTheDotAndIgnoresLeadingDots) {
    struct Case {
        std::u32string name, stem, extension;
    };
    // splitStem keeps the dot with the extension and skips dots at the start, so names made only
    // of leading dots have no extension; "trailing." keeps "." as its extension, unlike splitName.
    const Case cases[] = {
        {U"a.b.txt", U"a.b", U".txt"},
        {U"README", U"README", U""},
        {U".bashrc", U".bashrc", U""},
        {U"..hidden", U"..hidden", U""},
        {U"...", U"...", U""},
        {U".config.ini", U".config", U".ini"},
        {U"trailing.", U"trailing", U"."},
        {U"第一章.TXT", U"第一章", U".TXT"},
    };
    for (const Case& c : cases) {
        const NameParts parts = splitStem(c.name);
        EXPECT_EQ(parts.base, c.stem) << utf8(c.name);
        EXPECT_EQ(parts.extension, c.extension) << utf8(c.name);
    }
}

TEST(EntryPath, DriveRootKeepsItsSeparator) {
    // A bare drive is shown with its separator, so joining gives C:\x.txt rather than the
    // drive-relative C:x.txt.
    EXPECT_EQ(folderAsShown("C:", kWindowsStyle), "C:\\");
    EXPECT_EQ(folderAsShown("C:\\dir", kWindowsStyle), "C:\\dir");
    EXPECT_EQ(joinEntry(folderAsShown("C:", kWindowsStyle), "x.txt", kWindowsStyle), "C:\\x.txt");
    EXPECT_EQ(joinEntry("C:\\dir", "x.txt", kWindowsStyle), "C:\\dir\\x.txt");
    // POSIX has no drives: a two-character folder is an ordinary folder.
    EXPECT_EQ(folderAsShown("ab", kPosixStyle), "ab");
    EXPECT_EQ(joinEntry("", "x.txt", kPosixStyle), "/x.txt");
    EXPECT_EQ(joinEntry("/", "x.txt", kPosixStyle), "/x.txt");
}

TEST(EntryPath, ListSeparators) {
    // Forward slashes become backslashes only in Windows style.
    EXPECT_EQ(toListSeparators("C:/a/b.txt", kWindowsStyle), "C:\\a\\b.txt");
    EXPECT_EQ(toListSeparators("/a/b.txt", kPosixStyle), "/a/b.txt");
}

}  // namespace
}  // namespace quillmark
