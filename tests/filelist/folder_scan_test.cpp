/*
 * Tests scanFolder with a FolderFilter built from an extension pattern such as "*.txt,文本文件" and an
 * expression that may carry a label after "||". The fixture fills a temporary folder with varied
 * names and a subfolder named sub.txt; names() strips the folder prefix and sorts, so those tests
 * compare sets, while scannedNames keeps the scan's own order for the order tests. Further tests
 * cover symlinks, the program's own temporaries, errors for bad folders or expressions, and the
 * helpers that split filter texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "filelist/folder_scan.h"
#include "support/temp_dir.h"
#include "text/regex.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

class FolderScan : public ::testing::Test {
  protected:
    void SetUp() override {
        // Case variants, a double extension, a name without a dot, a hidden file, non-ASCII and
        // digit-bearing names give each filter something to take or leave.
        for (const char* name :
             {"a.txt", "B.TXT", "notes.txt.bak", "xtxt", ".hidden", "c.html", "d.htm", "e.HTML",
              "readme", "第一章.txt", "my-file_1.txt", "v1.2.txt"}) {
            std::ofstream(dir_.path() / name) << "x";
        }
        // A folder that looks like a text file, with a file inside it, shows that folders are not
        // listed and the scan does not descend.
        fs::create_directory(dir_.path() / "sub.txt");
        std::ofstream(dir_.path() / "sub.txt" / "inner.txt") << "x";
    }

    std::vector<std::string> names(std::string_view ext, std::string_view regex) {
        std::vector<std::string> out;
        for (const std::string& entry :
             scanFolder(dir_.path().string(), FolderFilter(ext, regex))) {
            // rfind at position 0 is a starts-with test: every entry must be the folder, one "/",
            // then the name.
            EXPECT_EQ(entry.rfind(dir_.path().string() + "/", 0), 0u) << entry;
            out.push_back(entry.substr(dir_.path().string().size() + 1));
        }
        // Sorted so the comparison does not depend on the scan's order.
        std::sort(out.begin(), out.end());
        return out;
    }

    testkit::TempDir dir_;
};

using Names = std::vector<std::string>;

TEST_F(FolderScan, AllFilesPresetsTakeEveryRegularFileButNoSubfolder) {
    EXPECT_EQ(names("*.*,所有文件", ".*||所有文件"),
              (Names{".hidden", "B.TXT", "a.txt", "c.html", "d.htm", "e.HTML", "my-file_1.txt",
                     "notes.txt.bak", "readme", "v1.2.txt", "xtxt", "第一章.txt"}));
}

// The key "txt" is a plain ending of the lower-cased path with no dot required, so "xtxt" and
// "B.TXT" are taken while "notes.txt.bak" is not.
TEST_F(FolderScan, ExtensionKeyIsAPlainEndingOfTheLowerCasedPath) {
    EXPECT_EQ(names("*.txt,文本文件", ".*"),
              (Names{"B.TXT", "a.txt", "my-file_1.txt", "v1.2.txt", "xtxt", "第一章.txt"}));
    // The key is compared as spelled: capitals take nothing.
    EXPECT_EQ(names("*.TXT,文本文件", ".*"), Names{});
}

// A key with wildcards is matched against the extension alone: "xtxt" has none, so "*.t?t" leaves
// it out even though "*.txt" took it.
TEST_F(FolderScan, WildcardKeyMatchesTheExtension) {
    EXPECT_EQ(names("*.htm*,网页文件", ".*"), (Names{"c.html", "d.htm", "e.HTML"}));
    EXPECT_EQ(names("*.t?t", ".*"),
              (Names{"B.TXT", "a.txt", "my-file_1.txt", "v1.2.txt", "第一章.txt"}));
}

// Without a dot the whole pattern is the key: "*" and the empty pattern take the same files as
// "*.*", and "html" leaves out "d.htm".
TEST_F(FolderScan, PatternWithoutDotIsItsOwnKey) {
    EXPECT_EQ(names("*", ".*"), names("*.*", ".*"));
    EXPECT_EQ(names("", ".*"), names("*.*", ".*"));
    EXPECT_EQ(names("html,网页", ".*"), (Names{"c.html", "e.HTML"}));
}

TEST_F(FolderScan, ExpressionSeesTheNameUpToItsFirstDot) {
    // ".hidden" is tested as the empty text; "v1.2.txt" as "v1".
    EXPECT_EQ(
        names("*.*", "^[a-zA-Z\\-_\\. ]+$||常见字母文件名"),
        (Names{"B.TXT", "a.txt", "c.html", "d.htm", "e.HTML", "notes.txt.bak", "readme", "xtxt"}));
    // Here \w accepts digits and the Han name as well.
    EXPECT_EQ(names("*.*", "^[\\w\\-\\. ]+$"),
              (Names{"B.TXT", "a.txt", "c.html", "d.htm", "e.HTML", "my-file_1.txt",
                     "notes.txt.bak", "readme", "v1.2.txt", "xtxt", "第一章.txt"}));
    // Only ".hidden" has nothing before its first dot.
    EXPECT_EQ(names("*.*", "^$"), (Names{".hidden"}));
    // Every name has a letter before its first dot or nothing at all, and the + needs at least one
    // character, so nothing is taken.
    EXPECT_EQ(names("*.*", "^[\\d \\-_\\.]+$||纯数字文件名"), Names{});
}

// The label after "||" is cut off before compiling, so the error reports only the expression part,
// and it is thrown by the constructor before any folder is read.
TEST_F(FolderScan, RejectedExpressionIsReportedBeforeReading) {
    try {
        FolderFilter filter("*.*", "第[一二||坏的");
        FAIL() << "accepted";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.pattern(), U"第[一二");
    }
}

// Both a path that does not exist and a path to a regular file throw FolderScanError.
TEST_F(FolderScan, MissingFolderIsAnError) {
    EXPECT_THROW(scanFolder((dir_.path() / "missing").string(), FolderFilter("*.*", ".*")),
                 FolderScanError);
    EXPECT_THROW(scanFolder((dir_.path() / "a.txt").string(), FolderFilter("*.*", ".*")),
                 FolderScanError);
}

// A folder given with a trailing "/" yields entries with a single separator.
TEST_F(FolderScan, FolderWithTrailingSeparatorGetsNoSecondOne) {
    const auto entries = scanFolder(dir_.path().string() + "/", FolderFilter("*.htm", ".*"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], dir_.path().string() + "/d.htm");
}

// The names of a scan's entries, in the scan's order.
std::vector<std::string> scannedNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const std::string& entry : scanFolder(folder.string(), FolderFilter("*.*", ".*"))) {
        out.push_back(fs::path(entry).filename().string());
    }
    return out;
}

// Links are left out whatever their target: a file outside the folder, a file inside it, a folder,
// and a target that does not exist.
TEST(FolderScanLinks, PlantedLinksAreSkippedWhereverTheyPoint) {
    testkit::TempDir dir;
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "dl" / "sub");
    dir.write("home/precious.bin", "keep me");
    dir.write("dl/chapter2.txt", "x");
    fs::create_symlink("../home/precious.bin", dir.path() / "dl" / "chapter1.txt");
    fs::create_symlink("chapter2.txt", dir.path() / "dl" / "chapter3.txt");  // inside, still a link
    fs::create_symlink("../home", dir.path() / "dl" / "folder.txt");
    fs::create_symlink("../nowhere.txt", dir.path() / "dl" / "dangling.txt");
    EXPECT_EQ(scannedNames(dir.path() / "dl"), Names{"chapter2.txt"});
}

// Only names of the exact form ".quillmark-" followed by three number groups and ".tmp" are
// hidden; an added extension, a missing leading dot or a word in place of the numbers makes a name
// ordinary.
TEST(FolderScanTemporaries, OurTemporariesAreNeverListed) {
    testkit::TempDir dir;
    // Ours, from this run or from one killed long ago, and names that only
    // look alike.
    for (const char* name : {".quillmark-4242-7-123456.tmp", ".quillmark-1-1-1.tmp", "chapter.txt",
                             ".quillmark-4242-7-123456.tmp.txt", "quillmark-4242-7-123456.tmp",
                             ".quillmark-notes.tmp"}) {
        dir.write(name, "x");
    }
    EXPECT_EQ(scannedNames(dir.path()),
              (Names{".quillmark-4242-7-123456.tmp.txt", ".quillmark-notes.tmp", "chapter.txt",
                     "quillmark-4242-7-123456.tmp"}));
}

// Names are compared by code point after ignoring case, with no numeric sorting, so 第10章 comes
// before 第1章 because 0 sorts before 章. Names equal but for case fall back to plain code point
// order, capitals first. "a" before "A.b" before "ab" because a prefix comes first and "." sorts
// before "b".
TEST(FolderScanOrder, ByNameIgnoringCaseInCodePointOrder) {
    struct Case {
        const char* what;
        Names created;
        Names listed;
    };
    const Case cases[] = {
        {"digits compare one by one",
         {"第2章.txt", "第10章.txt", "第1章.txt"},
         {"第10章.txt", "第1章.txt", "第2章.txt"}},
        {"case is ignored",
         {"b.txt", "B2.txt", "a.txt", "A1.txt"},
         {"a.txt", "A1.txt", "b.txt", "B2.txt"}},
        {"a capital sorts as its small letter",
         {"_x.txt", "Zeta.txt", "y.txt"},
         {"_x.txt", "y.txt", "Zeta.txt"}},
        {"names equal but for case keep a fixed order",
         {"readme", "Readme", "README"},
         {"README", "Readme", "readme"}},
        {"Latin before Greek before Han",
         {"第一章.txt", "Ω.txt", "abc.txt", "ω2.txt"},
         {"abc.txt", "Ω.txt", "ω2.txt", "第一章.txt"}},
        {"a shorter name first", {"ab", "a", "A.b"}, {"a", "A.b", "ab"}},
    };
    for (const Case& c : cases) {
        testkit::TempDir dir;
        for (const std::string& name : c.created) {
            dir.write(name, "x");
        }
        EXPECT_EQ(scannedNames(dir.path()), c.listed) << c.what;
    }
}

// extensionKey takes the text after the first dot up to the next dot or comma, so "a.b.c,x" gives
// "b". regexFilterExpression cuts only at "||", keeping a single "|". fileTypesFor turns
// "pattern,label" into a type and adds the all-files type unless the pattern is already "*.*";
// extra fields are dropped and a missing label is replaced by the pattern.
TEST(FilterTexts, PartsAndTypeLists) {
    EXPECT_EQ(extensionKey("*.txt,文本文件"), "txt");
    EXPECT_EQ(extensionKey("*.*,所有文件"), "*");
    EXPECT_EQ(extensionKey("*.htm*,网页文件"), "htm*");
    EXPECT_EQ(extensionKey("a.b.c,x"), "b");
    EXPECT_EQ(regexFilterExpression(".*||所有文件"), ".*");
    EXPECT_EQ(regexFilterExpression("a|b"), "a|b");
    EXPECT_EQ(fileTypesFor("*.*,所有文件"), (std::vector<FileType>{{"所有文件", "*.*"}}));
    EXPECT_EQ(fileTypesFor("*.txt,文本文件"),
              (std::vector<FileType>{{"文本文件", "*.txt"}, {"所有文件", "*.*"}}));
    EXPECT_EQ(fileTypesFor("*.txt,文本文件,多余"),
              (std::vector<FileType>{{"文本文件", "*.txt"}, {"所有文件", "*.*"}}));
    EXPECT_EQ(fileTypesFor("*.log"),
              (std::vector<FileType>{{"*.log", "*.log"}, {"所有文件", "*.*"}}));
}

}  // namespace
}  // namespace quillmark
