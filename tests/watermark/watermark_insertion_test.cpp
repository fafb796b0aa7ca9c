/*
 * Exercises insertWatermarks on real files in a temporary directory. Each test writes files, runs
 * an insertion with settings from settingsFor and a seeded Random, then checks three things: the
 * bytes left on disk, the counts and unchanged list in the WatermarkInsertion result, and the
 * notices that watermarkInsertionNotices derives from that result. The cases cover line ends
 * turning into CR LF, files keeping their encoding, files that cannot take the text, failures
 * injected at flush or rename, repeated and aliased paths, repeatability across thread counts,
 * cancellation and the order of up-front refusals.
 */
#include "watermark/watermark_insertion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// Zero shift and default interference make the inserted text exactly the given text, so only its
// position varies; lineLocation defaults to line start.
WatermarkSettings settingsFor(std::u32string text, int fileLocation, int lineLocation = 0) {
    return {.watermark = {.text = std::move(text), .shift = 0, .interference = {}},
            .placement = {.fileLocation = fileLocation, .lineLocation = lineLocation}};
}

// Joins each notice as "title|text" so a whole list compares in one EXPECT_EQ; the notice kind is
// left out.
std::vector<std::string> texts(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    for (const Notice& notice : notices) {
        out.push_back(notice.title + "|" + notice.text);
    }
    return out;
}

// Each test gets a fresh directory and a Random seeded with 42, so its draws repeat from run to
// run.
class Insertion : public ::testing::Test {
  protected:
    TempDir dir_;
    Random random_{42};
};

// fileLocation 4 puts one watermark at the start and one at the end of every file, the empty one
// included: 3 files × 2 = 6. A lone LF becomes CR LF, while b.txt's existing CR LF is not doubled.
TEST_F(Insertion, StartAndEndCountTwoPerFileAndLineEndsBecomeCrLf) {
    const std::vector<std::string> files = {dir_.write("a.txt", "第一行\n第二行"),
                                            dir_.write("b.txt", "abc\r\n"),
                                            dir_.write("c.txt", "")};
    const WatermarkInsertion result = insertWatermarks(files, settingsFor(U"WM", 4), random_);
    EXPECT_EQ(result.watermarks, 6u);
    EXPECT_EQ(result.done, 3u);
    EXPECT_TRUE(result.unchanged.empty());
    // With no trailing break, the end watermark follows the last character directly.
    EXPECT_EQ(readBytes(files[0]), "WM第一行\r\n第二行WM");
    EXPECT_EQ(readBytes(files[1]), "WMabc\r\nWM");
    EXPECT_EQ(readBytes(files[2]), "WMWM");
    EXPECT_EQ(texts(watermarkInsertionNotices(result)),
              std::vector<std::string>{"插入水印|成功插入6个水印！"});
}

TEST_F(Insertion, AFileKeepsItsEncoding) {
    // "中文\r\n" in GBK: the watermark goes in as GBK too.
    const std::string file = dir_.write("gbk.txt", "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\r\n");
    // Every line (5) at line end (1) puts the watermark after the break, so the single line gives
    // one watermark, after the CR LF, in the file's own encoding.
    const WatermarkInsertion result = insertWatermarks({file}, settingsFor(U"水印", 5, 1), random_);
    EXPECT_EQ(result.watermarks, 1u);
    EXPECT_EQ(readBytes(file), "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\r\n\xCB\xAE\xD3\xA1");
}

TEST_F(Insertion, FilesThatCannotTakeTheTextKeepTheirContentAndAreNamed) {
    const std::string ascii = dir_.write("ascii.txt", "plain text\r\n");
    const std::string missing = dir_.file("missing.txt");
    const std::string utf8 = dir_.write("utf8.txt", "正文\n");
    const WatermarkInsertion result =
        insertWatermarks({ascii, missing, utf8}, settingsFor(U"水印", 0), random_);
    EXPECT_EQ(result.watermarks, 1u);  // the UTF-8 file's only
    EXPECT_EQ(readBytes(ascii), "plain text\r\n");
    EXPECT_EQ(readBytes(utf8), "水印正文\r\n");
    // Nothing is left behind in the directory, and the missing file is not created.
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"ascii.txt", "utf8.txt"}));
    ASSERT_EQ(result.unchanged.size(), 2u);
    // unchanged follows the input order, and each entry contains its path.
    EXPECT_NE(result.unchanged[0].find(ascii), std::string::npos);
    EXPECT_NE(result.unchanged[1].find(missing), std::string::npos);
    // One message counts both: no success text before the failures.
    const auto notices = watermarkInsertionNotices(result);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, NoticeKind::Warning);
    // Each unchanged entry follows the count summary on its own line.
    std::string expected = "插入完成：共插入1个水印，有2个文件未插入水印，原文件未改动：";
    expected.append("\n").append(result.unchanged[0]).append("\n").append(result.unchanged[1]);
    EXPECT_EQ(notices[0].text, expected);
}

