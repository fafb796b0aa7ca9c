// What quillmark-cli leaves on disk and says when a write goes wrong: stale
// temporaries, links at output names, files that lost their owner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// Builds a name in the shape these tests give the tool's temporaries, with a process id and a
// count: process 4321 and count 2 give ".quillmark-4321-2-1234.tmp". The tests below tell a stale
// file from a live one only by the process id in it.
std::string temporaryOf(pid_t process, int count) {
    return ".quillmark-" + std::to_string(process) + "-" + std::to_string(count) + "-1234.tmp";
}

// A process id that no process has any more.
pid_t endedProcess() {
    // The child exits at once and waitpid reaps it, so no process, zombie included, holds this id
    // when it is returned.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// quillmark-cli still running: a conversion waiting for its input.
class RunningCli {
  public:
    // The child reads stdin from the pipe whose write end the parent keeps open, so the conversion
    // blocks on input and stays alive until the destructor. The child closes its own copy of the
    // write end, so that closing the parent's end can bring end of input.
    RunningCli() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(ends[0], STDIN_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::close(ends[1]);
            ::execl(QUILLMARK_CLI_PATH, "quillmark-cli", "convert", "--to", "upper",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        input_ = ends[1];
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        // Until exec takes place, the child still runs this test's own binary. This loop waits in
        // 1 ms steps, for about 2 s at most, until /proc names quillmark-cli as its executable;
        // from then on, a temporary named after this pid belongs to a running tool.
        for (int i = 0; i < 2000; ++i) {
            std::error_code error;
            // The error_code overload does not throw. On failure, the empty path it returns has an
            // empty filename, and the loop goes on.
            if (fs::read_symlink(exe, error).filename() == "quillmark-cli") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // SIGKILL cannot be caught or ignored, and waitpid reaps the child so that no zombie is left.
    ~RunningCli() {
        ::close(input_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    // Write end of the pipe; the child stays blocked on input while it is open.
    int input_ = -1;
};

// One process has ended and one is still running, and each has temporaries in the folder. Listing
// and merging must skip all three .tmp files. A merge writing into this folder removes the ended
// process's two temporaries and keeps the running one's.
TEST(CliTemporaries, StaleOnesAreNeitherListedNorMergedAndAreRemoved) {
    TempDir dir;
    const RunningCli running;
    const pid_t ended = endedProcess();
    dir.write("a.txt", "一\n");
    dir.write("b.txt", "二\n");
    // Left by runs killed outright, one of them 64 MiB in the real world.
    dir.write(temporaryOf(ended, 1), "半个文件");
    dir.write(temporaryOf(ended, 2), "另半个");
    dir.write(temporaryOf(running.pid(), 1), "正在写");

    const auto listed = runCli({"list", "--from-dir", dir.path().string()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Only the two .txt files, one path per line.
    EXPECT_EQ(listed.out, dir.file("a.txt") + "\n" + dir.file("b.txt") + "\n");

    fs::create_directory(dir.path() / "out");
    const auto merged =
        runCli({"merge", "--from-dir", dir.path().string(), "--out", dir.file("out/all.txt")});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    // The LF line ends of the sources come out as CRLF in the merged file.
    EXPECT_EQ(readBytes(dir.file("out/all.txt")), "一\r\n二\r\n");
    // The merge wrote into out/ only: this folder waits for a run writing here.
    EXPECT_EQ(dir.names().size(), 6u);

    const auto into =
        runCli({"merge", "--from-dir", dir.path().string(), "--out", dir.file("all.txt")});
    EXPECT_EQ(into.exitCode, 0) << into.err;
    EXPECT_EQ(readBytes(dir.file("all.txt")), "一\r\n二\r\n");
    // The ended process's two temporaries are gone; the running one's stays, along with the
    // sources, the new output and out.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{temporaryOf(running.pid(), 1), "a.txt",
                                                     "all.txt", "b.txt", "out"}));
}

// A link at the first piece's name points to a file in another folder. The split must stop with
// status 1 before writing any piece and name the link. It must leave the link and its target as
// they were, and keep the source despite --delete-sources.
TEST(CliSplit, APieceNeverWritesThroughALinkAtItsName) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outside = elsewhere.write("precious.txt", "别人的文件\n");
    fs::create_directory(dir.path() / "out");
    fs::create_symlink(outside, dir.path() / "out" / "01.txt");
    const std::string a = dir.write("a.txt", "一\n二\n");
    const auto result = runCli({"split", "--by", "lines", "--naming", "6", "--out", dir.file("out"),
                                "--delete-sources", a});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.err.find("分割文件名处已有符号链接，未写入任何文件：\n" + dir.file("out/01.txt")),
        std::string::npos)
        << result.err;
    EXPECT_EQ(readBytes(outside), "别人的文件\n");
    EXPECT_EQ(readBytes(a), "一\n二\n");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out" / "01.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "02.txt"));
}

// The same rule for merge: with a link as --out the run fails, the link's target keeps its bytes,
// and neither source is deleted.
TEST(CliMerge, AnOutputThatIsALinkIsRefusedAndNothingDeleted) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outside = elsewhere.write("precious.txt", "别人的文件\n");
    fs::create_symlink(outside, dir.path() / "out.txt");
    const std::string a = dir.write("a.txt", "一\n");
    const std::string b = dir.write("b.txt", "二\n");
    const auto result = runCli({"merge", "--out", dir.file("out.txt"), "--delete-sources", a, b});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("输出文件是符号链接"), std::string::npos) << result.err;
    EXPECT_EQ(readBytes(outside), "别人的文件\n");
    EXPECT_EQ(readBytes(a), "一\n");
    EXPECT_EQ(readBytes(b), "二\n");
}

