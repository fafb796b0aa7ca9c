#pragma once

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
    // In the list before the flush: the stamp the operation read the file at
    // (exists false: none, or no check). Just before the change: what it will
    // replace, move or remove now. Just after: what it left (a deletion:
    // nothing).
    FileStamp stamp;
};

// The one place that sees every change an operation makes to disk, in the
// order made. The default observes nothing. An undo journal implements it:
// it records the whole batch before the batch's flush, so that its record
// is on disk with the batch's new contents, then keeps what each change
// replaces or removes (a hard link to the old file) just before the change.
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
    // Just after a change was applied. Throwing applies nothing more of its
    // batch; the change itself stays done.
    virtual void afterChange(const OutputChange& change);
};

}  // namespace quillmark