// A failed flush writes nothing back: both files keep their bytes, no extra files remain, and none
// counts as watermarked.
TEST_F(Insertion, AFailedFlushLeavesEveryFileAsItWas) {
    const std::vector<std::string> files = {dir_.write("a.txt", "a\r\n"),
                                            dir_.write("b.txt", "b\r\n")};
    const WatermarkInsertion result = insertWatermarks(files, settingsFor(U"W", 0), random_, {},
                                                       OutputBatch::Failure{.flush = true});
    EXPECT_EQ(result.watermarks, 0u);
    EXPECT_EQ(result.unchanged.size(), 2u);
    EXPECT_EQ(readBytes(files[0]), "a\r\n");
    EXPECT_EQ(readBytes(files[1]), "b\r\n");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// renameAt = 1 fails the second rename. The first file already holds its watermark and is counted;
// the second is reported unchanged.
TEST_F(Insertion, AFailedRenameKeepsThatFileAndTheOnesAfterIt) {
    const std::vector<std::string> files = {dir_.write("a.txt", "a\r\n"),
                                            dir_.write("b.txt", "b\r\n")};
    const WatermarkInsertion result = insertWatermarks(files, settingsFor(U"W", 0), random_, {},
                                                       OutputBatch::Failure{.renameAt = 1});
    EXPECT_EQ(result.watermarks, 1u);
    EXPECT_EQ(readBytes(files[0]), "Wa\r\n");
    EXPECT_EQ(readBytes(files[1]), "b\r\n");
    ASSERT_EQ(result.unchanged.size(), 1u);
    EXPECT_NE(result.unchanged[0].find(files[1]), std::string::npos);
}

TEST_F(Insertion, AFileWithoutWatermarksIsNotRewritten) {
    // LF line ends would become CR LF on a rewrite: they stay.
    const std::string empty = dir_.write("empty.txt", "");
    const std::string lf = dir_.write("lf.txt", "a\nb\n");
    // fileLocation 2 is the first line. The empty file has none, so it gets no watermark and is
    // not rewritten, while lf.txt gets one and all its breaks.
    const WatermarkInsertion result = insertWatermarks({empty, lf}, settingsFor(U"W", 2), random_);
    EXPECT_EQ(result.watermarks, 1u);
    EXPECT_EQ(readBytes(empty), "");
    EXPECT_EQ(readBytes(lf), "Wa\r\nb\r\n");
}

TEST_F(Insertion, AFileListedTwiceGetsBothWatermarks) {
    const std::string file = dir_.write("twice.txt", "abc");
    // The second listing reads the first one's output, so the file ends up with two watermarks,
    // not one.
    const WatermarkInsertion result = insertWatermarks({file, file}, settingsFor(U"W", 0), random_);
    EXPECT_EQ(result.watermarks, 2u);
    EXPECT_TRUE(result.unchanged.empty());
    EXPECT_EQ(readBytes(file), "WWabc");
}

TEST_F(Insertion, AFileListedByItsOtherNamesGetsEachOnesWatermarks) {
    const std::string file = dir_.write("twice.txt", "abc");
    // The symlink and the "sub/.." path both reach twice.txt; each name still adds its own
    // watermark, giving three.
    std::filesystem::create_directory(dir_.file("sub"));
    std::filesystem::create_symlink(file, dir_.file("link.txt"));
    const WatermarkInsertion result =
        insertWatermarks({file, dir_.file("link.txt"), dir_.file("sub/../twice.txt")},
                         settingsFor(U"W", 0), random_);
    EXPECT_EQ(result.watermarks, 3u);
    EXPECT_TRUE(result.unchanged.empty());
    EXPECT_EQ(texts(watermarkInsertionNotices(result)),
              std::vector<std::string>{"插入水印|成功插入3个水印！"});
    EXPECT_EQ(readBytes(file), "WWWabc");
}

// shift 9 and interference make the watermark text itself depend on the draws, and random lines at
// random positions make where it goes depend on them too.
TEST_F(Insertion, ASeedRepeatsTheRunWhateverTheThreads) {
    WatermarkSettings settings = settingsFor(U"水印abc", 7, 5);
    settings.watermark.shift = 9;
    settings.watermark.interference = {.enabled = true};
    std::string body;
    for (int i = 0; i < 200; ++i) {
        body.append("第").append(std::to_string(i)).append("行，正文。\n");
    }
    std::vector<std::vector<std::string>> outputs;
    // The same seed 99 with one job and with four must give identical files.
    for (const unsigned jobs : {1u, 4u}) {
        TempDir dir;
        std::vector<std::string> files;
        for (int i = 0; i < 8; ++i) {
            files.push_back(dir.write(std::to_string(i).append(".txt"), body));
        }
        Random random(99);
        insertWatermarks(files, settings, random, RunSettings{.jobs = jobs});
        std::vector<std::string> contents;
        for (const std::string& file : files) {
            contents.push_back(readBytes(file));
        }
        outputs.push_back(contents);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0][0], outputs[0][1]);  // each file draws on its own
}

