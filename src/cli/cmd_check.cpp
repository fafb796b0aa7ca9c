/*
 * Implements the check command, which samples each listed file to see whether it decodes and with
 * which label. With --repair it also rewrites the files that need the fallback, optionally into
 * the --to encoding. runCheck runs checkTextFileCodes and then convertTextFileCode over the same
 * rows, inside a CommandRun that supplies the run settings and progress. A CommandRecording is
 * held for the whole run. Rows go to stdout as TSV, problems and notices go out as messages, and
 * the exit code separates success, failure and interruption.
 */
#include <algorithm>
#include <cctype>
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
    std::string to;
    ConversionSettings conversion;
    // With no value, runCheck uses a system-seeded Random, so the samples differ from run to run.
    std::optional<std::uint64_t> seed;
    UndoOptions undo;
};

// One TSV row: path, sample encoded as UTF-8, label and status text, each escaped by tsvField.
std::string rowLine(const CodeCheckRow& row) {
    return tsvField(row.path) + '\t' + tsvField(u32ToUtf8(row.sample)) + '\t' +
           tsvField(row.label) + '\t' + tsvField(codeStatusText(row.status)) + '\n';
}

// Written a megabyte at a time: the rows' text is never held whole beside
// the rows.
void printRows(const std::vector<CodeCheckRow>& rows,
               const std::vector<std::size_t>* only = nullptr) {
    std::string out;
    const auto add = [&out](const CodeCheckRow& row) {
        out += rowLine(row);
        // Once the buffer passes 1 << 20 = 1048576 bytes it is written and cleared, so memory
        // stays near one megabyte however many rows there are.
        if (out.size() > (1U << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    };
    // only holds indices into rows, and only those rows are printed, in the order of the indices.
    if (only != nullptr) {
        for (const std::size_t i : *only) {
            add(rows[i]);
        }
    } else {
        for (const CodeCheckRow& row : rows) {
            add(row);
        }
    }
    // Writes the tail that stayed under the threshold.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

bool anyFailed(const std::vector<CodeCheckRow>& rows) {
    for (const CodeCheckRow& row : rows) {
        // Only these two statuses count as failures; every other status leaves the exit code at 0.
        if (row.status == CodeStatus::Unreadable || row.status == CodeStatus::ConversionFailed) {
            return true;
        }
    }
    return false;
}

int runCheck(const CheckOptions& options) {
    Random random = options.seed ? Random(*options.seed) : makeSystemSeededRandom();
    const std::vector<std::string> files = buildFileList(options.list);
    // Constructed before any file is rewritten and held until runCheck returns.
    const CommandRecording recording(options.undo, "转码");
    CommandRun run(options.run);
    std::vector<CodeCheckRow> rows = checkTextFileCodes(files, random, run.settings());
    // The check returning fewer rows than files is taken as a cancellation.
    const bool checkedAll = rows.size() == files.size();
    std::vector<Notice> notices;
    bool cancelled = !checkedAll;
    // Counts the files checked; a repair replaces it with the number of files it tried.
    std::size_t done = rows.size();
    bool attributesLost = false;
    ConversionSettings conversion = options.conversion;
    std::string to = options.to;
    // Lowercased so that conversionTarget finds the name however it was typed, matching the
    // case-insensitive check of --to; "GBK" becomes "gbk".
    std::transform(to.begin(), to.end(), to.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An empty --to leaves the target null, which the help describes as converting to GBK.
    conversion.target = to.empty() ? nullptr : conversionTarget(to);
    std::vector<std::size_t> changed;
    // A cancelled check never goes on to rewrite files.
    if (options.repair && checkedAll) {
        CodeRepairResult result = convertTextFileCode(rows, run.settings(), conversion);
        notices = result.notices;
        cancelled = result.cancelled;
        done = result.tried;
        // Any file whose attributes were not kept makes the exit code 1, even when every row
        // passed.
        attributesLost = result.notKept > 0;
        changed = std::move(result.changed);
    }
    run.endProgress();
    for (const CodeCheckRow& row : rows) {
        // Problems of unreadable files are printed before the rows.
        if (row.status == CodeStatus::Unreadable) {
            printMessage(row.problem);
        }
    }
    // A dry run shows only what it would change.
    printRows(rows, options.repair && conversion.dryRun && checkedAll ? &changed : nullptr);
    for (const Notice& notice : notices) {
        printMessage(notice.text);
    }
    // Interruption takes precedence over failed rows in the exit code.
    if (cancelled) {
        if (notices.empty()) {  // a cancelled repair tells it in its own message
            // Reports the interruption as done of the listed files, for example 40 of 100.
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
    auto* repair = command->add_flag(
        "--repair", options->repair,
        "Rewrite the files that need the fallback (in GBK, or their own encoding when only "
        "stray bytes were dropped), with CR LF line ends");
    // The accepted --to names come from kConversionTargets, so adding a target there also adds it
    // to the check.
    std::vector<std::string> targets;
    for (const ConversionTarget& target : kConversionTargets) {
        targets.emplace_back(target.option);
    }
    command
        ->add_option("--to", options->to,
                     "Convert into this encoding instead: the files that need the fallback, and "
                     "with --all every file not in it yet (a text it cannot hold is named and "
                     "its file left as it was)")
        ->type_name("utf-8|utf-8-bom|gbk|gb18030|big5|utf-16le")
        ->check(CLI::IsMember(targets, CLI::ignore_case))
        ->needs(repair);
    command
        ->add_flag("--all", options->conversion.all,
                   "Convert every listed file not already in the target (GBK without --to)")
        ->needs(repair);
    command
        ->add_flag("--dry-run", options->conversion.dryRun,
                   "Print the rows of the files that would be rewritten; write nothing")
        ->needs(repair);
    // Like the other conversion options, line ends are valid only together with --repair.
    addLineEndsOption(*command, options->conversion.lineEnds)->needs(repair);
    addNumberOption(*command, "--seed", options->seed,
                    "Seed for the samples' random starts (default: from the system)");
    addUndoOption(*command, options->undo);
    command->callback([options, &context] { context.exitCode = runCheck(*options); });
}

}  // namespace quillmark::cli
