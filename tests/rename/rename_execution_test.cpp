#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "rename/rename_execution.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

class RenameExecution : public ::testing::Test {
  protected:
    void write(const std::string& name, const std::string& content) {
        std::ofstream(dir_.path() / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_.path() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) { return fs::exists(dir_.path() / name); }
    RenameRow row(const std::string& oldName, const std::string& newBase,
                  const std::string& extension) {
        return {folder(), oldName, newBase, extension, ""};
    }
    std::string folder() const { return dir_.path().string(); }
    std::vector<std::string> marks(const RenameReport& report) {
        std::vector<std::string> out;
        for (const auto& outcome : report.outcomes) {
            out.push_back(renameMark(outcome));
        }
        return out;
    }

    testkit::TempDir dir_;
};

using Marks = std::vector<std::string>;

TEST_F(RenameExecution, ExistingTargetFailsItsRowOnly) {
    write("a.txt", "A");
    write("b.txt", "B");
    write("c.txt", "C");
    write("B2.txt", "already here");
    const RenameReport report = renameFiles(
        {row("a.txt", "A2", "txt"), row("b.txt", "B2", "txt"), row("c.txt", "C2", "txt")});
    EXPECT_EQ(marks(report), (Marks{"√", "×", "√"}));
    EXPECT_EQ(report.summary, (Notice{NoticeKind::Warning, "更名完成",
                                      "更名文件共有3个，成功更名的有2个，更换失败的有1个！"}));
    EXPECT_EQ(report.outcomes[0].newPath, folder() + "/A2.txt");
    EXPECT_TRUE(report.outcomes[1].newPath.empty());
    EXPECT_FALSE(report.outcomes[1].reason.empty());
    EXPECT_EQ(read("B2.txt"), "already here");
    EXPECT_EQ(read("b.txt"), "B");
    EXPECT_EQ(read("C2.txt"), "C");
}

TEST_F(RenameExecution, RowsRunInOrderWhateverTheJobs) {
    // a -> b fails only because b is still there when its row runs.
    for (const unsigned jobs : {1u, 4u}) {
        fs::remove_all(dir_.path());
        fs::create_directory(dir_.path());
        write("a.txt", "A");
        write("b.txt", "B");
        const RenameReport report =
            renameFiles({row("a.txt", "b", "txt"), row("b.txt", "c", "txt")}, {.jobs = jobs});
        EXPECT_EQ(marks(report), (Marks{"×", "√"})) << jobs;
        EXPECT_EQ(read("a.txt"), "A");
        EXPECT_EQ(read("c.txt"), "B");
    }
}

TEST_F(RenameExecution, CancelLeavesTheLaterRowsUntried) {
    write("a.txt", "A");
    write("b.txt", "B");
    std::atomic<bool> cancel{false};
    const RunSettings settings{.cancel = &cancel,
                               .progress = [&](const RunProgress& p) { cancel = p.done == 1; }};
    const RenameReport report =
        renameFiles({row("a.txt", "A2", "txt"), row("b.txt", "B2", "txt")}, settings);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(marks(report), (Marks{"√"}));
    // One message: nothing claims success before the cancel is told.
    EXPECT_EQ(report.summary,
              (Notice{NoticeKind::Information, "文件更名",
                      "已取消：处理完1个文件，成功更名1个；其余1个文件未作改动。"}));
    EXPECT_TRUE(exists("A2.txt"));
    EXPECT_TRUE(exists("b.txt"));
}

TEST_F(RenameExecution, AllSucceed) {
    write("a.txt", "A");
    write("b.txt", "B");
    const RenameReport report =
        renameFiles({row("a.txt", "第1章", "txt"), row("b.txt", "x", "md")});
    EXPECT_EQ(marks(report), (Marks{"√", "√"}));
    EXPECT_EQ(report.summary, (Notice{NoticeKind::Information, "更名成功", "已成功更名2个!"}));
    EXPECT_EQ(read("第1章.txt"), "A");
    EXPECT_EQ(read("x.md"), "B");
}

TEST_F(RenameExecution, SwapFailsForBothRows) {
    write("a", "A");
    write("b", "B");
    const RenameReport report = renameFiles({row("a", "b", ""), row("b", "a", "")});
    EXPECT_EQ(marks(report), (Marks{"×", "×"}));
    EXPECT_EQ(read("a"), "A");
    EXPECT_EQ(read("b"), "B");
}

TEST_F(RenameExecution, OfTwoEqualNewNamesTheLaterFails) {
    write("a.txt", "A");
    write("b.txt", "B");
    const RenameReport report =
        renameFiles({row("a.txt", "same", "txt"), row("b.txt", "same", "txt")});
    EXPECT_EQ(marks(report), (Marks{"√", "×"}));
    EXPECT_EQ(read("same.txt"), "A");
    EXPECT_EQ(read("b.txt"), "B");
}

TEST_F(RenameExecution, EmptyExtensionGivesANameWithoutDot) {
    write("a.txt", "A");
    const RenameReport report = renameFiles({row("a.txt", "plain", "")});
    EXPECT_EQ(marks(report), Marks{"√"});
    EXPECT_EQ(read("plain"), "A");
    EXPECT_FALSE(exists("plain."));
}

TEST_F(RenameExecution, UnchangedNameIsRenamedAndMissingSourceIsReported) {
    write("a.txt", "A");
    const RenameReport report = renameFiles(
        {row("a.txt", "a", "txt"), row("gone.txt", "g", "txt"), row("gone.txt", "gone", "txt")});
    EXPECT_EQ(marks(report), (Marks{"√", "×", "×"}));
    EXPECT_EQ(report.outcomes[0].newPath, folder() + "/a.txt");
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_FALSE(exists("g.txt"));
    EXPECT_FALSE(exists("gone.txt"));
}

// A rule that leaves some names as they were: those rows are renamed onto
// themselves, marked "√" and counted.
TEST_F(RenameExecution, RulesThatKeepNamesCountThemAsRenamed) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::function<RenamePreview(const std::vector<std::string>&)> preview;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"upper case on Chinese names",
         {"第1章.txt", "第二章 开端.txt", "序言b.txt"},
         [](const auto& list) { return previewRenameRule(list, "文件名转换成大写"); },
         {"第1章.txt", "第二章 开端.txt", "序言B.txt"}},
        {"extension rule over mixed files",
         {"a.txt", "b.htm", "c", "d.TXT"},
         [](const auto& list) {
             return previewRenameExtension(list, {"txt,文本文件", "txt"});
         },
         {"a.txt", "b.htm", "c", "d.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testkit::TempDir dir;
        std::vector<std::string> list;
        for (const std::string& name : c.files) {
            std::ofstream(dir.path() / name) << name;
            list.push_back(dir.path().string() + "/" + name);
        }
        const RenamePreview preview = c.preview(list);
        ASSERT_TRUE(preview.rows);
        const RenameReport report = renameFiles(*preview.rows);
        EXPECT_EQ(marks(report), Marks(c.files.size(), "√"));
        EXPECT_EQ(report.summary, (Notice{NoticeKind::Information, "更名成功",
                                          "已成功更名" + std::to_string(c.files.size()) + "个!"}));
        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            after.push_back(entry.path().filename().string());
        }
        std::sort(after.begin(), after.end());
        std::vector<std::string> expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

TEST_F(RenameExecution, EntriesThatAreNoFilesFailUntried) {
    fs::create_directory(dir_.path() / "folder");
    fs::create_directory_symlink(dir_.path() / "folder", dir_.path() / "to-folder");
    fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "dangling");
    ASSERT_EQ(mkfifo((dir_.path() / "pipe").c_str(), 0600), 0);
    write("a.txt", "A");
    fs::create_symlink(dir_.path() / "a.txt", dir_.path() / "to-a");
    const RenameReport report =
        renameFiles({row("folder", "x", ""), row("to-folder", "y", ""), row("dangling", "z", ""),
                     row("pipe", "p", ""), row("folder", "folder", ""), row("to-a", "link", "")});
    EXPECT_EQ(marks(report), (Marks{"×", "×", "×", "×", "×", "√"}));
    EXPECT_EQ(report.outcomes[0].reason, "是文件夹，不是文件");
    EXPECT_EQ(report.outcomes[1].reason, "是文件夹，不是文件");
    EXPECT_EQ(report.outcomes[2].reason, "是指向不存在之处的链接，不是文件");
    EXPECT_EQ(report.outcomes[3].reason, "不是普通文件");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "folder"));
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "to-folder"));
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "dangling"));
    EXPECT_FALSE(exists("x") || exists("y") || fs::is_symlink(dir_.path() / "z") || exists("p"));
    // A link to a file is the user's choice: the link itself gets the name.
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "link"));
    EXPECT_EQ(read("a.txt"), "A");
}

