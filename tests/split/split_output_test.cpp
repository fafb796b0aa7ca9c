/*
 * Tests the split pipeline end to end on real files: each test builds sources in a temporary
 * folder, plans with planSplit, vets the plan with checkSplitOutput, writes with
 * writeToCuttingFile and, where needed, removes sources with deleteSplitSources, then checks the
 * bytes on disk, the write result and the notice texts. The calls must run in that order, because
 * writing takes the plan and deletion takes the write result. Some tests change files between
 * planning and writing, or set process-wide hooks and failure points, to show that a run catches
 * changes made after its checks. A test that sets a hook or failure point resets it before its
 * assertions so later tests run normally.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "output/staged_file.h"
#include "split/split_output.h"
#include "split/split_plan.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::TempDir;

// Root of the golden folders; the path comes from a compile definition. Each golden folder holds a
// source together with the exact pieces expected beside it.
const std::string kGolden = QUILLMARK_SPLIT_GOLDEN;

// One run's outcome: the plan, the refusal from the output check if there was one, and the write
// result, which stays default-constructed when the run was refused.
struct SplitRun {
    SplitPlan plan;
    std::optional<Notice> refusal;
    SplitWriteResult written;
};

// Plans, guards and writes, as the tab does.
SplitRun split(const SplitSettings& settings, const RunSettings& run = {}) {
    // EXPECT rather than ASSERT, so a bad plan is reported and the test still reaches its own
    // checks.
    SplitPlanResult planned = planSplit(settings, run);
    EXPECT_EQ(planned.status, SplitStatus::Done);
    SplitRun result{std::move(planned.plan), std::nullopt, {}};
    // The refusal is computed before anything is written; when there is one, writing is skipped,
    // which is what lets the clash tests demand an untouched folder.
    result.refusal = checkSplitOutput(result.plan, settings.files);
    if (!result.refusal) {
        result.written = writeToCuttingFile(result.plan, settings.files, run);
    }
    return result;
}

// Compares the temporary folder with a golden folder: first the sorted file names, then each
// file's bytes, naming any file that differs.
void expectGolden(const TempDir& dir, const std::string& golden) {
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(golden)) {
        expected.push_back(entry.path().filename().string());
    }
    std::sort(expected.begin(), expected.end());
    // The source copied into the folder is part of the golden listing too, so a missing or extra
    // piece fails here before any bytes are compared.
    ASSERT_EQ(dir.names(), expected);
    for (const std::string& name : expected) {
        EXPECT_EQ(readBytes(dir.file(name)), readBytes(golden + "/" + name)) << name;
    }
}

TEST(SplitOutput, ChapterPiecesAsGolden) {
    TempDir dir;
    const std::string source = kGolden + "/chapters/novel.txt";
    fs::copy_file(source, dir.file("novel.txt"));
    // Default settings split by chapter; the done notice below reports one source split into two
    // pieces.
    const SplitRun run = split({.files = {dir.file("novel.txt")}});
    ASSERT_FALSE(run.refusal) << run.refusal->text;
    EXPECT_EQ(run.written.status, SplitStatus::Done);
    expectGolden(dir, kGolden + "/chapters");
    // The notice is compared whole: kind, title and text.
    EXPECT_EQ(splitDoneNotice({dir.file("novel.txt")}, run.plan, run.written, false),
              (Notice{NoticeKind::Information, "分割文件", "成功将1个文件分割为2个文件！"}));
}

TEST(SplitOutput, LinePiecesInTheSourcesLabelAsGolden) {
    TempDir dir;
    fs::copy_file(kGolden + "/lines/lines.txt", dir.file("lines.txt"));
    // The line count is given as text, as a settings field would hold it; with two lines per piece
    // the golden folder fixes the names and bytes.
    const SplitRun run = split({.files = {dir.file("lines.txt")},
                                .rule = SplitRule::Lines,
                                .lineCount = "2",
                                .naming = 3});
    ASSERT_FALSE(run.refusal) << run.refusal->text;
    EXPECT_EQ(run.written.status, SplitStatus::Done);
    expectGolden(dir, kGolden + "/lines");
}

TEST(SplitOutput, OwnFoldersOrOneChosenFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "x");
    fs::create_directories(dir.path() / "y");
    fs::create_directories(dir.path() / "out");
    const std::string a = dir.write("x/a.txt", "一\n二\n");
    const std::string b = dir.write("y/b.txt", "三\n");
    // No line count is set, and each one-line source still yields one piece per line. The numbers
    // run on across sources (01 and 02 for a, 03 for b), and each piece goes beside its own
    // source.
    SplitRun run = split({.files = {a, b}, .rule = SplitRule::Lines, .naming = 6});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    // The LF line ends of the source come out as CR LF in the pieces.
    EXPECT_EQ(readBytes(dir.file("x/01.txt")), "一\r\n");
    EXPECT_EQ(readBytes(dir.file("x/02.txt")), "二\r\n");
    EXPECT_EQ(readBytes(dir.file("y/03.txt")), "三\r\n");

    // With naming 1, names are the source's stem and then the number, and all pieces land in the
    // chosen folder. The numbering is the same as in the run above.
    run = split({.files = {a, b},
                 .rule = SplitRule::Lines,
                 .outputToSourceFolder = false,
                 .outputFolder = dir.file("out"),
                 .naming = 1});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    // The lambda collects and sorts the folder's names so the comparison does not depend on
    // directory order.
    EXPECT_EQ((std::vector<std::string>{"a 01.txt", "a 02.txt", "b 03.txt"}), [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path() / "out")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }());
}

// The plan holds four pieces, two per listing. Only two files are written, because the second
// listing's pieces have the same names and bytes. The notice still counts two sources and four
// pieces.
TEST(SplitOutput, SourceListedTwice) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一章\n甲\n第二章\n乙\n");
    // Lines under rule 2: the second listing's pieces are the same files.
    SplitRun run =
        split({.files = {a, a}, .rule = SplitRule::Lines, .lineCount = "2", .naming = 2});
    ASSERT_FALSE(run.refusal) << run.refusal->text;
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    EXPECT_EQ(run.plan.pieces.size(), 4u);
    EXPECT_EQ(run.written.written.size(), 2u);
    EXPECT_EQ(readBytes(dir.file("01 a.txt")), "第一章\r\n甲\r\n");
    EXPECT_EQ(readBytes(dir.file("02 a.txt")), "第二章\r\n乙\r\n");
    EXPECT_EQ(splitDoneNotice({a, a}, run.plan, run.written, false).text,
              "成功将2个文件分割为4个文件！");

    // Chapters: the second listing's pieces get new numbers.
    run = split({.files = {a, a}});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    EXPECT_EQ(run.written.written.size(), 4u);
    EXPECT_EQ(readBytes(dir.file("04 第二章.txt")), "第二章\r\n乙\r\n");

    // Deleting a source listed twice removes it once and reports it neither as undeleted nor as
    // kept.
    const SplitDeletion deletion = deleteSplitSources({a, a}, run.written);
    EXPECT_TRUE(deletion.undeleted.empty());
    EXPECT_TRUE(deletion.kept.empty());
    EXPECT_FALSE(fs::exists(a));
}

TEST(SplitOutput, SameFileUnderTwoSpellingsIsOneSource) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    // The same file reached through "." is treated as one source. It is not refused as a clash,
    // and only its two one-line pieces are written.
    const std::string other = (dir.path() / "." / "a.txt").string();
    const SplitRun run =
        split({.files = {a, other}, .rule = SplitRule::Lines, .lineCount = "1", .naming = 3});
    ASSERT_FALSE(run.refusal) << run.refusal->text;
    EXPECT_EQ(run.written.status, SplitStatus::Done);
    EXPECT_EQ(run.written.written.size(), 2u);
}

TEST(SplitOutput, ClashesAreRefusedBeforeWriting) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        std::vector<std::string> listed;
        SplitSettings settings;
        // Only the start of the refusal text is fixed; the paths that follow it vary with the
        // temporary folder.
        std::string expected;  // the start of the refusal
    };
    // Cases in order: a piece name equal to a later listed file; a title-named piece equal to its
    // own source; two equal chapter titles; two same-named sources sent into one folder; an output
    // folder placed under a regular file.
    const Case cases[] = {
        {"a piece is a later listed file",
         {{"a.txt", "一\n二\n"}, {"01 a.txt", "别的文件\n"}},
         {"a.txt", "01 a.txt"},
         {.rule = SplitRule::Lines, .naming = 2},
         "分割文件会覆盖列表中的文件，未写入任何文件：\n"},
        {"a piece is its own source",
         {{"第一章.txt", "第一章\n正文\n"}},
         {"第一章.txt"},
         {.naming = 4},
         "分割文件会覆盖列表中的文件，未写入任何文件：\n"},
        {"two equal titles under rule 4",
         {{"a.txt", "第一章\n甲\n第一章\n乙\n"}},
         {"a.txt"},
         {.naming = 4},
         "两个分割文件同名，后写的会覆盖先写的，未写入任何文件：\n"},
        {"equally named sources into one folder",
         {{"x/a.txt", "一\n"}, {"y/a.txt", "二\n"}},
         {"x/a.txt", "y/a.txt"},
         {.rule = SplitRule::Lines,
          .outputToSourceFolder = false,
          .outputFolder = "out",
          .naming = 2},
         "两个分割文件同名，后写的会覆盖先写的，未写入任何文件：\n"},
        {"an output folder under a regular file",
         {{"a.txt", "一\n"}},
         {"a.txt"},
         {.rule = SplitRule::Lines,
          .outputToSourceFolder = false,
          .outputFolder = "a.txt/out",
          .naming = 2},
         "输出文件夹不存在，未写入任何文件：\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir.path() / "x");
        fs::create_directories(dir.path() / "y");
        fs::create_directories(dir.path() / "out");
        // Writes each case's files. The folders x, y and out are made first, so "x/a.txt" and the
        // like have somewhere to go.
        for (const auto& [name, content] : c.files) {
            dir.write(name, content);
        }
        SplitSettings settings = c.settings;
        for (const std::string& name : c.listed) {
            settings.files.push_back(dir.file(name));
        }
        // The case gives the output folder relative to the test folder; here it becomes a full
        // path inside this run's temporary folder.
        if (!settings.outputToSourceFolder) {
            settings.outputFolder = dir.file(settings.outputFolder);
        }
        // Taken before the run so that any file created or removed by a refused run shows up as a
        // difference.
        const auto before = dir.names();
        const SplitRun run = split(settings);
        ASSERT_TRUE(run.refusal) << c.name;
        EXPECT_EQ(run.refusal->kind, NoticeKind::Error) << c.name;
        EXPECT_EQ(run.refusal->title, "文件分割") << c.name;
        // rfind with position 0 equals 0 only when the text begins with the expected words.
        EXPECT_EQ(run.refusal->text.rfind(c.expected, 0), 0u)
            << c.name << ": " << run.refusal->text;
        EXPECT_EQ(dir.names(), before) << c.name;
        // The shared out folder must stay empty in every case, including the cases that write
        // beside their sources.
        EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << c.name;
        for (const auto& [name, content] : c.files) {
            EXPECT_EQ(readBytes(dir.file(name)), content) << c.name;
        }
    }
}

TEST(SplitOutput, AFailedPieceDeletesNothingAndSaysWhatWasWritten) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n三\n");
    // A file marked read-only is not replaced, also for root.
    dir.write("02 a.txt", "别人的\n");
    // The clashing "02 a.txt" is made read-only after writing, so replacing it must fail during
    // writing, not during the check.
    fs::permissions(dir.file("02 a.txt"), fs::perms::owner_read);
    const SplitRun run = split({.files = {a}, .rule = SplitRule::Lines, .naming = 2});
    ASSERT_FALSE(run.refusal) << run.refusal->text;
    // The failure of piece 02 does not stop pieces 01 and 03 from being written. Both are listed
    // in written, in order.
    EXPECT_EQ(run.written.status, SplitStatus::Failed);
    EXPECT_EQ(run.written.written,
              (std::vector<std::string>{dir.file("01 a.txt"), dir.file("03 a.txt")}));
    ASSERT_EQ(run.written.failed.size(), 1u);
    EXPECT_NE(run.written.failed[0].find("02 a.txt"), std::string::npos) << run.written.failed[0];
    // The source whose piece failed is not marked done, so deletion would not remove it.
    EXPECT_FALSE(run.written.sourceDone[0]);
    const Notice notice = splitFailedNotice(run.written);
    EXPECT_EQ(notice.kind, NoticeKind::Error);
    EXPECT_EQ(notice.text.rfind("有1个分割文件未能写入，源文件均未删除：\n", 0), 0u) << notice.text;
    EXPECT_NE(notice.text.find("已写入2个分割文件：\n" + dir.file("01 a.txt") + "\n" +
                               dir.file("03 a.txt")),
              std::string::npos)
        << notice.text;
    // The source still holds its original LF bytes after the failed run.
    EXPECT_EQ(readBytes(a), "一\n二\n三\n");
}

TEST(SplitOutput, FilesWithoutPiecesAreKeptAndNamed) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一章\n甲\n");
    // The sources are one with a chapter, one without any chapter title, one empty and one that
    // does not exist. The run is still Done.
    const std::string none = dir.write("none.txt", "没有章节\n");
    const std::string empty = dir.write("empty.txt", "");
    const std::string missing = dir.file("missing.txt");
    const std::vector<std::string> files{a, none, empty, missing};
    const SplitRun run = split({.files = files});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    // Only the source that gave a piece is deleted; the two readable sources without pieces are
    // reported as kept. The missing file appears only in the notice's unreadable list.
    const SplitDeletion deletion = deleteSplitSources(files, run.written);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(readBytes(none), "没有章节\n");
    EXPECT_TRUE(deletion.undeleted.empty());
    EXPECT_EQ(deletion.kept, (std::vector<std::string>{none, empty}));
    const Notice done = splitDoneNotice(files, run.plan, run.written, true);
    // The notice's opening counts three readable sources split into one piece, plus one unreadable
    // source. It then lists the kept sources in listing order, and the missing path follows.
    EXPECT_EQ(done.text.rfind("分割完成：3个文件分割为1个文件，另有1个文件无法读取，未分割。"
                              "\n\n以下2个文件没有分割出文件，未删除：\n" +
                                  none + "\n" + empty + "\n\n以下1个文件无法读取，未分割：\n",
                              0),
              0u)
        << done.text;
    EXPECT_NE(done.text.find(missing), std::string::npos);
    EXPECT_EQ(done.kind, NoticeKind::Warning);
}

TEST(SplitOutput, ALabelNoCodecWritesGivesGbk) {
    TempDir dir;
    // HZ: the detector names it, no codec writes it.
    std::string hz;
    for (int i = 0; i < 30; ++i) {
        hz += "~{Ub8v9z<R7\"U9:\\?l#,NRCGS&8CQ'O0!#~}\n";
    }
    const std::string a = dir.write("a.txt", hz);
    // All thirty lines fit in one piece, named "01.txt" under naming 6.
    const SplitRun run =
        split({.files = {a}, .rule = SplitRule::Lines, .lineCount = "30", .naming = 6});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    // relabelled records each source written under a label other than its own, as its path, a
    // full-width colon and the label used.
    EXPECT_EQ(run.written.relabelled, (std::vector<std::string>{a + "：GBK"}));
    std::string expected = hz;
    // Turns each LF into CR LF. The next search starts two bytes on, past the inserted pair; for
    // "x\ny\n" the first LF at 1 is replaced, and the search resumes at 3 and finds the next LF at
    // 4.
    for (std::size_t at = expected.find('\n'); at != std::string::npos;
         at = expected.find('\n', at + 2)) {
        expected.replace(at, 1, "\r\n");
    }
    // Apart from line ends, the piece's bytes equal the source's bytes.
    EXPECT_EQ(readBytes(dir.file("01.txt")), expected);
    EXPECT_NE(splitDoneNotice({a}, run.plan, run.written, false).text.find(a + "：GBK"),
              std::string::npos);
}

TEST(SplitOutput, ASourceChangedAfterPlanningGivesNoPiece) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    const std::string b = dir.write("b.txt", "三\n");
    const SplitSettings settings{.files = {a, b}, .rule = SplitRule::Lines, .naming = 1};
    SplitPlanResult planned = planSplit(settings);
    ASSERT_EQ(planned.status, SplitStatus::Done);
    ASSERT_FALSE(checkSplitOutput(planned.plan, settings.files));
    // a is rewritten after the plan was made and checked, so its planned pieces no longer match
    // its contents.
    dir.write("a.txt", "一二\n");
    const SplitWriteResult written = writeToCuttingFile(planned.plan, settings.files);
    // Both planned pieces of a fail and neither is created. b's piece is still written, keeping
    // its planned number 03.
    EXPECT_EQ(written.status, SplitStatus::Failed);
    EXPECT_EQ(written.written, (std::vector<std::string>{dir.file("b 03.txt")}));
    EXPECT_EQ(written.failed.size(), 2u);
    EXPECT_FALSE(fs::exists(dir.file("a 01.txt")));
}

TEST(SplitOutput, CancelledBeforeTheFirstSourceWritesNothing) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    const SplitSettings settings{.files = {a}, .rule = SplitRule::Lines, .naming = 1};
    SplitPlanResult planned = planSplit(settings);
    ASSERT_FALSE(checkSplitOutput(planned.plan, settings.files));
    // The flag is already set when writing starts, so the run stops before its first source and
    // only the source remains in the folder.
    std::atomic<bool> cancel{true};
    const SplitWriteResult written =
        writeToCuttingFile(planned.plan, settings.files, {.cancel = &cancel});
    EXPECT_EQ(written.status, SplitStatus::Cancelled);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(splitCancelledNotice(written).text,
              "分割已取消，源文件均未删除。已写入0个分割文件。");
}

TEST(SplitOutput, AnythingButARegularFileAtAPiecesNameIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const TempDir& dir, const std::string& outside)> plant;
        std::string refusal;
    };
    // Each case plants something at a piece's name in out. Links, whether their target exists or
    // not, get one refusal. Folders and named pipes get another. The dangling link and the folder
    // sit at the second piece's name, so that name is checked as well as the first.
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](const TempDir& dir, const std::string& outside) {
             fs::create_symlink(outside, dir.path() / "out" / "01.txt");
         },
         "分割文件名处已有符号链接，未写入任何文件：\n"},
        {"a link to nothing",
         [](const TempDir& dir, const std::string& outside) {
             fs::create_symlink(outside + ".missing", dir.path() / "out" / "02.txt");
         },
         "分割文件名处已有符号链接，未写入任何文件：\n"},
        {"a folder",
         [](const TempDir& dir, const std::string&) {
             fs::create_directory(dir.path() / "out" / "02.txt");
         },
         "分割文件名处已有文件夹或其他非普通文件，未写入任何文件：\n"},
        {"a named pipe",
         [](const TempDir& dir, const std::string&) {
             // An ASSERT inside the lambda returns only from the lambda; a failed mkfifo is still
             // recorded against the test.
             ASSERT_EQ(::mkfifo(dir.file("out/01.txt").c_str(), 0644), 0);
         },
         "分割文件名处已有文件夹或其他非普通文件，未写入任何文件：\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TempDir elsewhere;
        // The link target lives in a second temporary folder, so the test can check that nothing
        // was written or added there.
        const std::string outside = elsewhere.write("outside.txt", "outside\n");
        fs::create_directory(dir.path() / "out");
        const std::string a = dir.write("a.txt", "一\n二\n");
        c.plant(dir, outside);
        const auto before = dir.names();
        const SplitRun run = split({.files = {a},
                                    .rule = SplitRule::Lines,
                                    .outputToSourceFolder = false,
                                    .outputFolder = dir.file("out"),
                                    .naming = 6});
        ASSERT_TRUE(run.refusal) << c.name;
        EXPECT_EQ(run.refusal->title, "文件分割") << c.name;
        EXPECT_EQ(run.refusal->text.rfind(c.refusal, 0), 0u) << c.name << ": " << run.refusal->text;
        // The refusal names the offending path inside out.
        EXPECT_NE(run.refusal->text.find(dir.file("out/0")), std::string::npos) << c.name;
        EXPECT_EQ(readBytes(outside), "outside\n") << c.name;
        EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"outside.txt"}) << c.name;
        EXPECT_EQ(dir.names(), before) << c.name;
    }
}

TEST(SplitOutput, ALinkPlantedAfterTheChecksIsNeverWrittenThrough) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outside = elsewhere.write("outside.txt", "outside\n");
    const std::string a = dir.write("a.txt", "一\n二\n");
    const SplitSettings settings{.files = {a}, .rule = SplitRule::Lines, .naming = 6};
    SplitPlanResult planned = planSplit(settings);
    ASSERT_EQ(planned.status, SplitStatus::Done);
    ASSERT_FALSE(checkSplitOutput(planned.plan, settings.files));
    // The link appears after checkSplitOutput passed. Writing must catch it by itself, fail that
    // piece, leave the link and its target as they were, and still write the second piece.
    fs::create_symlink(outside, dir.path() / "01.txt");
    const SplitWriteResult written = writeToCuttingFile(planned.plan, settings.files);
    EXPECT_EQ(written.status, SplitStatus::Failed);
    EXPECT_EQ(written.written, std::vector<std::string>{dir.file("02.txt")});
    ASSERT_EQ(written.failed.size(), 1u);
    EXPECT_NE(written.failed[0].find("符号链接"), std::string::npos) << written.failed[0];
    EXPECT_EQ(readBytes(outside), "outside\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "01.txt"));
}

// The piece's name is looked at before its temporary is made: a file
// another program makes there meanwhile is kept, and the piece named.
TEST(SplitOutput, AFileMadeAtAPiecesNameWhileItIsWrittenIsKept) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    const std::string made = dir.file("01.txt");
    // The hook runs before each piece's first byte is written. It creates 01.txt only on the first
    // call, since the file exists afterwards, so only the first piece meets a file that was not
    // there when its name was checked.
    setBeforeFirstByteHookForTesting([&](const std::string&) {
        if (!fs::exists(made)) {
            std::ofstream(made) << "another program\n";
        }
    });
    const SplitRun run = split({.files = {a}, .rule = SplitRule::Lines, .naming = 6});
    // The hook is process-wide, so it is cleared right after the run.
    setBeforeFirstByteHookForTesting(nullptr);
    EXPECT_EQ(run.written.status, SplitStatus::Failed);
    EXPECT_EQ(readBytes(made), "another program\n");
    ASSERT_EQ(run.written.failed.size(), 1u);
    // The failure message reports the change, and neither the other program's file nor the source
    // is overwritten.
    EXPECT_NE(run.written.failed[0].find("改动"), std::string::npos) << run.written.failed[0];
    EXPECT_EQ(readBytes(a), "一\n二\n");
}

TEST(SplitOutput, ACancelDuringTheLastSourceWritesItNot) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    const std::string b = dir.write("b.txt", "三\n四\n");
    const SplitSettings settings{.files = {a, b}, .rule = SplitRule::Lines, .naming = 1};
    SplitPlanResult planned = planSplit(settings);
    ASSERT_FALSE(checkSplitOutput(planned.plan, settings.files));
    std::atomic<bool> cancel{false};
    // Pressed once the last source has begun: no source is left to start.
    const RunSettings run{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                              if (p.current == b) {
                                  cancel = true;
                              }
                          }};
    const SplitWriteResult written = writeToCuttingFile(planned.plan, settings.files, run);
    EXPECT_EQ(written.status, SplitStatus::Cancelled);
    EXPECT_FALSE(fs::exists(dir.file("b 03.txt")));
    EXPECT_EQ(readBytes(a), "一\n二\n");
    EXPECT_EQ(readBytes(b), "三\n四\n");
    // Both sources keep their bytes, and the notice begins by saying no source was deleted.
    EXPECT_EQ(splitCancelledNotice(written).text.rfind("分割已取消，源文件均未删除。", 0), 0u);
}

TEST(SplitOutput, ASourceChangedSinceItWasReadIsKeptAndNamed) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    const std::string b = dir.write("b.txt", "三\n");
    const std::vector<std::string> files{a, b};
    const SplitRun run = split({.files = files, .rule = SplitRule::Lines, .naming = 1});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    // The append happens after a successful write and before deletion. Deletion finds a changed,
    // keeps it untouched, and still deletes b.
    std::ofstream(a, std::ios::app) << "后来写的\n";
    const SplitDeletion deletion = deleteSplitSources(files, run.written);
    EXPECT_EQ(deletion.changed, std::vector<std::string>{a});
    EXPECT_EQ(deletion.kept, std::vector<std::string>{a});
    EXPECT_EQ(readBytes(a), "一\n二\n后来写的\n");
    EXPECT_FALSE(fs::exists(b));
    const auto notice = splitDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "“" + a + "”在分割期间被其他程序改动，未删除");
}

TEST(SplitOutput, ACancelledDeletionKeepsTheSourcesNotReached) {
    TempDir dir;
    const std::vector<std::string> files{dir.write("a.txt", "一\n"), dir.write("b.txt", "二\n"),
                                         dir.write("c.txt", "三\n")};
    const SplitRun run = split({.files = files, .rule = SplitRule::Lines, .naming = 1});
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    std::atomic<bool> cancel{false};
    const RunSettings stopAfterOne{.cancel = &cancel,
                                   .progress = [&](const RunProgress& p) { cancel = p.done == 1; }};
    const SplitDeletion deletion = deleteSplitSources(files, run.written, stopAfterOne);
    EXPECT_TRUE(deletion.cancelled);
    EXPECT_EQ(deletion.kept, (std::vector<std::string>{files[1], files[2]}));
    const auto notice = splitDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "删除源文件已取消：已删除1个源文件，其余2个源文件未删除。");
}

TEST(SplitOutput, NoSourceGoesBeforeItsPiecesFolderIsOnDisk) {
    TempDir dir;
    const std::vector<std::string> files{dir.write("a.txt", "一\n二\n")};
    // Forces the folder flush after the pieces are replaced to fail. The run still counts as Done,
    // but each of the two pieces is listed in notKept.
    setWriteFailurePointForTesting(WriteFailurePoint::FlushFolder);
    const SplitRun run = split({.files = files, .rule = SplitRule::Lines, .naming = 1});
    setWriteFailurePointForTesting(WriteFailurePoint::None);
    ASSERT_EQ(run.written.status, SplitStatus::Done);
    ASSERT_EQ(run.written.notKept.size(), 2u);
    EXPECT_NE(run.written.notKept[0].find("已替换，但未能写入磁盘"), std::string::npos)
        << run.written.notKept[0];
    // Because the pieces were not confirmed on disk, deletion keeps the source, and its notice
    // names the source.
    const SplitDeletion deletion = deleteSplitSources(files, run.written);
    EXPECT_EQ(readBytes(files[0]), "一\n二\n");
    EXPECT_EQ(deletion.kept, files);
    const auto notice = splitDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "以下源文件的分割文件未能写入磁盘，未删除：\n" + files[0]);
}

}  // namespace
}  // namespace quillmark
