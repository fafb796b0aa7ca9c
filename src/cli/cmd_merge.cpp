/*
 * Registers the merge subcommand, which joins the listed files into one output and can put a text
 * before and after each file. The parsed options fill one MergeOptions. run turns them into
 * MergeSettings and calls runMerge with two callbacks, one that passes the command's run settings
 * to each step and one that answers whether the sources are deleted. It then ends the progress
 * output, prints the notices and maps the outcome to an exit code. The CommandRecording lives for
 * the whole of run, so its destructor finishes the undo journal and prints its notice only after
 * the exit code is chosen.
 */
#include "cli/commands.h"
#include "merge/merge.h"
#include "merge/merge_run.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

// CLI11 writes into this while parsing; the defaults shown hold for any option not given, e.g.
// CRLF line ends, a fixed plan and no deletion.
struct MergeOptions {
    FileListOptions files;
    RunOptions run;
    LineEndStyle lineEnds = LineEndStyle::CrLf;
    std::string out;
    std::string front;
    std::string behind;
    bool templates = false;
    bool deleteSources = false;
    UndoOptions undo;
};

// The output as the list would hold it; a text too short to be a path stays
// as given, for the refusal to name it.
std::string outputEntry(const std::string& out) {
    // Length is counted in code points after UTF-8 decoding, so a single multi-byte character is
    // one unit and is returned untouched.
    if (utf8ToU32(out).size() < 2) {
        return out;
    }
    // A one-entry list puts the output path into the same form that buildFileList gives the
    // sources; the first entry of the result is taken.
    return buildFileList(FileListOptions{.files = {out}}).front();
}

int run(const MergeOptions& options) {
    MergeSettings settings{.files = buildFileList(options.files),
                           .outputPath = outputEntry(options.out),
                           .frontText = utf8ToU32(options.front),
                           .behindText = utf8ToU32(options.behind),
                           .plan = options.templates ? MergePlan::Template : MergePlan::Fixed,
                           .lineEnds = options.lineEnds};
    // Held until run returns; with --no-undo it records nothing.
    const CommandRecording recording(options.undo, "合并");
    CommandRun commandRun(options.run);
    // The run callback ignores the step's label and always passes the same run settings;
    // deleteSources is read through a callback instead of being copied into the settings.
    const MergeRun merge = runMerge(
        settings,
        {.run =
             [&commandRun](std::string_view, const std::function<void(const RunSettings&)>& step) {
                 step(commandRun.settings());
             },
         .deleteSources = [&options] { return options.deleteSources; }});
    // Progress is ended before anything is printed, so the notices follow it.
    commandRun.endProgress();
    for (const Notice& notice : merge.notices) {
        printMessage(notice.text);
    }
    // Cancellation is tested first so that it gets kInterruptedExit and not the generic failure 1.
    if (merge.merged.status == MergeStatus::Cancelled) {
        return kInterruptedExit;
    }
    if (merge.merged.status != MergeStatus::Done) {
        return 1;
    }
    // Reached only once the merge is Done. A deletion that mergeDeletionNotice reports still fails
    // the command, with kInterruptedExit when the source deletion was cancelled.
    if (merge.deletion && mergeDeletionNotice(*merge.deletion)) {
        return merge.deletion->sources.cancelled ? kInterruptedExit : 1;
    }
    // An output whose owner or mode could not be kept is named, and no success.
    return merge.merged.notKept.empty() ? 0 : 1;
}

}  // namespace

void addMergeCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand("merge", "Merge the files into one, with texts around each");
    auto o = std::make_shared<MergeOptions>();
    addFileListOptions(*command, o->files, true);
    addRunOptions(*command, o->run);
    addLineEndsOption(*command, o->lineEnds);
    command->add_option("--out", o->out, "The merged file (replaced when it exists)")
        ->type_name("PATH")
        ->required();
    command->add_option("--front", o->front, "Text written before each file");
    command->add_option("--behind", o->behind, "Text written after each file");
    command->add_flag("--template", o->templates,
                      "Replace [!FILENAME] [!FILEPATH] [!DATE] [!TIME] [!SIZE] [!#] in the texts");
    command->add_flag("--delete-sources", o->deleteSources,
                      "Delete the listed files once the output is complete");
    addUndoOption(*command, o->undo);
    // The shared pointer keeps the options alive for the callback, and CLI11 has already written
    // the parsed values into the same object.
    command->callback([o, &context] { context.exitCode = run(*o); });
}

}  // namespace quillmark::cli
