/*
 * Runs the rename command on a fixture folder of two files, then checks the printed rows, exit
 * codes, messages on err and which files exist afterwards. Each row is tab-separated: folder, old
 * name, new base, extension and a mark. The mark is empty in a dry run unless the rename is
 * refused, × where refused, and √ where done. Dry runs must predict refusals in the order rows are
 * applied. Further tests cover path folding, unwritable output, usage errors and one case per
 * renaming rule.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

class CliRename : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a_第1章.txt", "b_第2章.txt"}) {
            // Each file holds its own old name as content, so a later read shows which file ended
            // up under a name.
            std::ofstream(dir_.path() / name) << name;
        }
    }
    std::string dir() const { return dir_.path().string(); }
    testkit::TempDir dir_;
};

TEST_F(CliRename, DryRunPrintsThePreviewRowsAndRenamesNothing) {
    const auto result = testkit::runCli({"rename", "--find", "_第", "--replace", "_Ch", "--dry-run",
                                         dir() + "/a_第1章.txt", dir() + "/b_第2章.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, dir() + "\ta_第1章.txt\ta_Ch1章\ttxt\t\n" + dir() +
                              "\tb_第2章.txt\tb_Ch2章\ttxt\t\n");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "a_第1章.txt"));
}

// A clash between two rows, a name taken by another file, a name taken by
// the file a later row renames: the dry run marks what the run would refuse
// and fails as the run would; a name freed by an earlier row is no clash.
TEST_F(CliRename, DryRunMarksWhatTheRunWouldRefuse) {
    for (const char* name : {"x1.txt", "x2.txt", "Px1.txt", "y.txt", "y1.txt"}) {
        std::ofstream(dir_.path() / name) << name;
    }
    const std::string d = dir();
    // --delete-from 1 --count 1 deletes one character at index 1, turning both x1 and x2 into x,
    // so the second row clashes with the first.
    const auto clash = testkit::runCli({"rename", "--delete-from", "1", "--count", "1", "--dry-run",
                                        d + "/x1.txt", d + "/x2.txt"});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_EQ(clash.out, d + "\tx1.txt\tx\ttxt\t\n" + d + "\tx2.txt\tx\ttxt\t×\n");
    EXPECT_EQ(clash.err, d + "/x2.txt: 文件已存在\n");

    const auto taken =
        testkit::runCli({"rename", "--prefix", "P", "--dry-run", d + "/x1.txt", d + "/x2.txt"});
    EXPECT_EQ(taken.exitCode, 1);
    // Px1.txt already exists, so the first row is refused while Px2 is free.
    EXPECT_EQ(taken.out, d + "\tx1.txt\tPx1\ttxt\t×\n" + d + "\tx2.txt\tPx2\ttxt\t\n");

    // y1 → y11 frees nothing; y → y1 is taken until y1 is renamed: refused
    // in this order, granted in the other.
    const auto order = [&](const std::string& first, const std::string& second) {
        return testkit::runCli({"rename", "--suffix", "1", "--dry-run", first, second});
    };
    // In this order, y asks for y1 while y1.txt is still there.
    EXPECT_EQ(order(d + "/y.txt", d + "/y1.txt").exitCode, 1);
    const auto freed = order(d + "/y1.txt", d + "/y.txt");
    EXPECT_EQ(freed.exitCode, 0) << freed.err;
    EXPECT_EQ(freed.out, d + "\ty1.txt\ty11\ttxt\t\n" + d + "\ty.txt\ty1\ttxt\t\n");
    // The runs agree.
    const auto real = testkit::runCli({"rename", "--delete-from", "1", "--count", "1", "--no-undo",
                                       d + "/x1.txt", d + "/x2.txt"});
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_EQ(real.out, d + "\tx1.txt\tx\ttxt\t√\n" + d + "\tx2.txt\tx\ttxt\t×\n");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "x2.txt"));
}

TEST_F(CliRename, RenamesAndMarksEachRow) {
    // b_第2章.txt now asks for a taken name. *.txt also picks up b_Ch2章.txt itself, giving three
    // rows, of which two succeed.
    std::ofstream(dir_.path() / "b_Ch2章.txt") << "taken";
    const auto result = testkit::runCli(
        {"rename", "--find", "_第", "--replace", "_Ch", "--from-dir", dir(), "--ext", "*.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("\ta_Ch1章\ttxt\t√\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\tb_Ch2章\ttxt\t×\n"), std::string::npos) << result.out;
    // b_Ch2章.txt keeps its name: renamed onto itself, which counts.
    EXPECT_NE(result.out.find("\tb_Ch2章.txt\tb_Ch2章\ttxt\t√\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("更名文件共有3个，成功更名的有2个，更换失败的有1个！"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(testkit::slurp(dir_.path() / "b_Ch2章.txt"), "taken");
    // The content shows that a_Ch1章.txt is the former a_第1章.txt.
    EXPECT_EQ(testkit::slurp(dir_.path() / "a_Ch1章.txt"), "a_第1章.txt");
}

TEST_F(CliRename, FileArgumentsBecomeAbsoluteAndNormalised) {
    // "sub/.." is folded as the system resolves it: up from where a link
    // leads, so the row names the file the argument named.
    std::filesystem::create_directory(dir_.path() / "sub");
    std::filesystem::create_directories(dir_.path() / "deep" / "er");
    std::filesystem::create_directory_symlink(dir_.path() / "deep" / "er", dir_.path() / "link");
    // This copy is the file the link argument names, since ".." from the link's target deep/er
    // leads to deep.
    std::filesystem::copy_file(dir_.path() / "a_第1章.txt", dir_.path() / "deep" / "a_第1章.txt");
    const auto result =
        testkit::runCli({"rename", "--prefix", "x", "--dry-run", dir() + "/./sub//../a_第1章.txt",
                         dir() + "/link/../a_第1章.txt"});
    // The first argument folds to the fixture folder and the second to its deep folder.
    EXPECT_EQ(result.out, dir() + "\ta_第1章.txt\txa_第1章\ttxt\t\n" + dir() +
                              "/deep\ta_第1章.txt\txa_第1章\ttxt\t\n");
}

TEST_F(CliRename, OutputThatCannotBeWrittenIsAFailure) {
    // Every write to /dev/full fails, so the listing cannot reach stdout and the program must exit
    // 1.
    const std::string command = testkit::shellQuote(QUILLMARK_CLI_PATH) + " list --from-dir " +
                                testkit::shellQuote(dir()) + " > /dev/full 2> /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(CliRename, RefusedCheckExitsWithItsMessage) {
    // A colon in the new name is refused before any row is printed.
    const auto result =
        testkit::runCli({"rename", "--prefix", "a:b", "--dry-run", dir() + "/a_第1章.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "文件名中不得存在“<>/\\|:\"*?”字符\n");
}

TEST_F(CliRename, RuleChoiceIsAUsageError) {
    // Exit 2 is required for a run with no rule, for --rule upper alongside another rule's option,
    // and for an unknown rule name.
    EXPECT_EQ(testkit::runCli({"rename", "--dry-run", dir() + "/a_第1章.txt"}).exitCode, 2);
    EXPECT_EQ(testkit::runCli({"rename", "--rule", "upper", "--prefix", "x", dir()}).exitCode, 2);
    EXPECT_EQ(testkit::runCli({"rename", "--rule", "shout", dir()}).exitCode, 2);
    // Without --ext-to the extensions would silently go.
    EXPECT_EQ(testkit::runCli({"rename", "--ext-filter", "txt", dir() + "/a_第1章.txt"}).exitCode,
              2);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "a_第1章.txt"));
}

// Each dry run applies one rule to the same file. The index fills # with 7 padded to 3 digits.
// --delete-from 1 --count 2 removes "_第" starting at index 1. TXT still matches the lower-case
// extension. \1 in the regex replacement is the captured digit.
TEST_F(CliRename, EveryRuleHasItsOptions) {
    const std::string file = dir() + "/a_第1章.txt";
    struct Case {
        std::vector<std::string> args;
        std::string newBase;
        std::string extension;
    };
    const Case cases[] = {
        {{"--rule", "upper"}, "A_第1章", "txt"},
        {{"--index", "# [!SELF]", "--start", "7", "--digits", "3"}, "007 a_第1章", "txt"},
        {{"--prefix", "x", "--suffix", "y"}, "xa_第1章y", "txt"},
        {{"--insert", "X", "--at", "1", "--from-end"}, "a_第X1章", "txt"},
        {{"--delete-from", "1", "--count", "2"}, "a1章", "txt"},
        {{"--ext-filter", "TXT", "--ext-to", "md"}, "a_第1章", "md"},
        {{"--find", "(\\d)", "--replace", "[\\1]", "--regex"}, "a_第[1]章", "txt"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"rename", "--dry-run", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = testkit::runCli(args);
        EXPECT_EQ(result.exitCode, 0) << c.args[0] << ": " << result.err;
        EXPECT_EQ(result.out, dir() + "\ta_第1章.txt\t" + c.newBase + "\t" + c.extension + "\t\n")
            << c.args[0];
    }
}

}  // namespace
}  // namespace quillmark
