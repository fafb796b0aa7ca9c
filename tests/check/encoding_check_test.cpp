/*
 * Checks the encoding check and the default repair. checkTextFileCodes gives one CodeCheckRow per
 * listed file, holding a sample without white space, the detected label, a status and a problem
 * text; drawSample picks the sample. convertTextFileCode without a target rewrites the rows that
 * need it and reports through notices. The fixture shares one Random seeded with 42, and TearDown
 * clears any injected write failure so it cannot reach the next case.
 */
#include "check/encoding_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "output/staged_file.h"
#include "support/temp_dir.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// "中文\r\n" and "朱镕基\r\n" in GBK with a stray 0xFF between them: the
// detector names no encoding, and code page 936 fails on 0xFF. 镕 (E9 46) is
// outside GB2312.
const std::string kBrokenGbk = "\xD6\xD0\xCE\xC4\r\n\xFF\xD6\xEC\xE9\x46\xBB\xF9\r\n";
// The same bytes with only the stray removed: the repair keeps every character, including the one
// outside GB2312.
const std::string kRepairedGbk = "\xD6\xD0\xCE\xC4\r\n\xD6\xEC\xE9\x46\xBB\xF9\r\n";

class EncodingCheck : public ::testing::Test {
  protected:
    void TearDown() override { setWriteFailurePointForTesting(WriteFailurePoint::None); }
    TempDir dir_;
    Random random_{42};
};

TEST_F(EncodingCheck, GivesOneRowPerFileInListOrder) {
    // Five kinds in one list: good UTF-8, broken GBK, an empty file, a missing file, and a text
    // short enough to be sampled whole.
    const std::vector<std::string> files = {
        dir_.write("utf8.txt", "第一章 夜雨\r\n"),
        dir_.write("broken.txt", kBrokenGbk),
        dir_.write("empty.txt", ""),
        dir_.file("missing.txt"),
        dir_.write("thirty.txt", "一二三四五 六七八九十\r\n一二三四五六七八九十一二三四五六"),
    };
    const auto rows = checkTextFileCodes(files, random_);
    ASSERT_EQ(rows.size(), 5u);
    // Samples lose white space, so the first sample is the heading without its space and line end.
    EXPECT_EQ(rows[0], (CodeCheckRow{files[0], U"第一章夜雨", "UTF-8", CodeStatus::Normal, ""}));
    EXPECT_EQ(rows[1],
              (CodeCheckRow{files[1], U"中文朱镕基", "GBK", CodeStatus::NeedsConversion, ""}));
    // An empty file is Normal with an empty sample, and its label is GBK.
    EXPECT_EQ(rows[2], (CodeCheckRow{files[2], U"", "GBK", CodeStatus::Normal, ""}));
    EXPECT_EQ(rows[3].status, CodeStatus::Unreadable);
    EXPECT_EQ(rows[3].label, "");
    EXPECT_NE(rows[3].problem.find(files[3]), std::string::npos);
    // Once white space is gone the last file has 26 code points, fewer than 30, so the whole text
    // is the sample.
    EXPECT_EQ(rows[4].sample, U"一二三四五六七八九十一二三四五六七八九十一二三四五六");
    EXPECT_EQ(countNeedingConversion(rows), 1u);
}

TEST_F(EncodingCheck, SampleLengthBoundary) {
    // 30 code points are taken whole; of 31 the start can only be 0.
    const std::u32string thirty = U"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    ASSERT_EQ(thirty.size(), 30u);
    // Exactly 30 code points come back whole. With 31 only start 0 fits, so every draw gives the
    // first 30 and never the last one.
    EXPECT_EQ(drawSample(thirty, random_), thirty);
    const std::u32string thirtyOne = thirty + U"尾";
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(drawSample(thirtyOne, random_), thirty);
    }
}