// A cancel is told once, with what was inserted before it: no success text
// comes first.
TEST_F(Insertion, ACancelledRunSaysWhatItInsertedInOneMessage) {
    const std::vector<std::string> files = {
        dir_.write("a.txt", "a\r\n"), dir_.write("b.txt", "b\r\n"), dir_.write("c.txt", "c\r\n")};
    std::atomic<bool> cancel{false};
    // The callback raises cancel once one file is done, and the OR keeps it raised. With one job,
    // a.txt finishes and the other two are never touched.
    const RunSettings run{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                              cancel = cancel || p.done == 1;
                          }};
    const WatermarkInsertion result = insertWatermarks(files, settingsFor(U"W", 4), random_, run);
    EXPECT_TRUE(result.cancelled);
    // The end watermark goes after the final CR LF.
    EXPECT_EQ(readBytes(files[0]), "Wa\r\nW");
    EXPECT_EQ(readBytes(files[1]), "b\r\n");
    EXPECT_EQ(texts(watermarkInsertionNotices(result)),
              std::vector<std::string>{
                  "插入水印|已取消：处理完1个文件，共插入2个水印；其余2个文件未作改动。"});
}

// A watermark character no file can hold (a byte that was not UTF-8 in the
// typed text) is refused in the words of each file's own label.
TEST_F(Insertion, AWatermarkNoFileCanHoldNamesTheFilesOwnLabel) {
    struct Case {
        const char* name;
        std::string bytes;
        int fileLocation;
        const char* label;
    };
    // Each case expects the label of the encoding used for that file; an empty file falls back to
    // the system code page.
    const Case cases[] = {
        {"GBK, read as it streams", "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\r\n", 0, "GB18030"},
        {"GBK, placed whole", "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\r\n", 6, "GB18030"},
        {"UTF-8", "正文正文\r\n", 0, "UTF-8"},
        {"empty: the system code page", "", 1, "GBK"},
    };
    // The same f.txt is rewritten each round, so every case starts from its own bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.write("f.txt", c.bytes);
        std::u32string text = U"水";
        // The unencodable character comes after a valid one, so the refusal must name U+DCFF
        // rather than the first character.
        text += char32_t{0xDCFF};
        const WatermarkInsertion result =
            insertWatermarks({file}, settingsFor(text, c.fileLocation), random_);
        EXPECT_EQ(result.watermarks, 0u);
        EXPECT_EQ(readBytes(file), c.bytes);
        ASSERT_EQ(result.unchanged.size(), 1u);
        EXPECT_EQ(result.unchanged[0],
                  file + "：编码“" + c.label + "”无法表示水印中的字符U+DCFF，未写入");
    }
}

TEST_F(Insertion, RefusalsComeInTheirOrder) {
    // The file list is checked before the text, so with both missing the file-list message wins;
    // valid input yields no notice.
    EXPECT_EQ(checkWatermarkInsertion({}, settingsFor(U"", 0))->text, "请加入要插入水印的文件！");
    EXPECT_EQ(checkWatermarkInsertion({"x"}, settingsFor(U"", 0))->text,
              "请输入要插入的文本水印！");
    EXPECT_FALSE(checkWatermarkInsertion({"x"}, settingsFor(U"W", 0)));
}

}  // namespace
}  // namespace quillmark
