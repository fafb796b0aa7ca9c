#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quillmark::cli {

// Exit status of the command that ran: 0 success, 1 refused or some file
// failed (2, a usage error, is CLI11's business in main).
struct Context {
    int exitCode = 0;
};

// The file list of a command: FILE arguments (made absolute), then the
// entries "++" would add for --from-dir with the two filter texts.
struct FileListOptions {
    std::vector<std::string> files;
    std::string fromDir;
    std::string extensionFilter;
    std::string regexFilter;
};
void addFileListOptions(CLI::App& command, FileListOptions& options, bool withFiles);
// Throws quillmark::Error (a refused expression, an unreadable folder).
std::vector<std::string> buildFileList(const FileListOptions& options);

// Messages go to stderr, one per line.
void printMessage(const std::string& text);

void addListCommand(CLI::App& app, Context& context);
void addRenameCommand(CLI::App& app, Context& context);
void addCatCommand(CLI::App& app, Context& context);
void addCheckCommand(CLI::App& app, Context& context);
void addConvertCommand(CLI::App& app, Context& context);

}  // namespace quillmark::cli
