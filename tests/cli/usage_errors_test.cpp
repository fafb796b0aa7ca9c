// Usage errors in the program's language: every kind CLI11 raises, read
// from a real parse of a small command line shaped like the program's.
#include "cli/usage_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quillmark::cli {
namespace {

// An error kept as its own kind: the text depends on it.
template <typename Kind>
std::shared_ptr<const CLI::Error> held(Kind error) {
    // make_shared<Kind> keeps the object's own type behind the base pointer. usageErrorText,
    // handed *error as a CLI::Error, can then tell one kind from another, which a copy into a
    // plain CLI::Error would lose.
    return std::make_shared<Kind>(std::move(error));
}

// A command line in the program's shape: exactly one command, then a check with choices, a range,
// a flag that needs another and two that exclude each other. It also has a merge with a required
// option and a cat with a required argument.
class UsageErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes a run with no command a parse error, which the "no command" case expects.
        app_.require_subcommand(1);
        CLI::App* check = app_.add_subcommand("check", "Check files");
        check->add_option("FILE", files_);
        CLI::Option* repair = check->add_flag("--repair", flag_);
        // --to both checks its value and needs --repair. So "--to junk" with --repair gives the
        // choice error, and "--to gbk" alone gives the needs error.
        check->add_option("--to", text_)->check(CLI::IsMember({"utf-8", "gbk"}))->needs(repair);
        check->add_option("--line-ends", text_)->check(CLI::IsMember({"crlf", "lf", "keep"}));
        check->add_option("--naming", number_)->check(CLI::Range(0, 6));
        // An unsigned target, so "x" fails conversion rather than a check.
        check->add_option("--jobs", count_);
        CLI::Option* regex = check->add_flag("--regex", flag_);
        check->add_flag("--literal", flag_)->excludes(regex);
        CLI::App* merge = app_.add_subcommand("merge", "Merge files");
        merge->add_option("--out", text_)->required();
        CLI::App* cat = app_.add_subcommand("cat", "Print a file");
        cat->add_option("FILE", text_)->required();
        // An empty group hides the command, so the expected command lists name only check, merge
        // and cat.
        app_.add_subcommand("hidden", "Not offered")->group("");
    }

    // The message of parsing these arguments (as the program hands them:
    // last first), or "" when they parse.
    std::string messageOf(std::vector<std::string> arguments) {
        std::reverse(arguments.begin(), arguments.end());
        try {
            // A ParseError is turned into the formatted text; a parse that succeeds returns ""
            // below.
            app_.parse(arguments);
        } catch (const CLI::ParseError& error) {
            return usageErrorText(app_, error);
        }
        return "";
    }

    CLI::App app_{"A test", "quillmark-cli"};
    // Several options share these targets, since the tests read only the error text and never the
    // values.
    std::vector<std::string> files_;
    std::string text_;
    bool flag_ = false;
    int number_ = 0;
    unsigned count_ = 0;
};

// Each expected text is the case's first line plus a line pointing at help. That line names the
// command the parse reached, or the bare program when no command was chosen.
TEST_F(UsageErrors, EveryKindFromAParseIsSaidInChinese) {
    const std::string commands = "可用的命令：check、merge、cat";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;  // the first line; the second says where the usage is
        std::string helpOf;
    } cases[] = {
        {"choice",
         {"check", "--repair", "--to", "junk"},
         "选项“--to”的值“junk”无效，可选的值：utf-8、gbk",
         "quillmark-cli check"},
        {"line ends",
         {"check", "--line-ends", "junk", "a"},
         "选项“--line-ends”的值“junk”无效，可选的值：crlf、lf、keep",
         "quillmark-cli check"},
        {"range",
         {"check", "--naming", "9"},
         "选项“--naming”的值“9”无效，应为0到6之间的整数",
         "quillmark-cli check"},
        {"not a number",
         {"check", "--jobs", "x"},
         "选项“--jobs”的值“x”无效",
         "quillmark-cli check"},
        {"a flag with a value",
         {"check", "--repair=maybe"},
         "选项“--repair”的值“maybe”无效",
         "quillmark-cli check"},
        {"unknown option",
         {"check", "a", "--bogus", "b"},
         "未知的选项“--bogus”",
         "quillmark-cli check"},
        {"unknown options and a surplus argument",
         {"cat", "a", "b", "-x", "--y=1"},
         "未知的选项“-x”、“--y=1”；多余的参数“b”",
         "quillmark-cli cat"},
        {"missing value", {"merge", "--out"}, "选项“--out”缺少值", "quillmark-cli merge"},
        {"required option", {"merge"}, "缺少选项“--out”", "quillmark-cli merge"},
        {"required argument", {"cat"}, "缺少参数“FILE”", "quillmark-cli cat"},
        {"needs",
         {"check", "--to", "gbk"},
         "选项“--to”需要与“--repair”一起使用",
         "quillmark-cli check"},
        {"excludes",
         {"check", "--regex", "--literal"},
         "选项“--regex”不能与“--literal”一起使用",
         "quillmark-cli check"},
        {"no command", {}, "请指定命令。" + commands, "quillmark-cli"},
        {"unknown command", {"bogus", "x"}, "未知的命令“bogus”。" + commands, "quillmark-cli"},
        {"option before any command",
         {"--bogus"},
         "未知的选项“--bogus”。请先指定命令，" + commands,
         "quillmark-cli"},
    };
    for (const auto& c : cases) {
        // The second line always names the helpOf command followed by " --help".
        EXPECT_EQ(messageOf(c.arguments), c.message + "\n运行“" + c.helpOf + " --help”查看用法。\n")
            << c.name;
    }
}

