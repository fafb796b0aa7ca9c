// How every command reads its arguments and writes what it lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder holding only abcdef.txt with the text abcdef; its base abcdef is
// what the rename previews change.
class CliArguments : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(dir_.path() / "abcdef.txt") << "abcdef"; }
    std::string dir() const { return dir_.path().string(); }
    std::string file() const { return dir() + "/abcdef.txt"; }
    testkit::TempDir dir_;
};

// A row of the rename preview for abcdef.txt with this new base.
std::string row(const std::string& folder, const std::string& newBase,
                const std::string& mark = "") {
    // Preview fields are tab-separated: folder, old name, new base, extension and a mark that
    // stays empty unless the run would refuse the row.
    return folder + "\tabcdef.txt\t" + newBase + "\ttxt\t" + mark + "\n";
}

// --replace= gives an empty replacement, so removing a turns abcdef into bcdef.
TEST_F(CliArguments, AnEmptyValueIsTheEmptyText) {
    const auto result =
        testkit::runCli({"rename", "--find", "a", "--replace=", "--dry-run", file()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, row(dir(), "bcdef"));
    EXPECT_TRUE(fs::exists(file()));
    // The folder still has exactly one entry, so the dry run made or renamed nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// With =, --x is taken as the replacement, so a becomes --x, giving --xbcdef.
TEST_F(CliArguments, ValuesThatLookLikeOptionsAreWrittenWithEquals) {
    const auto result =
        testkit::runCli({"rename", "--find=a", "--replace=--x", "--dry-run", file()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, row(dir(), "--xbcdef"));
    // Negative numbers may stand on their own.
    const auto deletion = testkit::runCli({"rename", "--delete-from", "-2000000000000000",
                                           "--count", "2000000000000003", "--dry-run", file()});
    // -2000000000000000 plus 2000000000000003 is 3, so the deletion ends three characters into
    // abcdef and leaves def.
    EXPECT_EQ(deletion.exitCode, 0) << deletion.err;
    EXPECT_EQ(deletion.out, row(dir(), "def"));
}

// No option takes the next option as its value, in any command: each of
// these is a usage error that changes nothing.
TEST_F(CliArguments, AnOptionIsNeverTheValueOfAnother) {
    // The cases cover rename, list, cat, check and convert, and short forms such as -x and -h in
    // the value's place.
    const std::vector<std::vector<std::string>> cases = {
        {"rename", "--find", "a", "--replace", "--dry-run", file()},
        {"rename", "--prefix", "--dry-run", file()},
        {"rename", "--index", "#", "--start", "--dry-run", file()},
        {"rename", "--from-dir", "--ext", "*.txt", "--prefix", "x"},
        {"list", "--from-dir", "--ext", "*.txt"},
        {"list", "--from-dir", dir(), "--name-regex", "--ext=*"},
        {"cat", "--fallback", "--show-label", file()},
        {"check", "--seed", "--repair", file()},
        {"check", "--ext", "-x", "--from-dir", dir()},
        {"convert", "--to", "-h", file()},
    };
    for (const auto& args : cases) {
        const auto result = testkit::runCli(args);
        // Exit code 2 marks a usage error; the message must say how to write a value that starts
        // with "-" and point to the command's own help.
        EXPECT_EQ(result.exitCode, 2) << args[0] << ' ' << args[1] << ": " << result.out;
        EXPECT_NE(result.err.find("”：缺少值；以“-”开头的值请写作“"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("运行“quillmark-cli " + args[0] + " --help”查看用法。"),
                  std::string::npos)
            << result.err;
        // The file keeps its name and text, so nothing ran.
        EXPECT_EQ(testkit::slurp(file()), "abcdef");
        EXPECT_TRUE(fs::exists(file()));
    }
}

// Options go after the file of a dry-run rename; exit 0 prints the row, 1 prints it marked × with
// an error, and 2 prints no row.
TEST_F(CliArguments, NumbersAreUsedExactlyOrRefusedByName) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // the new base, when the preview ran
        std::string err;  // a part of the message
    };
    // Starts reach both signed 64-bit limits exactly; 010 is read as decimal ten, while 0x10 and
    // 1.5 are refused.
    const Case cases[] = {
        {{"--index", "#", "--start", "2000000000000000000"}, 0, "2000000000000000000", ""},
        {{"--index", "#", "--start", "9223372036854775807"}, 0, "9223372036854775807", ""},
        {{"--index", "#", "--start", "-9223372036854775808"}, 0, "-9223372036854775808", ""},
        {{"--index", "#", "--start", "010"}, 0, "10", ""},
        // A name the system refuses as too long: the dry run says so, as
        // the run would.
        {{"--index", "#", "--digits", "255"}, 1, std::string(254, '0') + "1", "文件名或路径过长"},
        {{"--index", "#", "--start", "9223372036854775808"},
         2,
         "",
         "“9223372036854775808”超出了可以处理的范围（-"
         "9223372036854775808到9223372036854775807）！"},
        {{"--index", "#", "--start", "0x10"}, 2, "", "“0x10”不是有效的数字！"},
        {{"--index", "#", "--start", "1.5"}, 2, "", "“1.5”不是有效的数字！"},
        {{"--index", "#", "--digits", "300"},
         1,
         "",
         "序号位数“300”超出了可以处理的范围（最多255位）！"},
        {{"--delete-from", "-9223372036854775809"}, 2, "", "“-9223372036854775809”超出了"},
        {{"--delete-from", "1000000000000001", "--count", "-1000000000000000"},
         0,
         "abcdefbcdef",
         ""},
        {{"--insert", "X", "--at", "-9223372036854775808", "--from-end"}, 0, "abcdefX", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"rename", "--dry-run", file()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = testkit::runCli(args);
        // Labels a case by its first option and last value.
        const std::string what = c.args[0] + " " + c.args.back();
        EXPECT_EQ(result.exitCode, c.exitCode) << what << ": " << result.err;
        // A row the run would refuse is marked so.
        EXPECT_EQ(result.out, c.out.empty() ? "" : row(dir(), c.out, c.exitCode == 1 ? "×" : ""))
            << what;
        // An empty expected part always matches, since find of "" returns 0.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << what << ": " << result.err;
    }
}

// Seeds run from 0 to 18446744073709551615; one more, -1 and an empty value are usage errors with
// exit 2.
TEST_F(CliArguments, SeedsAreUnsigned64BitNumbers) {
    struct Case {
        const char* seed;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"18446744073709551615", 0, ""},
        {"0", 0, ""},
        {"18446744073709551616", 2,
         "“18446744073709551616”超出了可以处理的范围（0到18446744073709551615）！"},
        {"-1", 2, "“-1”超出了可以处理的范围（0到18446744073709551615）！"},
        {"", 2, "“”不是有效的数字！"},
    };
    for (const Case& c : cases) {
        // Written with =, so the last case passes an empty value rather than none.
        const auto result = testkit::runCli({"check", std::string("--seed=") + c.seed, file()});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.seed << ": " << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.seed << ": " << result.err;
    }
}

// Names may hold any byte but "/" and NUL: what would split a line or
// reach the terminal is escaped in every field of every command.
TEST_F(CliArguments, ListedNamesAndFieldsAreEscaped) {
    // The name holds a tab, line feed, backslash, an escape sequence and a CR; the escaped form
    // writes them as \t, \n, \\, \x1b and \r and leaves printable bytes alone.
    const std::string name = "a\tb\nc\\d\x1b[1m\r.txt";
    const std::string escaped = "a\\tb\\nc\\\\d\\x1b[1m\\r.txt";
    std::ofstream(dir_.path() / name) << "第一行\t甲\n";
    // Removing abcdef.txt leaves the odd name as the folder's only file.
    fs::remove(file());

    const auto list = testkit::runCli({"list", "--from-dir", dir()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, dir() + "/" + escaped + "\n");

    const auto rename =
        testkit::runCli({"rename", "--prefix", "x", "--dry-run", dir() + "/" + name});
    EXPECT_EQ(rename.exitCode, 0) << rename.err;
    // The new base is escaped too: prefix x on the name without .txt.
    EXPECT_EQ(rename.out, dir() + "\t" + escaped + "\txa\\tb\\nc\\\\d\\x1b[1m\\r\ttxt\t\n");

    const auto check = testkit::runCli({"check", "--seed", "1", dir() + "/" + name});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // The row must start with the escaped path and a tab; one line and three tabs show nothing in
    // it added a line or a field.
    EXPECT_EQ(check.out.rfind(dir() + "/" + escaped + "\t", 0), 0u) << check.out;
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1);
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\t'), 3);
}

TEST_F(CliArguments, MessagesDoNotPassControlCharactersToTheTerminal) {
    // A missing file whose name holds an escape sequence ending in BEL: the message shows it
    // escaped and holds no raw ESC byte.
    const auto result = testkit::runCli({"cat", dir() + "/gone\x1b]0;x\x07"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("gone\\x1b]0;x\\x07"), std::string::npos) << result.err;
}

// A folder given as a file fails the whole run with exit 1 and no output: even the valid
// abcdef.txt is not renamed.
TEST_F(CliArguments, RenameRefusesAFolderGivenAsFile) {
    fs::create_directory(dir_.path() / "第1卷");
    const auto result = testkit::runCli({"rename", "--prefix", "x", file(), dir() + "/第1卷"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, dir() + "/第1卷: 是文件夹，不是文件，不能更名\n");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "第1卷"));
    EXPECT_FALSE(fs::exists(dir_.path() / "x第1卷"));
    EXPECT_TRUE(fs::exists(file()));
    // A path ending in "/" is refused too, even in a dry run.
    EXPECT_EQ(testkit::runCli({"rename", "--prefix", "x", "--dry-run", dir() + "/"}).exitCode, 1);
}

}  // namespace
}  // namespace quillmark