TEST_F(EncodingCheck, UnicodeFilesWithStrayBytesKeepTheirEncoding) {
    // A UTF-8 novel with one stray byte: read as GBK it would turn into
    // other characters for good; dropping the byte keeps it whole.
    std::string novel;
    for (int i = 0; i < 40; ++i) {
        novel += "第一章 夜雨，这是一个测试文件。\r\n";
    }
    const std::size_t lineEnd = novel.find("\r\n") + 2;
    const std::string broken = novel.substr(0, lineEnd) + "\xFF" + novel.substr(lineEnd);
    const std::string withMark = "\xEF\xBB\xBF" + broken;
    std::vector<CodeCheckRow> rows = checkTextFileCodes(
        {dir_.write("utf8.txt", broken), dir_.write("sig.txt", withMark)}, random_);
    // Both rows keep their Unicode label yet still need conversion.
    EXPECT_EQ(rows[0].label, "UTF-8");
    EXPECT_EQ(rows[0].status, CodeStatus::NeedsConversion);
    EXPECT_EQ(rows[1].label, "UTF-8-SIG");
    EXPECT_EQ(rows[1].status, CodeStatus::NeedsConversion);
    for (const CodeCheckRow& row : rows) {
        // find_first_not_of compares bytes, so this checks that every byte of the sample's UTF-8
        // occurs among the allowed text's bytes.
        EXPECT_EQ(u32ToUtf8(row.sample).find_first_not_of("第一章夜雨，这是个测试文件。"),
                  std::string::npos)
            << u32ToUtf8(row.sample);
    }

    // The default repair writes each file back in its own encoding with the stray dropped. The
    // result equals the novel, with the mark kept for the second file.
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.converted(), 2u);
    EXPECT_TRUE(readBytes(dir_.file("utf8.txt")) == novel);
    EXPECT_TRUE(readBytes(dir_.file("sig.txt")) == "\xEF\xBB\xBF" + novel);
}

TEST_F(EncodingCheck, UnicodeLabelledFileThatIsMostlyGbkGoesToGbk) {
    // A careless merge: a UTF-8 part, then a longer GBK part. Read as UTF-8
    // the GBK part would be dropped; read as GBK only a few bytes go.
    std::string gbk;
    for (int i = 0; i < 40; ++i) {
        gbk += "\xb5\xda\xd2\xbb\xd5\xc2\x20\xd2\xb9\xd3\xea\r\n";  // 第一章 夜雨
    }
    std::string utf8;
    for (int i = 0; i < 30; ++i) {
        utf8 += "第一章 夜雨\r\n";
    }
    // The detector says UTF-8, which does not decode its own window; read
    // as GB18030 the GBK part comes through and the UTF-8 part loses less.
    const auto rows = checkTextFileCodes({dir_.write("mixed.txt", utf8 + gbk)}, random_);
    EXPECT_EQ(rows[0].status, CodeStatus::NeedsConversion);
    EXPECT_EQ(rows[0].label, "GB18030");
}

TEST_F(EncodingCheck, StatusTexts) {
    EXPECT_EQ(codeStatusText(CodeStatus::Normal), "正常");
    EXPECT_EQ(codeStatusText(CodeStatus::NeedsConversion), "需转码");
    EXPECT_EQ(codeStatusText(CodeStatus::Converted), "已转码");
    EXPECT_EQ(codeStatusText(CodeStatus::Unreadable), "无法读取");
    EXPECT_EQ(codeStatusText(CodeStatus::ConversionFailed), "转码失败");
}

TEST_F(EncodingCheck, SampleStartsAnywhereButNeverHoldsTheLastCodePoint) {
    // With 35 code points and a 30-long sample there are five starts, 0 to 4. Start 4 covers up to
    // index 33 and leaves out index 34, the final i, and 2000 draws show that each start is
    // reached.
    const std::u32string text = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";  // 35 code points
    std::set<char32_t> starts;
    for (int i = 0; i < 2000; ++i) {
        const std::u32string sample = drawSample(text, random_);
        ASSERT_EQ(sample.size(), kSampleLength);
        const std::size_t start = text.find(sample);
        ASSERT_NE(start, std::u32string::npos);
        starts.insert(sample.front());
    }
    EXPECT_EQ(starts, (std::set<char32_t>{U'A', U'B', U'C', U'D', U'E'}));
}

