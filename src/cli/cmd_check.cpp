#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/encoding_check.h"
#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/random.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

struct CheckOptions {
    FileListOptions list;
    RunOptions run;
    bool repair = false;
    std::optional<std::uint64_t> seed;
    UndoOptions undo;
};

std::string rowLine(const CodeCheckRow& row) {
    return tsvField(row.path) + '\t' + tsvField(u32ToUtf8(row.sample)) + '\t' +
           tsvField(row.label) + '\t' + tsvField(codeStatusText(row.status)) + '\n';
}

void printRows(const std::vector<CodeCheckRow>& rows) {
    std::string out;
    for (const CodeCheckRow& row : rows) {
        out += rowLine(row);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

bool anyFailed(const std::vector<CodeCheckRow>& rows) {
    for (const CodeCheckRow& row : rows) {
        if (row.status == CodeStatus::Unreadable || row.status == CodeStatus::ConversionFailed) {
            return true;
        }
    }
    return false;
}

int runCheck(const CheckOptions& options) {
    Random random = options.seed ? Random(*options.seed) : makeSystemSeededRandom();
    const std::vector<std::string> files = buildFileList(options.list);
    const CommandRecording recording(options.undo, "转码");
    CommandRun run(options.run);
    std::vector<CodeCheckRow> rows = checkTextFileCodes(files, random, run.settings());
    const bool checkedAll = rows.size() == files.size();
    std::vector<Notice> notices;
    bool cancelled = !checkedAll;
    std::size_t done = rows.size();
    bool attributesLost = false;
    if (options.repair && checkedAll) {
        const CodeRepairResult result = convertTextFileCode(rows, run.settings());
        notices = result.notices;
        cancelled = result.cancelled;
        done = result.tried;
        attributesLost = result.notKept > 0;
    }
    run.endProgress();
    for (const CodeCheckRow& row : rows) {
        if (row.status == CodeStatus::Unreadable) {
            printMessage(row.problem);
        }
    }
    printRows(rows);
    for (const Notice& notice : notices) {
        printMessage(notice.text);
    }
    if (cancelled) {
        if (notices.empty()) {  // a cancelled repair tells it in its own message
            printMessage(cancelledNotice("", done, files.size()).text);
        }
        return kInterruptedExit;
    }
    // A file that lost its owner or mode is named above, and no success.
    return anyFailed(rows) || attributesLost ? 1 : 0;
}

}  // namespace

void addCheckCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "check", "Check that every file decodes: path, sample, label and status per line");
    auto options = std::make_shared<CheckOptions>();
    addFileListOptions(*command, options->list, true);
    addRunOptions(*command, options->run);
    command->add_flag("--repair", options->repair,
                      "Rewrite the files that need the fallback in GBK, with CR LF line ends");
    addNumberOption(*command, "--seed", options->seed,
                    "Seed for the samples' random starts (default: from the system)");
    addUndoOption(*command, options->undo);
    command->callback([options, &context] { context.exitCode = runCheck(*options); });
}

}  // namespace quillmark::cli
