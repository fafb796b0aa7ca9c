#include <iostream>

#include "cli/commands.h"
#include "cli/tsv.h"

namespace quillmark::cli {

void addListCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand("list", "Print the entries \"++\" would add for a folder");
    auto options = std::make_shared<FileListOptions>();
    addFileListOptions(*command, *options, false);
    command->get_option("--from-dir")->required();
    command->callback([options, &context] {
        for (const std::string& entry : buildFileList(*options)) {
            std::cout << tsvField(entry) << '\n';
        }
        context.exitCode = 0;
    });
}

}  // namespace quillmark::cli
