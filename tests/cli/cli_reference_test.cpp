// The man page and the shell completions made from the commands' own
// definitions: every command and option the program's --help shows is in
// each, the man page reads without a warning, and bash completes commands,
// options, choices and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::runCli;
using testkit::shellQuote;
using testkit::TempDir;

// The folder with the generated man page and completion scripts, fixed when the test is built.
const std::string kReference = QUILLMARK_REFERENCE_DIR;

// getline drops the final newline, so "a\nb\n" gives two lines, not three.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The lines of a --help section ("Options:"), each its first word.
std::vector<std::string> sectionWords(const std::string& help, const std::string& section) {
    // A line that does not start with a space is a heading and decides whether the lines after it
    // belong to `section`. An entry line starts with two spaces and yields its text up to the next
    // space, so "  -0,--null TEXT" gives "-0,--null".
    std::vector<std::string> words;
    bool inside = false;
    for (const std::string& line : lines(help)) {
        if (!line.starts_with(" ")) {
            inside = line == section;
            continue;
        }
        // An option's second line (its description after its needs) starts
        // with many spaces.
        if (inside && line.size() > 2 && line[2] != ' ') {
            words.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return words;
}

// A command's names as its help lists them; each must be found in every reference file.
struct Command {
    std::vector<std::string> options;      // every name: "-0", "--null"
    std::vector<std::string> positionals;  // "FILE"
};

// The commands and options as CLI11's own help shows them.
std::map<std::string, Command> commandsFromHelp() {
    std::map<std::string, Command> commands;
    for (const std::string& name : sectionWords(runCli({"--help"}).out, "Subcommands:")) {
        const std::string help = runCli({name, "--help"}).out;
        Command& command = commands[name];
        for (const std::string& names : sectionWords(help, "Options:")) {
            std::istringstream parts(names);
            for (std::string option; std::getline(parts, option, ',');) {
                command.options.push_back(option);
            }
        }
        command.positionals = sectionWords(help, "Positionals:");
    }
    return commands;
}

// The part of text from the line `begin` up to the next line starting with
// one of `ends`.
std::string block(const std::string& text, const std::string& begin,
                  const std::vector<std::string>& ends) {
    // Anchoring on whole lines keeps "replace" from matching the start of a longer heading. An
    // absent heading gives an empty block, which callers assert against.
    const std::size_t start = text.find("\n" + begin + "\n");
    if (start == std::string::npos) {
        return "";
    }
    std::size_t end = text.size();
    for (const std::string& mark : ends) {
        // The search for an end starts past the begin line, so it cannot stop at the heading
        // itself. With no end mark found, the block runs to the end of the text.
        end = std::min(end, text.find("\n" + mark, start + begin.size() + 2));
    }
    return text.substr(start, end - start);
}

// Man source writes each hyphen as \-, so "--null" is looked for as "\-\-null".
std::string roff(std::string text) {
    std::string out;
    for (const char c : text) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// For each command found in --help, its man section, its bash option line, the bash command list
// and its zsh case must all name it, along with each of its options and positionals.
TEST(CliReference, EveryCommandAndOptionIsInTheManPageAndTheCompletions) {
    const std::map<std::string, Command> commands = commandsFromHelp();
    ASSERT_GE(commands.size(), 10u);
    ASSERT_TRUE(commands.count("replace"));
    const std::string man = readBytes(kReference + "/quillmark-cli.1");
    const std::string bash = readBytes(kReference + "/quillmark-cli.bash");
    const std::string zsh = readBytes(kReference + "/_quillmark-cli");
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        const std::string section = block(man, ".SS " + name, {".SS ", ".SH "});
        ASSERT_FALSE(section.empty());
        // The command's line of the options table: `        name) REPLY="..." ;;`.
        const std::string lead = "\n        " + name + ") REPLY=\"";
        const std::size_t at = bash.find(lead);
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = at + lead.size();
        // Padding with spaces lets the finds below match whole words only, so "--re" cannot match
        // inside "--repair".
        const std::string bashLine = " " + bash.substr(from, bash.find('"', from) - from) + " ";
        // 11 is the length of `_commands="`, so the slice is the quoted list of commands.
        const std::size_t listed = bash.find("_commands=\"") + 11;
        EXPECT_NE((" " + bash.substr(listed, bash.find('"', listed) - listed) + " ")
                      .find(" " + name + " "),
                  std::string::npos);
        const std::string zshCase = block(zsh, "        (" + name + ")", {"            ;;"});
        ASSERT_FALSE(zshCase.empty());
        EXPECT_NE(zsh.find("'" + name + ":"), std::string::npos);
        for (const std::string& option : command.options) {
            EXPECT_NE(section.find("\\fB" + roff(option) + "\\fR"), std::string::npos) << option;
            EXPECT_NE(bashLine.find(" " + option + " "), std::string::npos) << option;
            // A zsh spec starts with the option itself or with * before it.
            EXPECT_TRUE(zshCase.find("'" + option) != std::string::npos ||
                        zshCase.find("'*" + option) != std::string::npos)
                << option;
        }
        for (const std::string& positional : command.positionals) {
            EXPECT_NE(section.find("\\fI" + positional + "\\fR"), std::string::npos) << positional;
            // In zsh, each positional must complete file names.
            EXPECT_NE(zshCase.find(":" + positional + ":_files'"), std::string::npos) << positional;
        }
    }
}

// What man itself says while it formats a page (as lintian asks it).
std::string manWarnings(const std::string& page) {
    const TempDir io;
    const std::string err = (io.path() / "err").string();
    const std::string command =
        "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 "
        "-l -Tutf8 -Z " +
        shellQuote(page) + " >/dev/null 2>" + shellQuote(err);
    // std::system returns the wait status, which is 0 only when man exited with 0.
    const int status = std::system(command.c_str());
    return "status " + std::to_string(status) + ": " + readBytes(err);
}

TEST(CliReference, TheManPagesReadWithoutWarnings) {
    EXPECT_EQ(manWarnings(kReference + "/quillmark-cli.1"), "status 0: ");
#ifdef QUILLMARK_WINDOW_MAN
    EXPECT_EQ(manWarnings(QUILLMARK_WINDOW_MAN), "status 0: ");
#endif
}

TEST(CliReference, TheZshCompletionIsValidZsh) {
    // zsh -n parses the script without running it.
    const std::string command = "zsh -n " + shellQuote(kReference + "/_quillmark-cli");
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// What bash-completion offers after the words typed; the last is the word
// being completed, in a folder holding a.txt and sub/.
std::vector<std::string> bashCompletes(const std::vector<std::string>& typed) {
    const TempDir dir;
    dir.write("a.txt", "");
    fs::create_directory(dir.path() / "sub");
    std::string words;
    std::string line;
    for (const std::string& word : typed) {
        words += " " + shellQuote(word);
        // An "=" word joins its neighbours without spaces, as the shell line reads: {"replace",
        // "--line-ends", "=", ""} gives "replace --line-ends=".
        line += (line.empty() || word == "=" || line.ends_with("=") ? "" : " ") + word;
    }
    const std::string script =
        "cd " + shellQuote(dir.path().string()) +
        " && source /usr/share/bash-completion/bash_completion && source " +
        shellQuote(kReference + "/quillmark-cli.bash") + " && COMP_WORDS=(quillmark-cli" + words +
        ") && COMP_CWORD=" + std::to_string(typed.size()) +
        " && COMP_LINE=" + shellQuote("quillmark-cli " + line) +
        " && COMP_POINT=${#COMP_LINE} && _quillmark_cli quillmark-cli "
        "\"${COMP_WORDS[COMP_CWORD]}\" "
        "\"${COMP_WORDS[COMP_CWORD-1]}\" && printf '%s\\n' \"${COMPREPLY[@]}\" > " +
        shellQuote((dir.path() / "out").string());
    const std::string command = "bash -c " + shellQuote(script);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> offered = lines(readBytes((dir.path() / "out").string()));
    // printf prints one empty line when COMPREPLY is empty, so empty lines are dropped and
    // "nothing offered" compares equal to {}.
    offered.erase(std::remove(offered.begin(), offered.end(), ""), offered.end());
    // Sorting lets the result compare with the sorted expectations and makes binary_search valid
    // below.
    std::sort(offered.begin(), offered.end());
    return offered;
}

// The cases cover command and option prefixes, fixed choices with and without "=", folders only
// for --out and --from-dir, any name for --files-from and -0, and nothing for free text or after
// undo.
TEST(CliReference, BashCompletesCommandsOptionsChoicesAndNames) {
    const struct {
        std::vector<std::string> typed;
        std::vector<std::string> offered;  // sorted
    } cases[] = {
        {{"re"}, {"rename", "replace"}},
        {{"--v"}, {"--version"}},
        {{"check", "--to", ""}, {"big5", "gb18030", "gbk", "utf-16le", "utf-8", "utf-8-bom"}},
        {{"replace", "--line-ends", "k"}, {"keep"}},
        {{"replace", "--line-ends", "=", ""}, {"crlf", "keep", "lf"}},
        {{"split", "--by", "ch"}, {"chapters", "chars"}},
        {{"watermark", "--line-at", ""}, {"0", "1", "2", "3", "4", "5"}},
        {{"check", "--files-f"}, {"--files-from"}},
        {{"check", "--re"}, {"--recursive", "--repair"}},
        {{"split", "--out", ""}, {"sub"}},
        {{"list", "--from-dir", ""}, {"sub"}},
        {{"merge", "--out", "a"}, {"a.txt"}},
        {{"check", "--files-from", ""}, {"a.txt", "sub"}},
        {{"check", "-0", ""}, {"a.txt", "sub"}},
        {{"replace", "--find", ""}, {}},
        {{"undo", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string typed;
        for (const std::string& word : c.typed) {
            // Brackets make empty words visible in a failure message.
            typed += "[" + word + "]";
        }
        EXPECT_EQ(bashCompletes(c.typed), c.offered) << typed;
    }
    // The first word: every command, and the program's own options.
    const std::vector<std::string> first = bashCompletes({""});
    // The two offers beyond the commands are the program's own options.
    EXPECT_EQ(first.size(), commandsFromHelp().size() + 2);
    EXPECT_TRUE(std::binary_search(first.begin(), first.end(), "split"));
    EXPECT_TRUE(std::binary_search(first.begin(), first.end(), "--help"));
}

}  // namespace
}  // namespace quillmark
