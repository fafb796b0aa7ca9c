#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quillmark::cli {

// A usage error as the program says it: in Chinese, naming the option,
// value or command at fault, then where the usage is explained. CLI11's own
// texts are read by their form in the CLI11 release we build with; a text of
// another form is shown after a Chinese lead. app: the program's App, after
// the failed parse (it knows the command in use and what was left over).
std::string usageErrorText(const CLI::App& app, const CLI::Error& error);
// The same for an error found before CLI11 parsed anything, in the
// arguments of `command` (app itself or one of its commands).
std::string usageErrorText(const CLI::App& app, const CLI::Error& error, const CLI::App& command);

}  // namespace quillmark::cli
