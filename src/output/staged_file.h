#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "encoding/file_reader.h"
#include "encoding/text_errors.h"
#include "output/file_stamp.h"
#include "output/temporary_files.h"

namespace quillmark {

// What a replaced file kept of the original. A new file counts as keeping
// both when it got the mode the umask allows.
struct WriteReport {
    bool ownerKept = true;
    bool modeKept = true;
    bool allKept() const { return ownerKept && modeKept; }
};

// The message for a file that did not keep its owner or mode; empty when it
// kept both.
std::string attributeProblem(const std::string& path, const WriteReport& report);

// Which file a write replaces.
enum class WriteTarget {
    // A listed file rewritten in place: a symbolic link stays the user's
    // link, and the file it names gets the new content.
    ThroughLink,
    // A new output file (a piece, a merge): the name itself. A symbolic link
    // there is refused, and one planted meanwhile is replaced by the rename,
    // never followed to a file elsewhere.
    Name,
};

// New content on its way to its target: a private temporary file beside it,
// already holding the bytes and the original's owner and mode. Removed again
// unless it was renamed over the target. Shared by the atomic write and the
// output batch.
class StagedFile {
  public:
    // Throws FileWriteError (the target refused, or the write failed); then
    // nothing is left behind, or the message names the temporary that could
    // not be removed.
    StagedFile(const std::string& path, std::string_view bytes,
               WriteTarget target = WriteTarget::ThroughLink);
    // The rewrite of a file just read (ThroughLink): what the read saw of
    // it stands for a look of its own, since the stamp checked before the
    // rename covers any change since.
    StagedFile(const std::string& path, std::string_view bytes, const FileStatus& read);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // More bytes after those given at construction, for content written
    // piece by piece. Throws FileWriteError.
    void append(std::string_view bytes) { write(bytes); }
    // Flushes the content on its own (fdatasync) and closes it.
    void flushAndClose();
    // Closes without flushing: a batch flushes its whole file system at once.
    void close();
    // Renames over the target; the temporary is then gone.
    void renameOver();
    // Removes the temporary: the target keeps its content. Returns what to
    // tell the user when the temporary could not be removed, else "".
    [[nodiscard]] std::string discard() { return removeTemporary(); }

    const std::string& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    // The temporary holding the content; empty once renamed or removed.
    const std::filesystem::path& temporary() const { return temporary_; }
    WriteTarget kind() const { return kind_; }
    std::filesystem::path folder() const;
    dev_t device() const { return device_; }
    std::size_t size() const { return size_; }
    const WriteReport& report() const { return report_; }
    // The target as looked at before the temporary was made (for the
    // rewrite of a file read: as the read saw it); no file there: exists
    // false. What a new file's check before its rename compares with.
    const FileStamp& targetBefore() const { return targetBefore_; }

  private:
    void fill(std::string_view bytes, const struct stat* original);
    struct stat create(mode_t privateMode);
    void closeQuietly();
    void write(std::string_view bytes);
    void keepAttributes(const struct stat& original, const struct stat& mine);
    std::string removeTemporary();
    [[noreturn]] void fail(int error) const;

    std::string path_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    WriteTarget kind_;
    TemporaryRegistration registration_;
    int fd_ = -1;
    dev_t device_ = 0;
    std::size_t size_ = 0;
    WriteReport report_;
    FileStamp targetBefore_;
};

// The message for the user, in Chinese, for a system error number.
std::string reasonFor(int error);

// For a write that failed with error: removes its temporary and throws the
// error again, naming the temporary too when it could not be removed.
[[noreturn]] void discardAndRethrow(StagedFile& staged, const FileWriteError& error);

// Test seam: makes every following write fail at this point, as a full disk
// or an I/O error would, until set back to None. KeepOwner and KeepMode make
// the write succeed without keeping them; FlushFolder fails flushFolder.
enum class WriteFailurePoint {
    None,
    Create,
    HalfWritten,
    Flush,
    Rename,
    KeepOwner,
    KeepMode,
    FlushFolder
};
void setWriteFailurePointForTesting(WriteFailurePoint point);
// Test seam: called with the temporary file's path after it was created and
// before its first byte is written.
void setBeforeFirstByteHookForTesting(std::function<void(const std::string&)> hook);

// Test seams: removing a temporary fails (and leaves it) until set back;
// whether a failure point is set.
void setTemporaryRemovalFailureForTesting(bool fail);
bool failureInjectedAt(WriteFailurePoint point);

}  // namespace quillmark
