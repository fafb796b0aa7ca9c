/*
 * Runs the built command-line program through the shell for end-to-end tests. Each word is
 * single-quoted. Input, output and error pass through files in a TempDir, and both outputs are
 * read back after the process ends.
 */
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillmark::testkit {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Single quotes keep every character literal to the shell. A quote inside is closed, escaped and
// reopened, so it's becomes 'it'\''s'.
inline std::string shellQuote(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built quillmark-cli with the arguments, stdin from `input`;
// `runner` goes before the program (e.g. a command that runs it as another
// user).
inline CliResult runCli(const std::vector<std::string>& args, const std::string& input = {},
                        const std::vector<std::string>& runner = {}) {
    // The TempDir outlives the reads in the return statement and is removed only when the function
    // returns.
    TempDir io;
    const auto in = io.path() / "in";
    const auto out = io.path() / "out";
    const auto err = io.path() / "err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command;
    for (const std::string& word : runner) {
        command += shellQuote(word) + ' ';
    }
    command += shellQuote(QUILLMARK_CLI_PATH);
    for (const std::string& arg : args) {
        command += ' ' + shellQuote(arg);
    }
    command += " <" + shellQuote(in.string()) + " >" + shellQuote(out.string()) + " 2>" +
               shellQuote(err.string());
    const int status = std::system(command.c_str());
    // A process ended by a signal has no exit status, so the result reports −1, the same as the
    // default.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

}  // namespace quillmark::testkit
