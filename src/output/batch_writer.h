#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/staged_file.h"

namespace quillmark {

// What identifies a file's state when it was read: a file whose stamp
// differs later was changed by someone else meanwhile.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file a path names (through a symbolic link); a file that
// cannot be looked at has exists false.
FileStamp stampFile(const std::string& path);

// Puts a folder's entries (names renamed or created in it) on disk; returns
// errno, or 0.
int flushFolder(const std::filesystem::path& folder);

enum class BatchStatus {
    Done,     // replaced; its folder flushed
    Failed,   // kept its old content; reason says why
    Changed,  // changed by another program since it was read: left as that program left it
};

struct BatchResult {
    std::size_t id = 0;  // as given to add
    BatchStatus status = BatchStatus::Failed;
    std::string reason;  // for Failed, or a Done file whose folder could not be flushed
    WriteReport report;  // owner and mode, for Done

    friend bool operator==(const BatchResult&, const BatchResult&) = default;
};

// Replaces many files durably at the cost of one flush per batch rather
// than one per file: each new content goes to a temporary beside its target
// (stage, from any thread); the batch's temporaries are flushed together,
// one syncfs per file system; then they are renamed over their targets in
// the order they were added, and the folders renamed in are flushed. No
// target is replaced before its new content is on disk. A failed flush or
// rename removes the batch's temporaries not yet renamed: their targets keep
// their old content, the files renamed before stay done.
class BatchWriter {
  public:
    struct Limits {
        std::size_t files = 1000;
        std::size_t bytes = std::size_t{64} << 20;
    };
    explicit BatchWriter(Limits limits);
    BatchWriter() : BatchWriter(Limits{}) {}
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;
    // Removes the temporaries of a batch never committed.
    ~BatchWriter();

    // Thread-safe: the content in a closed, unflushed temporary beside the
    // target, with its owner and mode. Throws FileWriteError (read-only
    // file, no room, ...), leaving nothing behind.
    static StagedFile stage(const std::string& path, std::string_view bytes,
                            WriteTarget target = WriteTarget::ThroughLink);

    // From one thread, in list order: adds a staged file read at stamp;
    // commits the batch once it is full.
    void add(std::size_t id, StagedFile staged, const FileStamp& stamp);
    // Commits what was added since the last batch.
    void commit();

    // One per file added and committed, in the order added.
    const std::vector<BatchResult>& results() const { return results_; }

    // Test seam: the flush of the next batches fails, or the rename of the
    // file added at this position (counted from 0 over all batches) fails.
    struct Failure {
        bool flush = false;
        std::size_t renameAt = static_cast<std::size_t>(-1);
    };
    void setFailureForTesting(Failure failure) { failure_ = failure; }

  private:
    struct Item {
        std::size_t id;
        std::size_t position;  // in the order added, over all batches
        StagedFile staged;
        FileStamp stamp;
    };
    void failRemaining(std::size_t from, const std::string& reason);
    void flushFolders(std::size_t from);

    class Releaser;
    std::unique_ptr<Releaser> releaser_;  // started at the first commit
    Limits limits_;
    std::vector<Item> batch_;
    std::size_t batchBytes_ = 0;
    std::size_t added_ = 0;
    std::vector<BatchResult> results_;
    Failure failure_;
};

}  // namespace quillmark
