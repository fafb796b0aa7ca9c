#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_reference.h"
#include "cli/commands.h"
#include "cli/usage_errors.h"
#include "common/errors.h"
#include "output/output_batch.h"
#include "output/temporary_files.h"

int main(int argc, char** argv) {
    using namespace quillmark;
    installTemporaryCleanup();
    // A closed output is an error to handle, not a death that strands
    // temporaries: the run stops as Ctrl-C stops it.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"Quillmark: batch processing of plain-text files", "quillmark-cli"};
    app.set_version_flag("--version", std::string("quillmark-cli ") + QUILLMARK_VERSION);
    app.require_subcommand(1);
    // Every usage error is said in the program's language, in one place.
    app.failure_message([](const CLI::App* parsed, const CLI::Error& error) {
        return cli::usageErrorText(*parsed, error);
    });

    cli::Context context;
    cli::addListCommand(app, context);
    cli::addRenameCommand(app, context);
    cli::addCatCommand(app, context);
    cli::addCheckCommand(app, context);
    cli::addConvertCommand(app, context);
    cli::addMergeCommand(app, context);
    cli::addReplaceCommand(app, context);
    cli::addWatermarkCommand(app, context);
    cli::addSplitCommand(app, context);
    cli::addUndoCommand(app, context);
    cli::addEpubCommand(app, context);
    cli::addReferenceOption(app);
    // Runs once every option is read, before the command does.
    app.parse_complete_callback(cli::applyLineEndsEnvironment);

    std::vector<std::string> arguments;
    const CLI::App* scope = &app;
    try {
        arguments = cli::argumentsForParsing(app, argc, argv, scope);
    } catch (const CLI::ParseError& e) {
        std::cerr << cli::usageErrorText(app, e, *scope);
        return 2;
    }
    try {
        std::reverse(arguments.begin(), arguments.end());  // CLI11 reads from the back
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    } catch (const Error& e) {
        if (cli::outputReaderGone()) {
            return cli::kClosedOutputExit;  // what failed was writing to it
        }
        cli::printMessage(e.what());
        return 1;
    } catch (const std::exception& e) {
        cli::printMessage(e.what());
        return 1;
    }
    // A temporary that stayed behind is the user's to remove: no success.
    waitForDroppedTemporaries();
    const std::vector<std::string> leftovers = takeLeftoverTemporaries();
    for (const std::string& leftover : leftovers) {
        cli::printMessage(leftover);
    }
    if (!leftovers.empty() && context.exitCode == 0) {
        context.exitCode = 1;
    }
    // Output that could not be written (a full disk, a closed pipe) is no
    // success.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (cli::outputReaderGone()) {
            return cli::kClosedOutputExit;
        }
        cli::printMessage("无法写出结果");
        return 1;
    }
    // A Ctrl-C that came when the last change was made still stopped the run.
    if (cli::stopRequested() && context.exitCode != 2) {
        return cli::kInterruptedExit;
    }
    return context.exitCode;
}
