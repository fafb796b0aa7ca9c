/*
 * Tests the file merge: placeholder expansion by converCustomMergePlan, and mergeFiles writing
 * each source with texts before and after it into one output with CRLF line ends. Other tests
 * check refusals and failures that keep the old output and leave no temporary file, the switch to
 * GB18030, cancellation, order with several workers, and deleteMergedSources, which deletes
 * sources only after a finished merge and only if they are unchanged since read. The fixture
 * resets the injected failure points after each test so one test's injection cannot reach the
 * next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "merge/merge.h"
#include "output/staged_file.h"
#include "output/temporary_files.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// Converted to UTF-8 so failures print readable text.
std::string utf8(const std::u32string& text) {
    return u32ToUtf8(text);
}

// Fixed local time for "[!DATE]" and "[!TIME]".
class UtcTime : public ::testing::Environment {
  public:
    // Setting TZ to UTC makes the fixed access time render the same date and time on every host.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};
// Google Test takes ownership of the environment and runs its SetUp before any test.
const auto* const utcTime = ::testing::AddGlobalTestEnvironment(new UtcTime);

TEST(MergeTemplate, ReplacesEachPlaceholder) {
    struct Case {
        const char* name;
        std::string entry;
        std::size_t position, count;
        std::uintmax_t size;
        std::u32string text, expected;
    };
    // [!FILENAME] drops the last extension but keeps a leading dot. [!#] is padded to the digit
    // count of the file count: 9 files give "8", 10 files give "03". [!SIZE] is bytes over 1024
    // with two decimals, rounding half to even: 1000 gives 0.98, and 128 gives 0.125, written
    // 0.12. A placeholder brought in by a file name is expanded too, matching is case-sensitive,
    // and name bytes that fit no code page are escaped as \xFF.
    const Case cases[] = {
        {"name without extension", "/d/书名.txt", 0, 2, 0, U"<[!FILENAME]>", U"<书名>"},
        {"name with two dots", "/d/a.b.txt", 0, 2, 0, U"[!FILENAME]", U"a.b"},
        {"name without a dot", "/d/README", 0, 2, 0, U"[!FILENAME]", U"README"},
        {"only a leading dot", "/d/.bashrc", 0, 2, 0, U"[!FILENAME]", U".bashrc"},
        {"path", "/d/a.txt", 0, 2, 0, U"[!FILEPATH]", U"/d/a.txt"},
        {"9 files: one digit", "/d/a", 8, 9, 0, U"[!#]", U"8"},
        {"10 files: two digits", "/d/a", 3, 10, 0, U"[!#]", U"03"},
        {"12 files: first", "/d/a", 0, 12, 0, U"[!#]", U"00"},
        {"12 files: last", "/d/a", 11, 12, 0, U"[!#]", U"11"},
        {"1000 bytes", "/d/a", 0, 2, 1000, U"[!SIZE]", U"0.98 KB"},
        {"1536 bytes", "/d/a", 0, 2, 1536, U"[!SIZE]", U"1.50 KB"},
        {"128 bytes round to even", "/d/a", 0, 2, 128, U"[!SIZE]", U"0.12 KB"},
        {"empty file", "/d/a", 0, 2, 0, U"[!SIZE]", U"0.00 KB"},
        {"date and time", "/d/a", 0, 2, 0, U"[!DATE] [!TIME]", U"2023-11-14 22:13:20"},
        {"a name bringing in a later placeholder", "/d/第[!#]章.txt", 2, 10, 0, U"[!FILENAME]",
         U"第02章"},
        {"every occurrence", "/d/x.txt", 1, 2, 0, U"[!#][!FILENAME][!#]", U"1x1"},
        {"case matters", "/d/x.txt", 1, 2, 0, U"[!filename]", U"[!filename]"},
        {"GBK bytes of a name", "/d/\xD6\xD0.txt", 0, 2, 0, U"[!FILENAME]", U"中"},
        {"bytes of no code page", "/d/\xFF\xFF.txt", 0, 2, 0, U"[!FILENAME]", U"\\xFF\\xFF"},
    };
    for (const Case& c : cases) {
        const PlaceholderFacts facts{.entry = c.entry,
                                     .position = c.position,
                                     .count = c.count,
                                     .size = c.size,
                                     .accessTime = 1700000000};
        EXPECT_EQ(utf8(converCustomMergePlan(c.text, facts)), utf8(c.expected)) << c.name;
    }
}

// A source file to create: its name in the temporary folder and its raw bytes.
struct Source {
    std::string name;
    std::string bytes;
};

class MergeTest : public ::testing::Test {
  protected:
    // Resets both injection hooks and takes the leftover temporaries, so state set by a failing
    // test does not leak into later ones.
    void TearDown() override {
        setWriteFailurePointForTesting(WriteFailurePoint::None);
        setTemporaryRemovalFailureForTesting(false);
        takeLeftoverTemporaries();
    }

    // Writes each source into the test folder and puts the output beside them as out.txt.
    MergeSettings settingsFor(const std::vector<Source>& sources) {
        MergeSettings settings;
        for (const Source& source : sources) {
            settings.files.push_back(dir.write(source.name, source.bytes));
        }
        settings.outputPath = dir.file("out.txt");
        return settings;
    }

    MergeResult merge(const MergeSettings& settings) { return mergeFiles(settings, RunSettings{}); }

    TempDir dir;
};

TEST_F(MergeTest, FixedAndTemplateTexts) {
    struct Case {
        const char* name;
        MergePlan plan;
        std::u32string front, behind;
        std::string expected;
    };
    // Sources: a.txt "第一\n", b.txt "第二" (no line end), c.txt "第三\n", in UTF-8.
    const Case cases[] = {
        {"fixed texts stay literal", MergePlan::Fixed, U"[!FILENAME]", U"",
         "[!FILENAME]第一\r\n[!FILENAME]第二[!FILENAME]第三\r\n"},
        {"template per file", MergePlan::Template, U"", U"第 [!#] 章——[!FILENAME]",
         "第一\r\n第 0 章——a第二第 1 章——b第三\r\n第 2 章——c"},
        {"three characters stay literal", MergePlan::Template, U"[!#", U"#]\n",
         "[!#第一\r\n#]\r\n[!#第二#]\r\n[!#第三\r\n#]\r\n"},
        {"a line break only", MergePlan::Template, U"\n", U"", "\r\n第一\r\n\r\n第二\r\n第三\r\n"},
        {"nothing inserted", MergePlan::Fixed, U"", U"", "第一\r\n第二第三\r\n"},
    };
    for (const Case& c : cases) {
        MergeSettings settings =
            settingsFor({{"a.txt", "第一\n"}, {"b.txt", "第二"}, {"c.txt", "第三\n"}});
        settings.plan = c.plan;
        settings.frontText = c.front;
        settings.behindText = c.behind;
        const MergeResult result = merge(settings);
        ASSERT_EQ(result.status, MergeStatus::Done) << c.name;
        EXPECT_EQ(result.label, "UTF-8") << c.name;
        EXPECT_EQ(readBytes(settings.outputPath), c.expected) << c.name;
        // The settings passed in must not be changed by the expansion.
        EXPECT_EQ(settings.frontText, c.front) << "the template is never changed";
    }
}

TEST_F(MergeTest, GoldenOutputKeepsOnlyTheFirstMarkAndCrLf) {
    const std::string bom = "\xEF\xBB\xBF";
    // Only the first source's byte order mark survives; the GBK source is converted, and all line
    // ends become CRLF, matching the golden file byte for byte.
    MergeSettings settings = settingsFor({
        {"一.txt", bom + "第一章 开端\n正文第一行\n"},
        // GBK: 第二章 风起\n他走进了房间。
        {"二.txt",
         "\xB5\xDA\xB6\xFE\xD5\xC2 \xB7\xE7\xC6\xF0\n\xCB\xFB\xD7\xDF\xBD\xF8"
         "\xC1\xCB\xB7\xBF\xBC\xE4\xA1\xA3"},
        {"三.txt", bom + "第三章 终局\n"},
    });
    settings.plan = MergePlan::Template;
    settings.frontText = U"【[!#] [!FILENAME]】\n";
    settings.behindText = U"\n";
    const MergeResult result = merge(settings);
    ASSERT_EQ(result.status, MergeStatus::Done);
    EXPECT_EQ(readBytes(settings.outputPath),
              readBytes(QUILLMARK_MERGE_GOLDEN "/merged_bom_first.txt"));
}

TEST_F(MergeTest, Refusals) {
    struct Case {
        const char* name;
        std::size_t files;
        std::string output;
        Notice expected;
    };
    // Fewer than two files is an Information notice; an output path shorter than two characters is
    // an Error naming the path. No file may be written in either case.
    const Case cases[] = {
        {"one file",
         1,
         "out.txt",
         {NoticeKind::Information, "文件合并", "请加入至少2个文本文件！"}},
        {"output of one character", 2, "x", {NoticeKind::Error, "文件合并", "写入文件出错！\nx"}},
        {"empty output", 2, "", {NoticeKind::Error, "文件合并", "写入文件出错！\n"}},
    };
    for (const Case& c : cases) {
        MergeSettings settings = settingsFor({{"a.txt", "a\n"}, {"b.txt", "b\n"}});
        settings.files.resize(c.files);
        settings.outputPath = c.output;
        const MergeResult result = merge(settings);
        EXPECT_EQ(result.status, MergeStatus::Refused) << c.name;
        ASSERT_TRUE(result.notice) << c.name;
        EXPECT_EQ(*result.notice, c.expected) << c.name;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt"})) << c.name;
    }
}

// The output is compared with the sources after resolving the path, so the same file spelled
// directly, with "./" or through a symlink is refused, and neither source is touched.
TEST_F(MergeTest, OutputThatIsASourceIsRefusedWhateverItsSpelling) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    std::filesystem::create_symlink(settings.files[1], dir.file("link.txt"));
    for (const std::string& output :
         {settings.files[0], dir.file("./b.txt"), dir.file("link.txt")}) {
        settings.outputPath = output;
        const MergeResult result = merge(settings);
        EXPECT_EQ(result.status, MergeStatus::Refused) << output;
        ASSERT_TRUE(result.notice);
        EXPECT_NE(result.notice->text.find("输出文件不能是要合并的文件"), std::string::npos);
    }
    EXPECT_EQ(readBytes(settings.files[0]), "一\n");
    EXPECT_EQ(readBytes(settings.files[1]), "二\n");
}

// An output below a regular file, in a missing folder, or that is itself a folder fails with an
// Error naming the path, and leaves no temporary file behind.
TEST_F(MergeTest, UnwritableOutputFailsNamingItAndLeavesNoTrace) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& output :
         {dir.file("a.txt/out.txt"), dir.file("missing/out.txt"), dir.file("folder")}) {
        settings.outputPath = output;
        const MergeResult result = merge(settings);
        EXPECT_EQ(result.status, MergeStatus::Failed) << output;
        ASSERT_TRUE(result.notice);
        EXPECT_EQ(result.notice->kind, NoticeKind::Error);
        EXPECT_NE(result.notice->text.find(output), std::string::npos) << result.notice->text;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "folder"}));
}

// Whichever step fails, the old out.txt keeps its content and no temporary remains. A missing
// source is named; the injected write, flush and rename failures name the output.
TEST_F(MergeTest, FailuresKeepTheOldOutput) {
    struct Case {
        const char* name;
        WriteFailurePoint failure;
        bool missingSource;
        std::string named;
    };
    const Case cases[] = {
        {"a source that cannot be read", WriteFailurePoint::None, true, "gone.txt"},
        {"a write that fails half way", WriteFailurePoint::HalfWritten, false, "out.txt"},
        {"a flush that fails", WriteFailurePoint::Flush, false, "out.txt"},
        {"a rename that fails", WriteFailurePoint::Rename, false, "out.txt"},
    };
    for (const Case& c : cases) {
        MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
        if (c.missingSource) {
            // The missing source sits between the two real ones, so the failure comes after
            // reading has started.
            settings.files.insert(settings.files.begin() + 1, dir.file("gone.txt"));
        }
        dir.write("out.txt", "old");
        setWriteFailurePointForTesting(c.failure);
        const MergeResult result = merge(settings);
        setWriteFailurePointForTesting(WriteFailurePoint::None);
        EXPECT_EQ(result.status, MergeStatus::Failed) << c.name;
        ASSERT_TRUE(result.notice) << c.name;
        EXPECT_NE(result.notice->text.find(c.named), std::string::npos) << result.notice->text;
        EXPECT_EQ(readBytes(settings.outputPath), "old") << c.name;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "out.txt"})) << c.name;
    }
}

// The first source's label cannot hold every character of the second, so the whole output is
// written as GB18030 and the done notice names it.
TEST_F(MergeTest, TextTheFirstLabelCannotHoldSwitchesToGb18030) {
    MergeSettings settings = settingsFor({{"a.txt", "abc\n"}, {"b.txt", "中文€😀\n"}});
    const MergeResult result = merge(settings);
    ASSERT_EQ(result.status, MergeStatus::Done);
    EXPECT_TRUE(result.switchedToGb18030);
    EXPECT_EQ(result.label, "GB18030");
    EXPECT_EQ(readBytes(settings.outputPath),
              "abc\r\n\xD6\xD0\xCE\xC4\xA2\xE3\x94\x39\xFC\x36\r\n");
    const Notice done = mergeDoneNotice(settings, result);
    EXPECT_EQ(done.title, "合并文件");
    EXPECT_NE(done.text.find("GB18030"), std::string::npos) << done.text;
}

TEST_F(MergeTest, DoneMessage) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    const MergeResult result = merge(settings);
    ASSERT_EQ(result.status, MergeStatus::Done);
    EXPECT_FALSE(result.switchedToGb18030);
    EXPECT_EQ(mergeDoneNotice(settings, result),
              (Notice{NoticeKind::Information, "合并文件",
                      "成功合并2个文件到“" + settings.outputPath + "”文件中！"}));
}

TEST_F(MergeTest, CancelLeavesNoOutputAndDeletesNothing) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}, {"c.txt", "三\n"}});
    std::atomic<bool> cancel = false;
    // With one worker, cancelling once the first file is reported done must leave no output and
    // delete nothing.
    RunSettings run{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& progress) {
                        if (progress.done == 1) {
                            cancel = true;
                        }
                    }};
    const MergeResult result = mergeFiles(settings, run);
    EXPECT_EQ(result.status, MergeStatus::Cancelled);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// Forty sources, of which those at positions 5, 18 and 31 are the large one. With 40 files [!#] is
// two digits wide, and number.substr(1) of 100 + i gives that same "00" to "39", so expected can
// be built without padding code.
TEST_F(MergeTest, LargeAndSmallSourcesKeepTheirOrderOnSeveralWorkers) {
    // Over a MiB: streamed into the output in its turn, not read ahead.
    std::string large;
    std::string largeOut;
    for (int i = 0; i < 80000; ++i) {
        const std::string number = std::to_string(i);
        large.append("第").append(number).append("行\n");
        largeOut.append("第").append(number).append("行\r\n");
    }
    std::vector<Source> sources;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(100 + i);
        const bool big = i % 13 == 5;
        std::string small("文");
        small.append(number);
        sources.push_back({"f" + number + ".txt", big ? large : small + "\n"});
        expected.append("<").append(number.substr(1)).append(">");
        expected.append(big ? largeOut : small + "\r\n");
    }
    MergeSettings settings = settingsFor(sources);
    settings.plan = MergePlan::Template;
    settings.frontText = U"<[!#]>";
    const MergeResult result = mergeFiles(settings, RunSettings{.jobs = 3});
    ASSERT_EQ(result.status, MergeStatus::Done);
    // Compared with == rather than EXPECT_EQ so a mismatch does not print megabytes of text.
    EXPECT_TRUE(readBytes(settings.outputPath) == expected);
}

// A path listed twice is merged twice but counted once when deleted: two files removed and no
// notice.
TEST_F(MergeTest, PathListedTwiceIsMergedTwiceAndDeletedOnce) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    settings.files.push_back(settings.files[0]);
    const MergeResult merged = merge(settings);
    ASSERT_EQ(merged.status, MergeStatus::Done);
    EXPECT_EQ(readBytes(settings.outputPath), "一\r\n二\r\n一\r\n");
    const MergeDeletion deletion = deleteMergedSources(settings.files, merged);
    EXPECT_TRUE(deletion.sources.undeleted.empty());
    EXPECT_TRUE(deletion.sources.changed.empty());
    EXPECT_EQ(deletion.sources.deleted, 2u);
    EXPECT_FALSE(mergeDeletionNotice(deletion));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.txt"}));
}

// The merge result is built by hand, with stamps taken from stampFile, so deletion can be tested
// on a path that cannot be removed.
TEST_F(MergeTest, SourceThatCannotBeDeletedIsNamed) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    // A name under a regular file: the removal fails without permissions.
    const std::vector<std::string> listed{settings.files[0], dir.file("b.txt/x")};
    MergeResult merged;
    merged.status = MergeStatus::Done;
    merged.outputFlushed = true;
    for (const std::string& file : listed) {
        merged.stamps.push_back(stampFile(file));
    }
    const MergeDeletion deletion = deleteMergedSources(listed, merged);
    ASSERT_EQ(deletion.sources.undeleted.size(), 1u);
    // The first element of each undeleted entry is the path, which the notice and undeletedNotice
    // must both contain.
    EXPECT_EQ(deletion.sources.undeleted[0].first, dir.file("b.txt/x"));
    const auto notice = mergeDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->text.find(dir.file("b.txt/x")), std::string::npos);
    EXPECT_NE(undeletedNotice({dir.file("b.txt/x")}).text.find(dir.file("b.txt/x")),
              std::string::npos);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"b.txt"}));
}

// Over a MiB: streamed into the output in its turn, a piece at a time.
std::string bigSource() {
    std::string text;
    while (text.size() < (std::size_t{3} << 20)) {
        text += "第" + std::to_string(text.size()) + "行\n";
    }
    return text;
}

// Both with one worker and with three, cancelling once progress names the last file as current
// must leave only the three sources; a cancelled merge then deletes nothing and produces no
// deletion notice.
TEST_F(MergeTest, CancelWhileTheLastSourceStreamsWritesNothing) {
    for (const unsigned jobs : {1u, 3u}) {
        TempDir fresh;
        MergeSettings settings;
        settings.files = {fresh.write("a.txt", "一\n"), fresh.write("b.txt", "二\n"),
                          fresh.write("big.txt", bigSource())};
        settings.outputPath = fresh.file("out.txt");
        std::atomic<bool> cancel = false;
        // Pressed once the last file has begun: no file is left to start.
        const RunSettings run{
            .jobs = jobs, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                if (p.current == settings.files.back()) {
                    cancel = true;
                }
            }};
        const MergeResult result = mergeFiles(settings, run);
        EXPECT_EQ(result.status, MergeStatus::Cancelled) << jobs;
        EXPECT_EQ(fresh.names(), (std::vector<std::string>{"a.txt", "b.txt", "big.txt"})) << jobs;
        EXPECT_EQ(mergeDeletionNotice(deleteMergedSources(settings.files, result)), std::nullopt);
        EXPECT_EQ(fresh.names().size(), 3u) << "a cancelled merge deletes nothing";
    }
}

// A source appended to, or swapped for a different file of the same size, after the merge is
// noticed as changed, kept and named, while the unchanged sources are deleted.
TEST_F(MergeTest, ASourceChangedSinceItWasReadIsKeptAndNamed) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"appended to",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "新的一行\n"; }},
        {"replaced by another file of the same size",
         [](const std::string& path) {
             const std::string other = path + ".new";
             std::ofstream(other) << "三\n";
             // Renaming over the path replaces the file while keeping its size, so a size check
             // alone would not see the change.
             std::filesystem::rename(other, path);
         }},
    };
    for (const Case& c : cases) {
        TempDir fresh;
        MergeSettings settings;
        settings.files = {fresh.write("a.txt", "一\n"), fresh.write("b.txt", "二\n"),
                          fresh.write("c.txt", "三\n")};
        settings.outputPath = fresh.file("out.txt");
        const MergeResult merged = merge(settings);
        ASSERT_EQ(merged.status, MergeStatus::Done) << c.name;
        c.change(settings.files[1]);
        const MergeDeletion deletion = deleteMergedSources(settings.files, merged);
        EXPECT_EQ(deletion.sources.changed, std::vector<std::string>{settings.files[1]}) << c.name;
        EXPECT_EQ(deletion.kept, std::vector<std::string>{settings.files[1]}) << c.name;
        EXPECT_EQ(fresh.names(), (std::vector<std::string>{"b.txt", "out.txt"})) << c.name;
        const auto notice = mergeDeletionNotice(deletion);
        ASSERT_TRUE(notice) << c.name;
        EXPECT_EQ(notice->title, "合并文件");
        EXPECT_EQ(notice->text, "“" + settings.files[1] + "”在合并期间被其他程序改动，未删除");
    }
}

// The duplicate of a.txt makes the total 3 distinct files. Progress is reported before the first
// deletion (0/3) and after each one, and cancelling at 1/3 stops there: a.txt is gone, b.txt and
// c.txt are kept, and the notice gives both counts.
TEST_F(MergeTest, DeletingRunsFileByFileAndStopsAtACancel) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}, {"c.txt", "三\n"}});
    settings.files.push_back(settings.files[0]);  // listed twice, deleted once
    const MergeResult merged = merge(settings);
    ASSERT_EQ(merged.status, MergeStatus::Done);
    std::atomic<bool> cancel = false;
    std::vector<std::string> reported;
    const RunSettings run{
        .jobs = 4, .cancel = &cancel, .progress = [&](const RunProgress& p) {
            reported.push_back(std::to_string(p.done) + "/" + std::to_string(p.total));
            if (p.done == 1) {
                cancel = true;
            }
        }};
    const MergeDeletion deletion = deleteMergedSources(settings.files, merged, run);
    EXPECT_EQ(reported, (std::vector<std::string>{"0/3", "1/3"}));
    EXPECT_TRUE(deletion.sources.cancelled);
    EXPECT_EQ(deletion.sources.deleted, 1u);
    EXPECT_EQ(deletion.kept, (std::vector<std::string>{settings.files[1], settings.files[2]}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"b.txt", "c.txt", "out.txt"}));
    const auto notice = mergeDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "删除源文件已取消：已删除1个源文件，其余2个源文件未删除。");
}

// When the output's folder cannot be flushed, the merge still counts as done, but notKept records
// the problem and every source is kept.
TEST_F(MergeTest, NoSourceGoesBeforeTheOutputsFolderIsOnDisk) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    setWriteFailurePointForTesting(WriteFailurePoint::FlushFolder);
    const MergeResult merged = merge(settings);
    setWriteFailurePointForTesting(WriteFailurePoint::None);
    ASSERT_EQ(merged.status, MergeStatus::Done);
    EXPECT_EQ(readBytes(settings.outputPath), "一\r\n二\r\n");
    ASSERT_EQ(merged.notKept.size(), 1u);
    EXPECT_EQ(merged.notKept[0].rfind(settings.outputPath + "：已写入，但未能写入磁盘：", 0), 0u)
        << merged.notKept[0];
    const MergeDeletion deletion = deleteMergedSources(settings.files, merged);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "out.txt"}));
    EXPECT_EQ(deletion.kept, settings.files);
    const auto notice = mergeDeletionNotice(deletion);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "输出文件未能写入磁盘，源文件均未删除。");
}

// When the replaced output cannot keep the old file's mode, the merge succeeds and the done notice
// lists the problem after the success line.
TEST_F(MergeTest, AnOutputThatLostItsModeIsNamed) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    dir.write("out.txt", "old");
    setWriteFailurePointForTesting(WriteFailurePoint::KeepMode);
    const MergeResult merged = merge(settings);
    setWriteFailurePointForTesting(WriteFailurePoint::None);
    ASSERT_EQ(merged.status, MergeStatus::Done);
    const std::string problem =
        settings.outputPath + "：未能保留原文件的权限，现在只有文件的所有者能读写它";
    EXPECT_EQ(merged.notKept, std::vector<std::string>{problem});
    EXPECT_EQ(mergeDoneNotice(settings, merged).text, "成功合并2个文件到“" + settings.outputPath +
                                                          "”文件中！\n\n输出文件已写入，但：\n" +
                                                          problem);
}

// An output path that is a symlink, whether its target exists or not, is refused with an Error;
// the target's content and both links stay as they were.
TEST_F(MergeTest, ALinkAtTheOutputPathIsRefused) {
    TempDir elsewhere;
    const std::string outside = elsewhere.write("outside.txt", "outside");
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    std::filesystem::create_symlink(outside, dir.file("out.txt"));
    std::filesystem::create_symlink(elsewhere.file("missing.txt"), dir.file("dangling.txt"));
    for (const std::string& output : {dir.file("out.txt"), dir.file("dangling.txt")}) {
        settings.outputPath = output;
        const MergeResult result = merge(settings);
        EXPECT_EQ(result.status, MergeStatus::Refused) << output;
        ASSERT_TRUE(result.notice);
        EXPECT_EQ(*result.notice, (Notice{NoticeKind::Error, "文件合并",
                                          "输出文件是符号链接，未写入任何文件：\n" + output}));
    }
    EXPECT_EQ(readBytes(outside), "outside");
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"outside.txt"});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "b.txt", "dangling.txt", "out.txt"}));
}

// With the flush failing and the temporary's removal failing too, the temporary is left in the
// folder under its ".quillmark-" name, and the failure notice must name its full path.
TEST_F(MergeTest, AFailedOutputNamesTheTemporaryItCouldNotRemove) {
    MergeSettings settings = settingsFor({{"a.txt", "一\n"}, {"b.txt", "二\n"}});
    setWriteFailurePointForTesting(WriteFailurePoint::Flush);
    setTemporaryRemovalFailureForTesting(true);
    const MergeResult result = merge(settings);
    setTemporaryRemovalFailureForTesting(false);
    setWriteFailurePointForTesting(WriteFailurePoint::None);
    EXPECT_EQ(result.status, MergeStatus::Failed);
    ASSERT_TRUE(result.notice);
    std::string temporary;
    for (const std::string& name : dir.names()) {
        if (name.starts_with(".quillmark-")) {
            temporary = name;
        }
    }
    ASSERT_FALSE(temporary.empty());
    EXPECT_NE(result.notice->text.find("临时文件“" + dir.file(temporary) + "”未能删除："),
              std::string::npos)
        << result.notice->text;
}

}  // namespace
}  // namespace quillmark
