// The check keeps what it read of the small files that need the repair, and
// the repair writes those from it, without reading them again, while each
// is still as the check read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "check/encoding_check.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// Joins text times times; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// GBK with a stray 0xFF in each line, and CR LF, LF and a lone CR.
const std::string kGbkLine = "\xD6\xD0\xCE\xC4\xFF\xD6\xEC\xE9\x46\xBB\xF9\r\n";  // 中文朱镕基
// Forty copies of the line and then a short tail whose last line has no line end, so the repair
// also meets an unterminated last line.
const std::string kBrokenGbk = repeated(kGbkLine, 40) + "\xD5\xE2\xFF\n\xCA\xC7\r\xB8\xF6";
// UTF-8 with one stray byte: dropped in UTF-8's own reading.
const std::string kBrokenUtf8 =
    repeated("第一章 夜雨\n这是一个测试文件，朱镕基在北京说了很多话。\n", 10) + "\xFF尾\r\n";

// A modification time as whole seconds and nanoseconds, as utimensat takes it and stat's st_mtim
// gives it, so a time read by modifiedOf can be set back exactly.
struct FileTime {
    std::int64_t seconds;
    long nanoseconds;
};

// The file's modification time set back an hour (or to when): a file the
// check reads moments after it was written is not kept.
void setModified(const std::string& path, FileTime when = {std::time(nullptr) - 3600, 123456789}) {
    // The first timespec sets the access time and the second the modification time; both get the
    // same value, and flags of 0 follow a link at path.
    const timespec times[2] = {{static_cast<time_t>(when.seconds), when.nanoseconds},
                               {static_cast<time_t>(when.seconds), when.nanoseconds}};
    // ASSERT_EQ in a void helper only returns from the helper on failure; the path is printed to
    // show which file could not be aged.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Reads the modification time to the nanosecond, so a replacement file can be given exactly the
// time the check saw; if stat fails the failure is recorded and the zeroed time is returned.
FileTime modifiedOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Counts the rows that hold a kept reading, for comparison with what the limits should allow.
std::size_t keptRows(const std::vector<CodeCheckRow>& rows) {
    std::size_t kept = 0;
    for (const CodeCheckRow& row : rows) {
        kept += row.kept != nullptr ? 1 : 0;
    }
    return kept;
}

// Makes files in one temporary folder and runs the check and the repair with one job each, so
// reads can be counted per call.
class KeptReadings : public ::testing::Test {
  protected:
    // Writes then ages the file, since the check keeps no reading of a file modified moments
    // before.
    std::string aged(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.write(name, bytes);
        setModified(path);
        return path;
    }
    std::vector<CodeCheckRow> check(const std::vector<std::string>& files,
                                    const KeptReadingLimits& limits = {}) {
        // Each check builds a new Random from 7, so checks of the same bytes start from the same
        // state.
        Random random(7);
        return checkTextFileCodes(files, random, {.jobs = 1}, limits);
    }
    // The repair's result, and how many files it read.
    std::size_t repair(std::vector<CodeCheckRow>& rows, const ConversionSettings& conversion = {},
                       CodeRepairResult* result = nullptr) {
        // The counter of files read by repairs keeps counting across calls, so this run's count is
        // its value after minus its value before.
        const std::size_t before = filesReadByRepairsForTesting();
        CodeRepairResult run = convertTextFileCode(rows, {.jobs = 1}, conversion);
        // The result is moved out only when the caller asks for it; otherwise only the read count
        // comes back.
        if (result != nullptr) {
            *result = std::move(run);
        }
        return filesReadByRepairsForTesting() - before;
    }
    TempDir dir_;
};

// For each settings case and each source, one file keeps its reading and a twin with the same
// bytes and age keeps none; repairing both must give equal bytes, statuses, labels, counts of
// converted files and notices.
TEST_F(KeptReadings, RepairWritesWhatItWroteReadingAgain) {
    struct Case {
        const char* name;
        ConversionSettings conversion;
        std::size_t readsWhenKept;  // line ends kept as they were: read again
    };
    const std::vector<Case> cases = {
        {"repair", {}, 0},
        {"repair-lf", {.lineEnds = LineEndStyle::Lf}, 0},
        {"repair-keep", {.lineEnds = LineEndStyle::Keep}, 1},
        {"repair-dry", {.dryRun = true}, 0},
        {"gbk", {.target = conversionTarget("gbk")}, 0},
        {"utf-8", {.target = conversionTarget("utf-8")}, 0},
        {"utf-8-lf", {.target = conversionTarget("utf-8"), .lineEnds = LineEndStyle::Lf}, 0},
        {"utf-8-keep", {.target = conversionTarget("utf-8"), .lineEnds = LineEndStyle::Keep}, 1},
        {"utf-8-bom-all", {.target = conversionTarget("utf-8-bom"), .all = true}, 0},
        {"gb18030-lf", {.target = conversionTarget("gb18030"), .lineEnds = LineEndStyle::Lf}, 0},
        {"big5", {.target = conversionTarget("big5")}, 0},  // 这, 镕: cannot hold
        {"big5-dry", {.target = conversionTarget("big5"), .dryRun = true}, 0},
        {"utf-16le", {.target = conversionTarget("utf-16le")}, 0},
        {"utf-8-dry", {.target = conversionTarget("utf-8"), .dryRun = true}, 0},
    };
    // Besides the two broken texts, a file holding one stray byte and nothing else covers the
    // smallest input.
    const std::vector<std::pair<const char*, std::string>> sources = {
        {"gbk", kBrokenGbk}, {"utf8", kBrokenUtf8}, {"stray-only", "\xFF"}};
    for (const Case& c : cases) {
        for (const auto& [sourceName, bytes] : sources) {
            SCOPED_TRACE(std::string(c.name) + " " + sourceName);
            const std::string name = std::string(c.name) + "-" + sourceName;
            // The two files differ only in name, so any difference after the repair comes from the
            // kept reading.
            const std::string kept = aged(name + "-kept.txt", bytes);
            const std::string read = aged(name + "-read.txt", bytes);
            std::vector<CodeCheckRow> keptRows = check({kept});
            // A total of zero leaves no budget, so this row has no kept reading and its repair
            // must read the file.
            std::vector<CodeCheckRow> readRows = check({read}, {.total = 0});
            ASSERT_NE(keptRows[0].kept, nullptr);
            ASSERT_EQ(readRows[0].kept, nullptr);
            CodeRepairResult fromKept;
            CodeRepairResult fromDisk;
            // The twin with no kept reading is read exactly once in every case, dry runs included.
            EXPECT_EQ(repair(keptRows, c.conversion, &fromKept), c.readsWhenKept);
            EXPECT_EQ(repair(readRows, c.conversion, &fromDisk), 1u);
            EXPECT_EQ(readBytes(kept), readBytes(read));
            EXPECT_EQ(keptRows[0].status, readRows[0].status);
            EXPECT_EQ(keptRows[0].label, readRows[0].label);
            EXPECT_EQ(fromKept.converted(), fromDisk.converted());
            ASSERT_EQ(fromKept.notices.size(), fromDisk.notices.size());
            // Notices name the file, so the kept file's path is swapped for the twin's before
            // comparing; the loop ends because the twin's path never contains the kept one.
            for (std::size_t i = 0; i < fromKept.notices.size(); ++i) {
                std::string text = fromKept.notices[i].text;
                for (std::size_t at; (at = text.find(kept)) != std::string::npos;) {
                    text.replace(at, kept.size(), read);
                }
                EXPECT_EQ(text, fromDisk.notices[i].text);
            }
            // A rewritten file's reading is spent; one left as it was keeps it.
            EXPECT_EQ(keptRows[0].kept == nullptr, keptRows[0].status == CodeStatus::Converted);
        }
    }
}

// Four aged big files, one file that needs no repair and one big file written just now; each case
// copies all six into a new folder, so one case's repair never touches the next.
TEST_F(KeptReadings, KeptOnlyForSmallFilesThatNeedTheRepairWithinTheBudget) {
    const std::string big = repeated(kGbkLine, 200);  // 2,800 bytes, 3,200 of UTF-8
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(aged("big" + std::to_string(i) + ".txt", big));
    }
    const std::string fine = aged("fine.txt", "\xD6\xD0\xCE\xC4\r\n");
    files.push_back(fine);
    const std::string fresh = dir_.write("fresh.txt", big);  // written just now
    files.push_back(fresh);

    struct Case {
        const char* name;
        KeptReadingLimits limits;
        std::size_t kept;
    };
    // A per-file limit one byte under the big file's size keeps none and one at its size keeps all
    // four, so the limit is inclusive; a total of 8000 holds two of the big files but not three.
    const std::vector<Case> cases = {
        {"defaults", {}, 4},
        {"per file", {.perFile = big.size() - 1}, 0},
        {"per file, just", {.perFile = big.size()}, 4},
        {"total for two", {.total = 8000}, 2},
        {"no total", {.total = 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying gives each copy a new modification time, so all but the fresh file are aged
        // again.
        TempDir copies;
        std::vector<std::string> copied;
        for (const std::string& file : files) {
            const std::string name = file.substr(file.rfind('/') + 1);
            copied.push_back(copies.write(name, readBytes(file)));
            if (file != fresh) {
                setModified(copied.back());
            }
        }
        std::vector<CodeCheckRow> rows = check(copied, c.limits);
        EXPECT_EQ(keptRows(rows), c.kept);
        // Row 4 is the file that needs no repair and row 5 the fresh one; both have no kept
        // reading, for different reasons.
        EXPECT_EQ(rows[4].status, CodeStatus::Normal);
        EXPECT_EQ(rows[4].kept, nullptr);
        EXPECT_EQ(rows[5].status, CodeStatus::NeedsConversion);
        EXPECT_EQ(rows[5].kept, nullptr) << "a file written moments ago could change unseen";
        // Every file is read again but the kept ones; all are written alike.
        EXPECT_EQ(repair(rows), rows.size() - c.kept);
        // Each big file must end byte for byte like row 5, which the repair always read from disk,
        // so kept and reread files are written alike.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[i].status, CodeStatus::Converted);
            EXPECT_EQ(readBytes(copied[i]), readBytes(copied[5]));
        }
        // The file that needed nothing is left as it was.
        EXPECT_EQ(readBytes(copied[4]), readBytes(fine));
    }
}

// Each case first repairs the new bytes read afresh to learn the expected output, then checks the
// broken file, changes it after the check, and repairs: the kept reading must be set aside and the
// file read again.
TEST_F(KeptReadings, FileChangedSinceTheCheckIsReadAgain) {
    // Overwrites the file at path in place through stdio; ASSERT_NE inside the lambda only returns
    // from the lambda.
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    };
    // What the repair writes of bytes read afresh.
    const auto repairedAfresh = [&](const std::string& bytes) {
        const std::string path = dir_.write("afresh.txt", bytes);
        // A total of zero makes this file's repair read from disk, so its output is the reference
        // for the case.
        std::vector<CodeCheckRow> rows = check({path}, {.total = 0});
        repair(rows);
        return readBytes(path);
    };
    // One byte changed keeps the file's size, so the size alone cannot show the change.
    std::string sameSize = kBrokenGbk;
    sameSize[0] = '\xCA';  // another character; the stray bytes stay
    struct Case {
        const char* name;
        std::string bytes;
        bool replaced;      // put in its place, with the same size and time
        CodeStatus status;  // the row's after the repair
    };
    const std::vector<Case> cases = {
        {"rewritten", kBrokenUtf8, false, CodeStatus::Converted},
        {"repaired meanwhile", repeated("\xCA\xC7\r\n", 30), false, CodeStatus::Normal},
        {"same size, in place", sameSize, false, CodeStatus::Converted},
        {"replaced, same size and time", sameSize, true, CodeStatus::Converted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = repairedAfresh(c.bytes);
        const std::string path = aged(std::string(c.name) + ".txt", kBrokenGbk);
        std::vector<CodeCheckRow> rows = check({path});
        ASSERT_NE(rows[0].kept, nullptr);
        // Replaced: written to a side file, given the exact time the check saw, then renamed over
        // the path, so neither size nor time differs from what the check saw; a reread is still
        // expected.
        if (c.replaced) {
            const FileTime when = modifiedOf(path);
            const std::string other = path + ".new";
            write(other, c.bytes);
            setModified(other, when);
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        } else {
            // Written in place, the file's modification time becomes now, no longer the aged one.
            write(path, c.bytes);
        }
        // Every case reads the file once: the kept reading is never used.
        EXPECT_EQ(repair(rows), 1u);
        // The file already repaired meanwhile needs nothing and stays as written; every other case
        // must match the repair of the same bytes read afresh.
        EXPECT_EQ(readBytes(path), c.bytes == repeated("\xCA\xC7\r\n", 30) ? c.bytes : expected);
        EXPECT_EQ(rows[0].status, c.status);
    }
}

// Both listings get a kept reading, yet only one conversion is counted.
TEST_F(KeptReadings, FileListedTwiceIsWrittenOnce) {
    const std::string path = aged("twice.txt", kBrokenGbk);
    std::vector<CodeCheckRow> rows = check({path, path});
    ASSERT_EQ(keptRows(rows), 2u);
    CodeRepairResult result;
    // The second listing reads what the first wrote.
    EXPECT_EQ(repair(rows, {}, &result), 1u);
    EXPECT_EQ(rows[0].status, CodeStatus::Converted);
    EXPECT_EQ(rows[1].status, CodeStatus::Normal);  // as the first left it
    EXPECT_EQ(result.converted(), 1u);
}

}  // namespace
}  // namespace quillmark
