#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "output/file_stamp.h"
#include "output/output_observer.h"
#include "output/staged_file.h"

namespace quillmark {

enum class OutputStatus {
    Done,        // applied; flushError says when its folder could not be flushed
    Failed,      // not applied: the file is as it was; reason says why
    Changed,     // changed by another program since it was read: left as that program left it
    Gone,        // a deletion whose file was gone already: nothing to do
    NotReached,  // a cancel came before its turn: not applied
};

struct OutputResult {
    std::size_t id = 0;  // as given when added
    OutputStatus status = OutputStatus::Failed;
    // Without the path, for a line that names it: why it was not applied, or
    // that a Done change may not survive a power cut.
    std::string reason;
    std::string flushError;  // the system's answer when a Done change's folder was not flushed
    WriteReport report;      // owner and mode, for a Done rewrite or new file

    friend bool operator==(const OutputResult&, const OutputResult&) = default;
};

// Every change an operation makes to a user's files goes through one of
// these, in list order: a rewrite (new content renamed over a listed file), a
// new file, a rename that never replaces, a deletion. New contents wait in
// temporaries beside their targets (staged from any thread); at a commit the
// batch's temporaries are flushed together, one syncfs per file system, then
// the changes are applied in the order added, then the folders changed are
// flushed, those of the outputs before any deletion that follows them. No
// file is replaced before its new content is on disk, and none replaced or
// deleted that changed since the operation read it. A failed flush, or a
// failed rename of new content, leaves the changes not yet applied undone
// (their temporaries removed); the ones applied before stay done. A rename
// or deletion that fails does not stop the others.
class OutputBatch {
  public:
    struct Limits {
        std::size_t files = 1000;
        std::size_t bytes = std::size_t{64} << 20;
    };
    explicit OutputBatch(Limits limits);
    OutputBatch() : OutputBatch(Limits{}) {}
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    // Removes the temporaries of changes never committed.
    ~OutputBatch();

    // Thread-safe: the content in a closed, unflushed temporary beside the
    // target, with its owner and mode. Throws FileWriteError (read-only
    // file, no room, ...), leaving nothing behind.
    static StagedFile stage(const std::string& path, std::string_view bytes,
                            WriteTarget target = WriteTarget::ThroughLink);
    // The same for the rewrite of a file just read, as the read saw it.
    static StagedFile stage(const std::string& path, std::string_view bytes,
                            const FileStatus& read);

    // From one thread, in list order. Each returns the change's position
    // over all it was given: its result is results()[position] once
    // committed. Staged content counts towards the limits, and a full batch
    // is committed at once.
    //
    // Staged content read at stamp: a rewrite for ThroughLink, a new file
    // for Name. It is put in place only while its target is still as it
    // was at stamp; no stamp (a merge's output): whatever stands there.
    std::size_t add(std::size_t id, StagedFile staged, std::optional<FileStamp> stamp);
    // A regular file (or a link to one, which is then renamed itself) moved
    // to a new name where nothing stands; with a stamp, only while the name
    // itself is still as it was at stamp.
    std::size_t addRename(std::size_t id, std::string from, std::string to,
                          std::optional<FileStamp> stamp = std::nullopt);
    // A file of our own that is already on disk (one an undo journal kept)
    // put in place at path: with replacing, renamed over the file there
    // while that name is still as it was at replacing (a rewrite); without,
    // only where nothing stands (a new file).
    std::size_t addPlacement(std::size_t id, std::string from, std::string path,
                             std::optional<FileStamp> replacing);
    // A file deleted while it is still as it was at each of stamps.
    std::size_t addDeletion(std::size_t id, std::string path, std::vector<FileStamp> stamps);

    // Applies what was added since the last commit. With run, a cancel is
    // seen before each change (NotReached for the rest) and progress counts
    // the changes applied.
    void commit(const RunSettings& run = {});
    // Every commit from now on without a run of its own (also one a full
    // batch makes itself) stops between changes for a cancel that comes
    // once it began; what was added before the cancel is put in place, or,
    // with dropAfterCancel, dropped unflushed. Not owned.
    void stopOn(const std::atomic<bool>* cancel, bool dropAfterCancel = false) {
        cancel_ = cancel;
        dropAfterCancel_ = dropAfterCancel;
    }
    // Drops what was added since the last commit (a cancelled split): none
    // of it is applied, its temporaries are removed, its results NotReached.
    void drop();

    // One per change added and committed, in the order added.
    const std::vector<OutputResult>& results() const { return results_; }

    // The journal's seam; the default observes nothing. Not owned.
    void setObserver(OutputObserver* observer);

    // Test seam: the flush of the next batches fails, or putting the staged
    // content added at this position (counted from 0 over all batches) in
    // place fails.
    struct Failure {
        bool flush = false;
        std::size_t renameAt = static_cast<std::size_t>(-1);
    };
    void setFailureForTesting(Failure failure) { failure_ = failure; }
    // Test seam, for a forked child: the process ends at once, as a kill
    // would end it, right after this many more changes of any batch were
    // applied (0: never).
    static void stopProcessAfterForTesting(std::size_t changes);
    static constexpr int kStoppedExitStatus = 75;

  private:
    struct Item;
    class Releaser;

    std::size_t push(Item item);
    std::vector<OutputChange> planned() const;
    bool flushContents();
    void apply(Item& item);
    void applyContent(Item& item, OutputResult& result);
    void applyRename(Item& item, OutputResult& result);
    void applyPlacement(Item& item, OutputResult& result);
    void applyDeletion(Item& item, OutputResult& result);
    bool flushFoldersBeforeDeletion(std::size_t firstResult, std::size_t upTo);
    void flushFolders(std::size_t firstResult, const std::vector<std::size_t>& items);
    void failRemaining(std::size_t from, const std::string& reason,
                       OutputStatus status = OutputStatus::Failed);
    void finishBatch();
    bool observed() const;

    std::unique_ptr<Releaser> releaser_;  // started at the first commit
    Limits limits_;
    std::vector<Item> batch_;
    std::vector<bool> folderFlushed_;  // per item of the batch
    std::size_t outputsFlushedUpTo_ = 0;
    bool outputsOffDisk_ = false;  // some output's folder of this batch could not be flushed
    std::size_t batchBytes_ = 0;
    std::size_t stagedCount_ = 0;
    std::size_t added_ = 0;
    std::vector<OutputResult> results_;
    OutputObserver* observer_;
    const std::atomic<bool>* cancel_ = nullptr;
    bool dropAfterCancel_ = false;
    Failure failure_;
};

// Waits until the temporaries of dropped changes that are removed on a
// thread of their own are gone (a run's end, before it names what stayed).
void waitForDroppedTemporaries();

}  // namespace quillmark
