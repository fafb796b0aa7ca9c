#include "filelist/folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "text/regex.h"

namespace quillmark {
namespace {

TEST(FolderScan, ExtensionKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"*.txt,文本文件", "txt"},
        {"*.*,所有文件", "*"},
        {"*.htm*,网页文件", "htm*"},
        {"*.tar.gz,压缩", "tar"},
        {"*,任意", "*"},
        {"txt", "txt"},
        {"", ""},
        {"*.txt", "txt"},
    };
    for (const auto& [filter, key] : cases) {
        EXPECT_EQ(extensionKey(filter), key) << filter;
    }
    EXPECT_EQ(regexFilterExpression(".*||所有文件"), ".*");
    EXPECT_EQ(regexFilterExpression("^a||b||c"), "^a");
    EXPECT_EQ(regexFilterExpression("^a"), "^a");
}

TEST(FolderScan, FileTypes) {
    EXPECT_EQ(fileTypesFor("*.*,所有文件"), (std::vector<FileType>{{"所有文件", "*.*"}}));
    EXPECT_EQ(fileTypesFor("*.txt,文本文件,x"),
              (std::vector<FileType>{{"文本文件", "*.txt"}, {"所有文件", "*.*"}}));
    EXPECT_EQ(fileTypesFor("*.log"),
              (std::vector<FileType>{{"*.log", "*.log"}, {"所有文件", "*.*"}}));
}

struct ScanCase {
    const char* name;
    const char* extension;
    const char* expression;
    std::vector<std::string> names;
};

TEST(FolderScan, TakesRegularFilesPassingBothFilters) {
    testkit::TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    for (const char* name : {"a.txt", "B.TXT", "mytxt", ".hidden.txt", "x.y.txt", "note.md",
                             "page.htm", "p2.html", "中文.txt", "sub/c.txt", "123.txt"}) {
        std::ofstream(dir.path() / name) << "x";
    }
    const std::vector<ScanCase> cases = {
        {"all",
         "*.*,所有文件",
         ".*||所有文件",
         {".hidden.txt", "123.txt", "B.TXT", "a.txt", "mytxt", "note.md", "p2.html", "page.htm",
          "x.y.txt", "中文.txt"}},
        {"txt ending",
         "*.txt,文本文件",
         ".*",
         {".hidden.txt", "123.txt", "B.TXT", "a.txt", "mytxt", "x.y.txt", "中文.txt"}},
        {"capital key", "*.TXT,文本文件", ".*", {}},
        {"htm wildcard", "*.htm*,网页文件", ".*", {"p2.html", "page.htm"}},
        {"letters",
         "*.*,所有文件",
         "^[a-zA-Z\\-_\\. ]+$",
         {"B.TXT", "a.txt", "mytxt", "note.md", "page.htm", "x.y.txt"}},
        {"digits", "*.*,所有文件", "^[\\d \\-_\\.]+$", {"123.txt"}},
        {"empty stem passes .*", "*.*,所有文件", "^$", {".hidden.txt"}},
        {"unanchored", "*.txt,文本文件", "文", {"中文.txt"}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderFilter filter(c.extension, c.expression);
        std::vector<std::string> got = scanFolder(dir.path().string(), filter);
        std::sort(got.begin(), got.end());
        std::vector<std::string> expected;
        for (const std::string& name : c.names) {
            expected.push_back(dir.path().string() + "/" + name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(FolderScan, RefusedExpressionAndMissingFolder) {
    EXPECT_THROW(FolderFilter("*.*", "([||x"), RegexError);
    const FolderFilter filter("*.*", ".*");
    EXPECT_THROW(scanFolder("/nonexistent/quillmark-folder", filter), FolderScanError);
}

}  // namespace
}  // namespace quillmark