TEST_F(EncodingCheck, SampleLosesEveryWhiteSpace) {
    // Ideographic space, tab, LF, CR, space, no-break space, line separator, NEL and em space all
    // have to go.
    const std::u32string text = U"一\u3000二\t三\n四\r五 六\u00A0七\u2028八\u0085九\u2003十";
    // A copy of the generator lets the next expectation compare draws: equal values mean
    // drawSample consumed none.
    Random untouched = random_;
    EXPECT_EQ(drawSample(text, random_), U"一二三四五六七八九十");
    EXPECT_EQ(random_(), untouched());  // a short text draws nothing
}

TEST_F(EncodingCheck, RepairRewritesInGbkWhatNeedsItAndKeepsGbkOnlyCharacters) {
    const std::vector<std::string> files = {
        dir_.write("fine.txt", "fine\r\n"),
        dir_.write("broken.txt", kBrokenGbk),
        dir_.write("lf.txt", "ok\n"),
    };
    auto rows = checkTextFileCodes(files, random_);
    // There is no target, so only what needs conversion is rewritten. The ASCII file and the LF
    // file both decode and stay untouched.
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.tried, 3u);
    EXPECT_EQ(result.converted(), 1u);
    EXPECT_EQ(result.failed, 0u);
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0], (Notice{NoticeKind::Information, "转码写入",
                                         "尝试读取3个文件，有1个需要转码并转码成功!"}));
    EXPECT_EQ(rows[0].status, CodeStatus::Normal);
    EXPECT_EQ(rows[1].status, CodeStatus::Converted);
    EXPECT_EQ(readBytes(files[0]), "fine\r\n");
    EXPECT_EQ(readBytes(files[1]), kRepairedGbk);
    EXPECT_EQ(readBytes(files[2]), "ok\n");  // decoded fine: left alone
    // A second check reads the repaired file as Normal, and its sample still holds the character
    // outside GB2312.
    const auto again = checkTextFileCodes(files, random_);
    EXPECT_EQ(again[1].status, CodeStatus::Normal);
    EXPECT_EQ(again[1].sample, U"中文朱镕基");
}

TEST_F(EncodingCheck, RepairDecidesAfreshFileByFile) {
    const std::string path = dir_.write("broken.txt", kBrokenGbk);
    auto rows = checkTextFileCodes({path}, random_);
    // The row still says NeedsConversion, but the file now holds ASCII. The repair reads the file
    // again and decides from what it finds.
    dir_.write("broken.txt", "fixed meanwhile\r\n");
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.converted(), 0u);
    // The row shows the file as it is now.
    EXPECT_EQ(rows[0].status, CodeStatus::Normal);
    EXPECT_EQ(rows[0].label, "ASCII");
    EXPECT_EQ(readBytes(path), "fixed meanwhile\r\n");
    EXPECT_EQ(result.notices[0].text, "尝试读取1个文件，有0个需要转码并转码成功!");
}