// Errors a parse of ours cannot raise today still come out in Chinese, and
// the program's own reasons keep their words.
TEST_F(UsageErrors, ErrorsBuiltElsewhereAreSaidInChinese) {
    // These errors are built by hand instead of raised by a parse. A ValidationError naming an
    // option gets the option in front, while one naming the check command keeps only its reason.
    // The file, config and definition kinds keep CLI11's English text after a Chinese label.
    const struct {
        const char* name;
        std::shared_ptr<const CLI::Error> error;
        std::string message;
    } cases[] = {
        {"our reason for an option", held(CLI::ValidationError("--start", "“x”不是有效的数字！")),
         "选项“--start”：“x”不是有效的数字！"},
        {"our reason for a command", held(CLI::ValidationError("check", "请给出一种更名规则")),
         "请给出一种更名规则"},
        {"too many values", held(CLI::ArgumentMismatch::AtMost("FILE", 1, 2)),
         "参数“FILE”最多只能有1个值，却给了2个"},
        {"too few values", held(CLI::ArgumentMismatch::AtLeast("--pair", 2, 1)),
         "选项“--pair”至少要有2个值，只给了1个"},
        {"exact count", held(CLI::ArgumentMismatch("--pair", 2, 3)),
         "选项“--pair”要有2个值，却给了3个"},
        {"flag override", held(CLI::ArgumentMismatch::FlagOverride("--repair")),
         "选项“--repair”不接受值"},
        {"one of a group", held(CLI::RequiredError::Option(1, 1, 0, "--a, --b")),
         "以下选项必须给出一个：--a、--b"},
        {"at least one of a group", held(CLI::RequiredError::Option(1, 2, 0, "--a, --b")),
         "以下选项至少要给出一个：--a、--b"},
        {"value not allowed", held(CLI::ConversionError("x", "--to")), "选项“--to”不能取值“x”"},
        {"type", held(CLI::ValidationError("--n", "Failed parsing q as a INT")),
         "选项“--n”的值“q”无效"},
        {"bound", held(CLI::ValidationError("--n", "Value q could not be converted")),
         "选项“--n”的值“q”不是数字"},
        {"file", held(CLI::FileError::Missing("x.ini")),
         "无法读取文件：x.ini was not readable (missing?)"},
        {"config", held(CLI::ConfigError::Extras("x")), "配置有误：INI was not able to parse x"},
        {"definition", held(CLI::InvalidError("FILE")),
         "参数的定义有误：FILE: Too many positional arguments with unlimited expected args"},
        {"anything else", held(CLI::HorribleError("?")), "命令行有误：?"},
    };
    // No parse runs in this test, so no command is chosen, and each message points at the
    // program's own help.
    for (const auto& c : cases) {
        EXPECT_EQ(usageErrorText(app_, *c.error),
                  c.message + "\n运行“quillmark-cli --help”查看用法。\n")
            << c.name;
    }
}

}  // namespace
}  // namespace quillmark::cli
