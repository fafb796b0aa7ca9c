#include <iostream>

#include "cli/commands.h"
#include "cli/tsv.h"

namespace quillmark::cli {

void addListCommand(CLI::App& app, Context& context) {
    // Implements the list command: it prints the file list that buildFileList makes from the same
    // file-list options the other commands use, one tsvField-escaped entry per line.
    auto* command = app.add_subcommand(
        "list",
        "Print the file list the other commands would work on, one entry a line: the FILE "
        "arguments, the --files-from names and the entries \"++\" would add for --from-dir");
    auto options = std::make_shared<FileListOptions>();
    addFileListOptions(*command, *options, true);
    command->callback([options, &context] {
        // Giving no source at all is a usage error, not an empty list.
        if (options->files.empty() && options->filesFrom.empty() && options->fromDir.empty()) {
            throw CLI::ValidationError("list", "请给出文件、--files-from 或 --from-dir");
        }
        for (const std::string& entry : buildFileList(*options)) {
            std::cout << tsvField(entry) << '\n';
        }
        // Set only after every entry was printed.
        context.exitCode = 0;
    });
}

}  // namespace quillmark::cli