// Its first row repairs the file; by the later rows it decodes, as a file
// fixed by other means does, whatever name it is listed by.
TEST_F(EncodingCheck, RepairOfAFileListedSeveralTimesConvertsItOnce) {
    const std::string path = dir_.write("broken.txt", kBrokenGbk);
    std::filesystem::create_directory(dir_.file("sub"));
    std::filesystem::create_symlink(path, dir_.file("link.txt"));
    const std::vector<std::string> files = {path, path, dir_.file("link.txt"),
                                            dir_.file("sub/../broken.txt")};
    auto rows = checkTextFileCodes(files, random_);
    // The run is made with one job and with four. Each time the file is broken again and every row
    // is reset, so with four jobs the rows naming one file still must not convert it twice.
    for (const unsigned jobs : {1u, 4u}) {
        dir_.write("broken.txt", kBrokenGbk);
        for (CodeCheckRow& row : rows) {
            row.status = CodeStatus::NeedsConversion;
        }
        const CodeRepairResult result = convertTextFileCode(rows, {.jobs = jobs});
        EXPECT_EQ(result.tried, 4u);
        EXPECT_EQ(result.converted(), 1u);
        EXPECT_EQ(result.failed, 0u);
        EXPECT_EQ(result.notices,
                  (std::vector<Notice>{{NoticeKind::Information, "转码写入",
                                        "尝试读取4个文件，有1个需要转码并转码成功!"}}));
        EXPECT_EQ(rows[0].status, CodeStatus::Converted);
        // The later rows show the file as the first row left it.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].status, CodeStatus::Normal) << files[i];
            EXPECT_EQ(rows[i].label, "GB18030") << files[i];
        }
        EXPECT_EQ(readBytes(path), kRepairedGbk);
    }
}

TEST_F(EncodingCheck, RepairSkipsRowsThatCouldNotBeRead) {
    const std::string path = dir_.file("later.txt");
    auto rows = checkTextFileCodes({path}, random_);
    dir_.write("later.txt", kBrokenGbk);  // appears after the check: its text was never shown
    // Unreadable rows are not read again, unlike NeedsConversion rows, so the file that appeared
    // after the check keeps its bytes.
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(rows[0].status, CodeStatus::Unreadable);
    EXPECT_EQ(result.converted(), 0u);
    EXPECT_EQ(readBytes(path), kBrokenGbk);
}

TEST_F(EncodingCheck, RepairThatCannotWriteLeavesTheFileAndSaysSo) {
    const std::string path = dir_.write("broken.txt", kBrokenGbk);
    auto rows = checkTextFileCodes({path}, random_);
    // The injected failure stops the write. The original must stay as it was, and no temporary may
    // remain beside it.
    setWriteFailurePointForTesting(WriteFailurePoint::HalfWritten);
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(rows[0].status, CodeStatus::ConversionFailed);
    EXPECT_EQ(result.converted(), 0u);
    EXPECT_EQ(result.failed, 1u);
    // One message counts both: no success text comes before the failure.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].kind, NoticeKind::Warning);
    // rfind from position 0 matches only at the start, so this checks that the text begins with
    // the counts line.
    EXPECT_EQ(result.notices[0].text.rfind(
                  "尝试读取1个文件，有0个转码成功，有1个文件未能转码，原文件未改动：\n", 0),
              0u)
        << result.notices[0].text;
    EXPECT_NE(result.notices[0].text.find(path), std::string::npos);
    EXPECT_EQ(readBytes(path), kBrokenGbk);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"broken.txt"});
}

TEST_F(EncodingCheck, ThreadsGiveTheSameRowsForTheSameSeed) {
    std::string longText;
    for (int i = 0; i < 50; ++i) {
        longText.append("第").append(std::to_string(i)).append("章 夜雨，这是一个测试文件。\r\n");
    }
    std::vector<std::string> files;
    for (int i = 0; i < 24; ++i) {
        const std::string name = std::string("f").append(std::to_string(i)).append(".txt");
        // Files cycle through four kinds: long text with its index appended so each file differs,
        // broken GBK, missing, and long text again.
        files.push_back(i % 4 == 1   ? dir_.write(name, kBrokenGbk)
                        : i % 4 == 2 ? dir_.file(std::string("missing").append(name))
                                     : dir_.write(name, longText + std::to_string(i)));
    }
    // Each run builds its Random afresh from the seed. The one-job rows are the reference, and the
    // runs with two and five jobs must match them exactly.
    for (const std::uint64_t seed : {1ull, 20240601ull}) {
        Random sequential(seed);
        const auto expected = checkTextFileCodes(files, sequential, {.jobs = 1});
        ASSERT_EQ(expected.size(), files.size());
        for (const unsigned jobs : {2u, 5u}) {
            Random threaded(seed);
            EXPECT_EQ(checkTextFileCodes(files, threaded, {.jobs = jobs}), expected) << jobs;
        }
    }
}

