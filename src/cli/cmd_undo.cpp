/*
 * Registers the undo subcommand and implements the --no-undo option and the CommandRecording that
 * the other commands construct. runUndoCommand opens the store in its default folder. From there
 * it lists the batches, prints the plan for one batch with --dry-run, or runs the undo under a
 * progress display. Without --id it undoes the last batch the store reports as undoable. A
 * CommandRecording opens a store and recording when it is constructed, unless --no-undo was given,
 * and finishes the recording in its destructor, printing its notice. A command that keeps one
 * alive across its run therefore records that run.
 */
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/errors.h"
#include "output/undo_recording.h"
#include "output/undo_store.h"
#include "undo/undo_run.h"

namespace quillmark::cli {
namespace {

struct UndoCommandOptions {
    RunOptions run;
    bool list = false;
    std::string id;
    bool dryRun = false;
};

// Returns an empty string only for a value outside the four named cases.
const char* actionName(UndoAction action) {
    switch (action) {
        case UndoAction::Restore:
            return "restore";
        case UndoAction::RenameBack:
            return "rename-back";
        case UndoAction::Remove:
            return "remove";
        case UndoAction::BringBack:
            return "bring-back";
    }
    return "";
}

int printList(const UndoStore& store) {
    for (const JournalHeader& batch : store.batches()) {
        // Columns are id, ISO time, operation, file count, kept bytes and undone yes/no, matching
        // the help text of --list.
        std::cout << tsvField(batch.id) << '\t' << undoIsoTime(batch.time) << '\t'
                  << tsvField(batch.operation) << '\t' << batch.files << '\t' << batch.keptBytes
                  << '\t' << (batch.undone ? "yes" : "no") << '\n';
    }
    return 0;
}

// One row per file the undo would take back or leave alone: what it would
// do, the name, a renamed file's name now, and why a file stays.
int printPlan(const UndoStore& store, const std::string& id) {
    // Nothing changes here; the plan is only printed.
    const UndoPlan plan = planUndo(store, id);
    bool leftAlone = false;
    for (const UndoStep& step : plan.steps) {
        std::cout << actionName(step.action) << '\t' << tsvField(step.path) << '\t'
                  << tsvField(step.current) << '\t' << (step.takenBack ? "" : tsvField(step.reason))
                  << '\n';
        // The dry run exits 1 when any step would leave its file alone, and that step's row
        // carries the reason.
        leftAlone = leftAlone || !step.takenBack;
    }
    return leftAlone ? 1 : 0;
}

int runUndoCommand(const UndoCommandOptions& options) {
    const UndoStore store(UndoStore::defaultFolder());
    if (options.list) {
        return printList(store);
    }
    std::string id = options.id;
    // Without --id, the last undoable batch is used, and an empty store gives kNothingToUndo and
    // exit 1.
    if (id.empty()) {
        const std::optional<JournalHeader> last = store.lastUndoable();
        if (!last) {
            printMessage(std::string(kNothingToUndo));
            return 1;
        }
        id = last->id;
    }
    if (options.dryRun) {
        return printPlan(store, id);
    }
    CommandRun run(options.run);
    const UndoResult result = runUndo(store, id, run.settings());
    run.endProgress();
    for (const Notice& notice : result.notices) {
        printMessage(notice.text);
    }
    if (result.cancelled) {
        return kInterruptedExit;
    }
    // A run that left any file alone fails, even if it was not cancelled.
    return result.leftAlone.empty() ? 0 : 1;
}

}  // namespace

void addUndoOption(CLI::App& command, UndoOptions& options) {
    command.add_flag("--no-undo", options.noUndo,
                     "Keep no undo journal of this run (for scripts that keep their own backups)");
}

CommandRecording::CommandRecording(const UndoOptions& options, std::string operation) {
    // With --no-undo both pointers stay empty, so the destructor does nothing.
    if (options.noUndo) {
        return;
    }
    // The store is created first because the recording is built on it.
    store_ = std::make_unique<UndoStore>(UndoStore::defaultFolder());
    recording_ = std::make_unique<UndoRecording>(*store_, std::move(operation));
}

CommandRecording::~CommandRecording() {
    if (!recording_) {
        return;
    }
    // The recording is finished before its notice is asked for, so the notice reflects the
    // finished recording.
    recording_->finish();
    if (const std::optional<Notice> notice = recording_->notice("")) {
        printMessage(notice->text);
    }
}

void addUndoCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "undo", "Take back the last batch of changes (or the one given) that was not undone");
    auto o = std::make_shared<UndoCommandOptions>();
    addRunOptions(*command, o->run);
    auto* list = command->add_flag(
        "--list", o->list,
        "Print the batches kept: id, time, operation, files, kept bytes, undone (yes/no)");
    // --id and --dry-run are each excluded with --list, since --list returns before either is
    // read.
    command->add_option("--id", o->id, "Undo this batch (an id from --list)")->excludes(list);
    command
        ->add_flag("--dry-run", o->dryRun,
                   "Print what would be done, one row per file (action, path, name now, why "
                   "left alone); change nothing")
        ->excludes(list);
    command->callback([o, &context] { context.exitCode = runUndoCommand(*o); });
}

}  // namespace quillmark::cli