// "中文" and "朱镕基" in GBK with a stray byte between them: needs the repair.
const std::string kBroken = "\xD6\xD0\xCE\xC4\r\n\xFF\xD6\xEC\xE9\x46\xBB\xF9\r\n";

// Root creates each file the run replaces, then the tool runs as user and group 65534 through
// setpriv. That user can replace the file but cannot give the new one to root. Each command must
// therefore name the file with the lost-owner message and return 1.
TEST(CliExitStatus, AFileThatLostItsOwnerIsNamedAndNoSuccess) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;  // FILE: the file root owns, A and B: two sources
        std::string content;            // of the file root owns, before the run
        std::string file;               // the name of the file root owns, which the run replaces
    };
    const Case cases[] = {
        {"check --repair", {"check", "--repair", "FILE"}, kBroken, "file.txt"},
        {"replace",
         {"replace", "--find", "one", "--replace", "two", "--mode", "direct", "FILE"},
         "one\n",
         "file.txt"},
        {"watermark", {"watermark", "--text", "mark", "FILE"}, "abc\n", "file.txt"},
        {"merge", {"merge", "--out", "FILE", "A", "B"}, "old\n", "file.txt"},
        {"split", {"split", "--by", "lines", "--naming", "6", "A"}, "old\n", "01.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // perms::all is mode 0777, so user 65534 can create and rename entries in the folder.
        fs::permissions(dir.path(), fs::perms::all);
        const std::string owned = dir.write(c.file, c.content);
        // Mode 0666: the other user can read and write the root-owned file.
        fs::permissions(owned, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write |
                                   fs::perms::others_read | fs::perms::others_write);
        const std::string a = dir.write("a.txt", "一\n");
        const std::string b = dir.write("b.txt", "二\n");
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            // FILE, A and B stand for the owned file and the two sources; every other word passes
            // as it is.
            args.push_back(arg == "FILE" ? owned : arg == "A" ? a : arg == "B" ? b : arg);
        }
        // Another user may replace the file, not give the new one to root.
        const auto result =
            runCli(args, {}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(owned + "：未能保留原文件的所有者"), std::string::npos)
            << c.name << ": " << result.err;
        // The file was still replaced: the lost owner is reported, not undone.
        EXPECT_NE(readBytes(owned), c.content) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
