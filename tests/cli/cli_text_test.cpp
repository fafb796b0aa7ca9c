// Runs the built quillmark-cli on small files, as a script would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// status is -1 when the shell did not exit normally, for example when it was ended by a signal.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for sh. An embedded quote becomes '\'' (close the quotes, an escaped
// quote, reopen), so it's turns into 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs the command line in dir with stdout and stderr caught in files there.
CliRun run(const TempDir& dir, const std::string& arguments) {
    // stdout and stderr go to .out and .err inside dir. Both files are removed after reading, so
    // they do not stay among the test's files.
    const std::string out = dir.file(".out"), err = dir.file(".err");
    const std::string command = "cd " + quoted(dir.path().string()) + " && " +
                                quoted(QUILLMARK_CLI_PATH) + " " + arguments + " >" + quoted(out) +
                                " 2>" + quoted(err);
    const int raw = std::system(command.c_str());
    CliRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(out), readBytes(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

// "中文\r\n", a stray 0xFF, "朱镕基\r\n" in GBK; 镕 is outside GB2312.
const std::string kBrokenGbk = "\xD6\xD0\xCE\xC4\r\n\xFF\xD6\xEC\xE9\x46\xBB\xF9\r\n";

// A GBK file with CRLF ends is printed as UTF-8 with LF ends, and nothing goes to stderr.
TEST(CliCat, PrintsTheTextAsUtf8WithLf) {
    TempDir dir;
    dir.write("gbk.txt",
              "\xD6\xEC\xE9\x46\xBB\xF9\xCB\xB5\xA3\xBA\x88\xD2\x82\x83\x81\xED\xC1\xCB\xA1\xA3\r\n"
              "\xB5\xDA\xB6\xFE\xD0\xD0\r\n");
    const CliRun r = run(dir, "cat gbk.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "朱镕基说：堃們來了。\n第二行\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliCat, ShowsTheLabelAndWhetherTheFallbackWasUsed) {
    TempDir dir;
    dir.write("broken.txt", kBrokenGbk);
    dir.write("plain.txt", "plain\r\n");
    dir.write("empty.txt", "");
    // The detector names nothing; the label choice finds GB18030 with a stray
    // byte, and dropping that byte loses less than reading as GB2312.
    CliRun r = run(dir, "cat --show-label --fallback GB2312 broken.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "中文\n朱镕基\n");
    EXPECT_EQ(r.err, "GB18030\tfallback\n");
    r = run(dir, "cat --show-label broken.txt");
    EXPECT_EQ(r.out, "中文\n朱镕基\n");
    r = run(dir, "cat --show-label plain.txt");
    EXPECT_EQ(r.err, "ASCII\tstrict\n");
    r = run(dir, "cat --show-label empty.txt");
    EXPECT_EQ(r.out, "");
    // An empty file prints no text, an empty label and "strict".
    EXPECT_EQ(r.err, "\tstrict\n");
}

TEST(CliCat, FailsClearlyForWhatItCannotRead) {
    TempDir dir;
    dir.write("plain.txt", "plain");
    CliRun r = run(dir, "cat missing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
    // An unknown --fallback name fails with status 1 and names the encoding. A run with no file is
    // a usage error with status 2.
    r = run(dir, "cat --fallback NO-SUCH-CODE plain.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NO-SUCH-CODE"), std::string::npos);
    EXPECT_EQ(run(dir, "cat").status, 2);
}

TEST(CliCheck, PrintsOneRowPerFileWithAbsolutePaths) {
    TempDir dir;
    dir.write("a.txt", "第一章 夜雨\r\n");
    dir.write("b.txt", kBrokenGbk);
    // A row holds the absolute path, a sample of the text with spaces and line ends dropped, the
    // label, and a status. Checking without --repair leaves the file as it was.
    const CliRun r = run(dir, "check a.txt b.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("a.txt") + "\t第一章夜雨\tUTF-8\t正常\n" + dir.file("b.txt") +
                         "\t中文朱镕基\tGBK\t需转码\n");
    EXPECT_EQ(readBytes(dir.file("b.txt")), kBrokenGbk);
}

TEST(CliCheck, RepairsAndSaysSo) {
    TempDir dir;
    dir.write("b.txt", kBrokenGbk);
    const CliRun r = run(dir, "check --repair b.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("b.txt") + "\t中文朱镕基\tGBK\t已转码\n");
    EXPECT_EQ(r.err, "尝试读取1个文件，有1个需要转码并转码成功!\n");
    // The repaired bytes equal kBrokenGbk with only the 0xFF removed: the rest keeps its encoding
    // and line ends.
    EXPECT_EQ(readBytes(dir.file("b.txt")), "\xD6\xD0\xCE\xC4\r\n\xD6\xEC\xE9\x46\xBB\xF9\r\n");
}

// The detector took "第一 " and a stray 0xFF for Arabic, which has a letter
// for that byte: the file looked sound and the repair left it alone.
TEST(CliCheck, RepairsAShortGbkTextWithAStrayByte) {
    TempDir dir;
    dir.write("s.txt", "\xB5\xDA\xD2\xBB \xFF");
    const CliRun r = run(dir, "check --repair s.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("s.txt") + "\t第一\tGBK\t已转码\n");
    // The trailing 0xFF is removed and the rest of the bytes are kept.
    EXPECT_EQ(readBytes(dir.file("s.txt")), "\xB5\xDA\xD2\xBB ");
}

// The first row repairs the file; the second finds it sound, as a file
// fixed by other means, shows it as it is now, and is no failure.
TEST(CliCheck, RepairsAFileListedTwiceOnce) {
    TempDir dir;
    dir.write("b.txt", kBrokenGbk);
    const CliRun r = run(dir, "check --repair b.txt b.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("b.txt") + "\t中文朱镕基\tGBK\t已转码\n" + dir.file("b.txt") +
                         "\t中文朱镕基\tGB18030\t正常\n");
    EXPECT_EQ(r.err, "尝试读取2个文件，有1个需要转码并转码成功!\n");
    EXPECT_EQ(readBytes(dir.file("b.txt")), "\xD6\xD0\xCE\xC4\r\n\xD6\xEC\xE9\x46\xBB\xF9\r\n");
}

TEST(CliCheck, ExitsWithOneWhenAFileCannotBeRead) {
    TempDir dir;
    dir.write("a.txt", "ok");
    const CliRun r = run(dir, "check a.txt missing.txt");
    // An unreadable file still gets a row, with empty sample and label columns, and the run exits
    // 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, dir.file("a.txt") + "\tok\tASCII\t正常\n" + dir.file("missing.txt") +
                         "\t\t\t无法读取\n");
    EXPECT_NE(r.err.find(dir.file("missing.txt")), std::string::npos);
}

TEST(CliCheck, ThreadsPrintTheSameRowsForTheSameSeed) {
    TempDir dir;
    std::string names;
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text.append("第").append(std::to_string(i)).append("章 夜雨，这是一个测试文件。\r\n");
    }
    for (int i = 0; i < 30; ++i) {
        const std::string name = std::string("f").append(std::to_string(i)).append(".txt");
        // Every third file (i = 0, 3, ..., 27, ten in all) holds kBrokenGbk. The others get their
        // index appended, so no two are alike.
        dir.write(name, i % 3 == 0 ? std::string(kBrokenGbk) : text + std::to_string(i));
        names.append(" ").append(name);
    }
    const CliRun one = run(dir, "check --seed 99 --jobs 1" + names);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 30);
    // With the same seed, 2 or 7 workers must print the same rows in the same order as one worker.
    for (const char* jobs : {"2", "7"}) {
        const CliRun many = run(dir, std::string("check --seed 99 --jobs ") + jobs + names);
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(many.err, one.err) << jobs;
    }
    for (const char* bad : {"0", "x", "-1"}) {
        // A job count of 0, a non-number and a negative count are all usage errors.
        EXPECT_EQ(run(dir, std::string("check --jobs ") + bad + " f1.txt").status, 2) << bad;
    }
}

TEST(CliCheck, CtrlCStopsBetweenFilesAndListsThoseDone) {
    TempDir dir;
    // An invalid byte near the start makes the detector read the whole 200000
    // bytes with every prober: a tenth of a second or so a file.
    std::string slow;
    // At least 300000 bytes, built from whole copies of kBrokenGbk.
    while (slow.size() < 300000) {
        slow += kBrokenGbk;
    }
    dir.write("a", slow);
    std::string names;
    for (int i = 0; i < 200; ++i) {
        names += " a";
    }
    const std::string out = dir.file(".out"), err = dir.file(".err");
    // The program runs in the background. After half a second it gets SIGINT, and wait returns its
    // status as the shell's own.
    const std::string command = "cd " + quoted(dir.path().string()) + " && { " +
                                quoted(QUILLMARK_CLI_PATH) + " check --jobs 1" + names + " >" +
                                quoted(out) + " 2>" + quoted(err) +
                                " & pid=$!; sleep 0.5; kill -INT $pid; wait $pid; }";
    const int raw = std::system(command.c_str());
    const CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(out), readBytes(err)};
    // 130 is 128 plus SIGINT's 2.
    EXPECT_EQ(r.status, 130);
    const auto done = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
    EXPECT_LT(done, 200u);
    // The done and remaining counts in the message must add up to the 200 arguments.
    EXPECT_EQ(r.err, "已取消：处理完" + std::to_string(done) + "个文件，其余" +
                         std::to_string(200 - done) + "个文件未作改动。\n");
    EXPECT_EQ(readBytes(dir.file("a")), slow);
}

TEST(CliCheck, TakesTheFilesOfAFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    dir.write("sub/a.txt", "ok");
    dir.write("sub/skip.log", "no");
    // The pattern list is quoted so the shell does not expand it. Only sub/a.txt matches, and
    // skip.log gets no row.
    const CliRun r = run(dir, "check --from-dir sub --ext '*.txt,文本文件'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("sub/a.txt") + "\tok\tASCII\t正常\n");
}

}  // namespace
}  // namespace quillmark
