/*
 * Registers the split subcommand, which cuts each listed file into pieces by chapter headings, by
 * a number of lines or by a number of characters. The rule's parameters are parsed straight into
 * the SplitSettings held in SplitOptions, and run completes those settings from the other options.
 * run then hands the settings to runSplit along with a run callback, a deletion switch and the
 * dry-run flag. The plan comes back as one tab-separated row per piece and is printed unless
 * planning was cancelled or refused. The notices follow, and exitCode maps how the split ended to
 * 0, 1 or kInterruptedExit.
 */
#include <algorithm>
#include <iostream>
#include <map>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "split/split_output.h"
#include "split/split_plan.h"
#include "split/split_run.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

// settings takes the rule parameters directly from CLI11, and run fills in its other fields, which
// is why run takes the options by non-const reference.
struct SplitOptions {
    FileListOptions files;
    RunOptions run;
    LineEndStyle lineEnds = LineEndStyle::CrLf;
    std::string by = "chapters";
    SplitSettings settings;
    bool countBlank = false;
    std::string out;
    bool deleteSources = false;
    bool dryRun = false;
    UndoOptions undo;
};

const std::map<std::string, SplitRule>& splitRuleNames() {
    // The same three names are accepted by the IsMember check on --by, so at() in run always finds
    // the value.
    static const std::map<std::string, SplitRule> names{{"chapters", SplitRule::Chapters},
                                                        {"lines", SplitRule::Lines},
                                                        {"chars", SplitRule::Characters}};
    return names;
}

// The output folder as the list would hold it ("." the working folder).
std::string outputFolder(const std::string& out) {
    // An empty --out stays empty; run then has the pieces written beside each source.
    if (out.empty()) {
        return out;
    }
    std::string folder = buildFileList(FileListOptions{.files = {out}}).front();
    // Trailing slashes are trimmed but a lone "/" is kept: "out//" becomes "out", and "/" stays
    // "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

void printPlan(const std::vector<std::string>& files, const SplitPlan& plan) {
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const SplitPiece& piece = plan.pieces[i];
        // Pieces are numbered from 1 in plan order; piece.file indexes the same file list that was
        // handed to runSplit.
        std::cout << (i + 1) << '\t' << tsvField(files[piece.file]) << '\t' << piece.start << '\t'
                  << piece.unit << '\t' << tsvField(piece.name) << '\n';
    }
}

int exitCode(const SplitRun& split) {
    // Every end except Done returns here; Done falls through to the deletion and problem checks
    // below.
    switch (split.end) {
        case SplitEnd::PlanCancelled:
        case SplitEnd::WriteCancelled:
            return kInterruptedExit;
        case SplitEnd::PlanRefused:
        case SplitEnd::CheckRefused:
        case SplitEnd::WriteFailed:
            return 1;
        case SplitEnd::Checked:
            return 0;
        case SplitEnd::Done:
            break;
    }
    // A listed file that could not be read failed; a piece that did not
    // keep its owner or mode is named, and no success either.
    if (split.deletion && splitDeletionNotice(*split.deletion)) {
        return split.deletion->cancelled ? kInterruptedExit : 1;
    }
    return split.problems ? 1 : 0;
}

int run(SplitOptions& options) {
    SplitSettings& settings = options.settings;
    settings.files = buildFileList(options.files);
    settings.rule = splitRuleNames().at(options.by);
    // Blank lines are ignored unless --count-blank is given, hence the inversion.
    settings.ignoreBlankLines = !options.countBlank;
    // An empty --out means each piece goes to its source's folder.
    settings.outputToSourceFolder = options.out.empty();
    settings.outputFolder = outputFolder(options.out);
    settings.lineEnds = options.lineEnds;

    // Held until run returns, after the plan and the notices are printed.
    const CommandRecording recording(options.undo, "分割");
    CommandRun commandRun(options.run);
    const SplitRun split = runSplit(
        settings,
        {.run =
             [&commandRun](std::string_view, const std::function<void(const RunSettings&)>& step) {
                 step(commandRun.settings());
             },
         .deleteSources = [&options] { return options.deleteSources; },
         .dryRun = options.dryRun});
    commandRun.endProgress();
    // The plan is printed only when planning got through; a refused check, a failed write or a
    // cancelled write still prints it.
    if (split.end != SplitEnd::PlanCancelled && split.end != SplitEnd::PlanRefused) {
        printPlan(settings.files, split.plan);
    }
    for (const Notice& notice : split.notices) {
        printMessage(notice.text);
    }
    return exitCode(split);
}

}  // namespace

void addSplitCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "split", "Split each file into pieces by chapter headings, lines or characters");
    auto o = std::make_shared<SplitOptions>();
    addFileListOptions(*command, o->files, true);
    addRunOptions(*command, o->run);
    addLineEndsOption(*command, o->lineEnds);
    command->add_option("--by", o->by, "chapters (default), lines or chars")
        ->type_name("RULE")
        ->check(CLI::IsMember({"chapters", "lines", "chars"}));
    command
        ->add_option("--regex", o->settings.expression,
                     "Chapter heading expression (default: the first preset)")
        ->type_name("RE");
    command->add_option("--chapters", o->settings.chapterCount, "Chapters per piece (default 1)")
        ->type_name("N");
    command->add_option("--lines", o->settings.lineCount, "Lines per piece (default 1)")
        ->type_name("L");
    command->add_flag("--count-blank", o->countBlank,
                      "Count blank lines too (by default they are kept but not counted)");
    command
        ->add_option("--chars", o->settings.charCount,
                     "Characters per piece, before the ratio; may be a decimal (default 100)")
        ->type_name("X");
    command->add_option("--ratio", o->settings.charRatio, "Multiplies --chars (default 100)")
        ->type_name("R");
    command
        ->add_option("--naming", o->settings.naming,
                     "Naming rule 0-6, as the window's list (default 5: number + title)")
        ->type_name("RULE")
        ->check(CLI::Range(0, 6));
    command->add_option("--start", o->settings.indexStart, "Number of the first piece (default 1)")
        ->type_name("S");
    command
        ->add_option("--width", o->settings.indexWidth,
                     "Numbers are zero-filled to this width (default 2)")
        ->type_name("W");
    command->add_option("--out", o->out, "Folder for every piece (default: each source's folder)")
        ->type_name("DIR");
    command->add_flag("--delete-sources", o->deleteSources,
                      "Delete the split files once every piece was written");
    command->add_flag("--dry-run", o->dryRun, "Print the plan; write nothing");
    addUndoOption(*command, o->undo);
    // The callback passes the shared options by reference, so run writes its completed settings
    // back into them.
    command->callback([o, &context] { context.exitCode = run(*o); });
}

}  // namespace quillmark::cli