TEST_F(EncodingCheck, RepairInThreadsConvertsInListOrder) {
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i) {
        files.push_back(dir_.write(std::string("f").append(std::to_string(i)),
                                   i % 3 == 0 ? "fine\r\n" : kBrokenGbk));
    }
    auto rows = checkTextFileCodes(files, random_);
    const CodeRepairResult result = convertTextFileCode(rows, {.jobs = 3});
    // Every third file is fine, so 20 of the 30 need the repair.
    EXPECT_EQ(result.converted(), 20u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(rows[i].status, i % 3 == 0 ? CodeStatus::Normal : CodeStatus::Converted);
        EXPECT_EQ(readBytes(files[i]), i % 3 == 0 ? "fine\r\n" : kRepairedGbk);
    }
    // There are as many names as files, so no temporary remains.
    EXPECT_EQ(dir_.names().size(), files.size());
}

TEST_F(EncodingCheck, CancelledRepairLeavesTheOtherFilesUntouched) {
    const std::vector<std::string> files = {dir_.write("a.txt", kBrokenGbk),
                                            dir_.write("b.txt", kBrokenGbk)};
    auto rows = checkTextFileCodes(files, random_);
    std::atomic<bool> cancel{false};
    // The progress callback raises cancel once one file is done. With one job the second file is
    // then never started.
    RunSettings settings{.jobs = 1, .cancel = &cancel, .progress = [&](const RunProgress& p) {
                             cancel = cancel || p.done == 1;
                         }};
    const CodeRepairResult result = convertTextFileCode(rows, settings);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.tried, 1u);
    EXPECT_EQ(result.converted(), 1u);
    EXPECT_EQ(readBytes(files[0]), kRepairedGbk);
    EXPECT_EQ(readBytes(files[1]), kBrokenGbk);
    // The untouched row keeps the status it had from the check.
    EXPECT_EQ(rows[1].status, CodeStatus::NeedsConversion);
    // One message says what was done and that the rest was not.
    const std::vector<Notice> expected{
        Notice{NoticeKind::Information, "转码写入",
               "已取消：处理完1个文件，有1个转码成功；其余1个文件未作改动。"}};
    EXPECT_EQ(result.notices, expected);
}

TEST_F(EncodingCheck, RepairSaysWhenAModeCouldNotBeKept) {
    const std::string path = dir_.write("broken.txt", kBrokenGbk);
    auto rows = checkTextFileCodes({path}, random_);
    // KeepMode makes keeping the old permissions fail while the conversion itself succeeds. The
    // success notice comes first and the warning second.
    setWriteFailurePointForTesting(WriteFailurePoint::KeepMode);
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(rows[0].status, CodeStatus::Converted);
    ASSERT_EQ(result.notices.size(), 2u);
    EXPECT_EQ(result.notices[1],
              (Notice{NoticeKind::Warning, "转码写入",
                      "有1个文件已转码，但：\n" + path +
                          "：未能保留原文件的权限，现在只有文件的所有者能读写它"}));
}

TEST_F(EncodingCheck, RepairOfNoRowsDoesNothing) {
    std::vector<CodeCheckRow> rows;
    // With no rows there is nothing to count, so no notice is made at all.
    const CodeRepairResult result = convertTextFileCode(rows);
    EXPECT_EQ(result.tried, 0u);
    EXPECT_TRUE(result.notices.empty());
}

}  // namespace
}  // namespace quillmark
