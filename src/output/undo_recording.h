#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/notice.h"
#include "output/undo_store.h"

namespace quillmark {

// An operation's run recorded as one undoable batch: while it lives, every
// output batch of the process journals into it. The journal is begun at
// the first change (a run that changes nothing leaves none), made durable
// with each flush of new contents, and what each change replaces or
// removes is kept without a copy where the file system allows (a hard link,
// a rename). A journal that cannot be made leaves the run to go on.
class UndoRecording {
  public:
    UndoRecording(const UndoStore& store, std::string operation);
    // Ends the batch when finish was not called.
    ~UndoRecording();
    UndoRecording(const UndoRecording&) = delete;
    UndoRecording& operator=(const UndoRecording&) = delete;

    // Ends the batch: what was not applied is let go, the journal made
    // durable, a batch that changed nothing dropped, and the store kept
    // within its limits.
    void finish();

    // The batch's id once it began (and was not dropped).
    std::optional<std::string> batchId() const;
    // "“{name}”无法撤销：{reason}", one line per file whose old content could
    // not be kept.
    std::vector<std::string> notUndoable() const;
    // Why nothing of the run can be undone; empty when it can.
    std::string unrecordable() const;
    // What the user is told after the run (under title): the run cannot be
    // undone, or which files cannot; nothing when all can.
    std::optional<Notice> notice(std::string_view title) const;

  private:
    class Recorder;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<ObservedRun> observed_;
};

// Test seam: the journal's durability as the batches asked for it, per
// flush: how many fdatasync calls the journals made (a batch whose flush
// already covered the store's file system makes none).
std::size_t journalSyncCountForTesting();

}  // namespace quillmark
