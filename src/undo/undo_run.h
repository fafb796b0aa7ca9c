#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "output/undo_journal.h"
#include "output/undo_store.h"

namespace quillmark {

inline constexpr std::string_view kUndoTitle = "撤销";
// The operation name an undo's own batch is recorded under.
inline constexpr std::string_view kUndoOperation = "撤销";

// What taking back one change of a batch does.
enum class UndoAction {
    Restore,     // a rewritten file gets its old content back
    RenameBack,  // a renamed file gets its old name back
    Remove,      // a created file is removed, and a file it replaced comes back
    BringBack,   // a deleted file comes back
};

// One change of the batch that reached the disk, as an undo finds it now.
struct UndoStep {
    UndoAction action = UndoAction::Restore;
    std::string path;     // the name the file is restored at (or removed from)
    std::string current;  // a renamed file's name now
    bool takenBack = false;
    // Left alone: the line naming the file and why.
    std::string reason;
};

struct UndoPlan {
    JournalHeader batch;
    // Last change first; changes the batch never made (it was stopped
    // before them, or they failed) are not listed.
    std::vector<UndoStep> steps;
};

// What an undo of the batch would do. Throws Error when the batch is not
// kept, cannot be read, or was undone already.
UndoPlan planUndo(const UndoStore& store, const std::string& id);

struct UndoResult {
    JournalHeader batch;
    std::size_t restored = 0;
    std::vector<std::string> leftAlone;  // one line per file, with why
    // Files a renamed file's list entry follows back: (name it had, name it has again).
    std::vector<std::pair<std::string, std::string>> renamedBack;
    bool cancelled = false;
    std::size_t notReached = 0;   // left as they were by the cancel
    std::vector<Notice> notices;  // in the order to show them
};

// Takes the batch back, last change first, as one batch of its own that is
// recorded like any other (an undo of it gives the batch's result back): a
// file is restored only while it is exactly what the batch left, and no
// name taken since is replaced. The batch is then marked undone. Throws
// Error as planUndo does.
UndoResult runUndo(const UndoStore& store, const std::string& id, const RunSettings& run = {});

// The batch as the window names it.
std::string undoTimeText(std::int64_t time);  // local "YYYY-MM-DD HH:MM:SS"
std::string undoIsoTime(std::int64_t time);   // ISO 8601, local with its offset
std::string undoToolTip(const JournalHeader& batch);
std::string undoQuestion(const JournalHeader& batch);
// The tooltip when nothing can be undone.
inline constexpr std::string_view kNothingToUndo = "没有可撤销的操作";

}  // namespace quillmark
