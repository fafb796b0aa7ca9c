#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "output/file_stamp.h"

namespace quillmark {

// The kinds of change an operation makes to a user's files.
enum class ChangeKind {
    Rewrite,   // a listed file's new content renamed over it
    NewFile,   // a new file at its name (a piece, a merge output), created or replacing one
    Rename,    // a file moved to a new name, never replacing another file
    Deletion,  // a file removed (a merged or split source)
};

// One change as an observer sees it.
struct OutputChange {
    ChangeKind kind = ChangeKind::Rewrite;
    std::string path;  // the file rewritten, created, deleted, or renamed from
    std::string to;    // a rename's new name
    // The name on disk whose file is replaced or removed: for a rewrite
    // through a symbolic link, the file the link names; otherwise path.
    std::filesystem::path onDisk;
    // A rewrite's or new file's content: the file renamed to onDisk (a
    // staged temporary, or a file kept by an undo journal put back), whose
    // stamp is what the change leaves there.
    std::filesystem::path content;
    // The batch flushes content's file system before the change (a staged
    // temporary); false for a file already on disk.
    bool contentFlushed = false;
    std::size_t position = 0;  // as added to its batch
    // In the list before the flush: the stamp the operation read the file at
    // (exists false: none, or no check). Just before the change: what it will
    // replace, move or remove now. Just after: what it left (a deletion:
    // nothing).
    FileStamp stamp;
};

// The one place that sees every change an operation makes to disk, in the
// order made. The default observes nothing. An undo journal implements it:
// before the batch's flush it records the whole batch and links the files
// its rewrites and new files will replace, so that record and links are on
// disk with the batch's new contents; a deleted file it moves away rather
// than let it be unlinked.
class OutputObserver {
  public:
    virtual ~OutputObserver() = default;

    // Once a batch, before its new contents are flushed: every change it is
    // about to apply, in order. The folders returned are flushed with the
    // batch's contents (one syncfs per file system). Throwing applies nothing
    // of the batch; what() says why.
    virtual std::vector<std::filesystem::path> beforeFlush(
        const std::vector<OutputChange>& changes);
    // Just before a change is applied. Throwing applies neither it nor the
    // rest of its batch.
    virtual void beforeChange(const OutputChange& change);
    // A deletion, just after beforeChange: true when the observer took the
    // file away itself (moved to keep it), false to have the batch unlink it.
    virtual bool takeDeleted(const OutputChange& change);
    // Just after a change was applied. Throwing applies nothing more of its
    // batch; the change itself stays done.
    virtual void afterChange(const OutputChange& change);
};

// While one lives, every output batch made in the process reports to its
// observer: the window and the command line open one around an operation's
// run, so that all of the run's changes land in one journal. One at a time.
class ObservedRun {
  public:
    explicit ObservedRun(OutputObserver& observer);
    ~ObservedRun();
    ObservedRun(const ObservedRun&) = delete;
    ObservedRun& operator=(const ObservedRun&) = delete;

  private:
    OutputObserver* previous_;
};

// The observer of the run under way, or nullptr.
OutputObserver* observerOfRun();

}  // namespace quillmark
