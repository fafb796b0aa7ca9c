#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quillmark::cli {

// The command line's reference, walked from the commands as they are
// defined (names, options, values, choices, what needs or excludes what),
// so that a command or option added anywhere appears without more work.
// Hidden commands and options are left out.

// The man page's section of every command, in roff.
std::string manPageCommands(const CLI::App& app);
// The bash completion (for bash-completion): commands, options, the choices
// of options that have them, folder names for DIR values and file names for
// files and list values.
std::string bashCompletion(const CLI::App& app);
// The same for zsh's completion system.
std::string zshCompletion(const CLI::App& app);

// The hidden --print-reference man|bash|zsh of the program: prints one of
// the above and exits, for the build to make the man page and completions.
void addReferenceOption(CLI::App& app);

}  // namespace quillmark::cli