TEST_F(RenameExecution, NoRowsIsReportedAndNothingTried) {
    const RenameReport report = renameFiles({});
    EXPECT_TRUE(report.outcomes.empty());
    EXPECT_EQ(report.summary,
              (Notice{NoticeKind::Information, "文件更名", "请加入要更名的文件！"}));
}

TEST_F(RenameExecution, NewNamesThatAreNoPlainNameFailUntried) {
    fs::create_directory(dir_.path() / "sub");
    write("a.txt", "A");
    // The half-width rule turns "／" into "/"; a NUL would cut the path.
    const RenameReport report =
        renameFiles({row("a.txt", "sub/a", "txt"), row("a.txt", "..", ""), row("a.txt", "", ""),
                     row("a.txt", std::string("a\0b", 3), "txt")});
    EXPECT_EQ(marks(report), (Marks{"×", "×", "×", "×"}));
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_FALSE(exists("sub/a.txt"));
    EXPECT_FALSE(exists("a"));
}

TEST_F(RenameExecution, ListEntriesFollowTheirFilesOnly) {
    write("a.txt", "A");
    write("b.txt", "B");
    const std::vector<RenameRow> rows{row("a.txt", "a2", "txt"), row("b.txt", "b2", "txt")};
    const RenameReport report = renameFiles(rows);
    const std::string a = folder() + "/a.txt";
    const std::string b = folder() + "/b.txt";
    using Updates = std::vector<std::pair<std::size_t, std::string>>;
    EXPECT_EQ(listUpdatesAfterRename({a, b}, rows, report),
              (Updates{{0, folder() + "/a2.txt"}, {1, folder() + "/b2.txt"}}));
    // Reversed since the preview: the positions hold other files now.
    EXPECT_EQ(listUpdatesAfterRename({b, a}, rows, report), Updates{});
    // Shortened since the preview.
    EXPECT_EQ(listUpdatesAfterRename({a}, rows, report), (Updates{{0, folder() + "/a2.txt"}}));
}

TEST_F(RenameExecution, TargetPathJoinsFolderNameAndExtension) {
    EXPECT_EQ(renameTargetPath({"/d", "a.txt", "b", "md", ""}), "/d/b.md");
    EXPECT_EQ(renameTargetPath({"/d", "a.txt", "b", "", ""}), "/d/b");
    EXPECT_EQ(renameSourcePath({"", "a.txt", "b", "", ""}), "/a.txt");
}

}  // namespace
}  // namespace quillmark
