#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark {

// Reads a file front to back in pieces through one buffer, so that even a
// big file costs little fresh memory.
class FileReader {
public:
    // Throws FileReadError for a missing file, a folder or other file that
    // is not a regular one, or a refused permission.
    explicit FileReader(const std::string& path, std::size_t pieceSize = kPieceSize);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // The size the file had when opened: a hint, the file may change.
    std::size_t sizeHint() const { return sizeHint_; }
    // The next piece: full unless the file ends in it; valid until the next
    // call. Throws FileReadError when a read fails.
    std::string_view next();
    // Whether the last piece read ended the file.
    bool atEnd() const { return atEnd_; }
    // Back to the start of the file.
    void rewind();

    static constexpr std::size_t kPieceSize = 256 * 1024;

private:
    std::string path_;
    int fd_ = -1;
    std::size_t sizeHint_ = 0;
    std::size_t pieceSize_;
    std::unique_ptr<char[]> buffer_;
    bool atEnd_ = false;
};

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

// Replaces the file's content, or creates it, all or nothing: the bytes go
// to a private new file in the same folder (never readable by more people
// than the original, at most by its owner until the mode is set), which is
// flushed to disk and renamed over the target with the target's owner and
// permission bits. An owner or mode that could not be kept is in the report
// (the file is then readable by its new owner only). Throws FileWriteError;
// the target is then as it was and no temporary file is left. A symbolic
// link stays a link: the file it names is replaced.
WriteReport writeFileAtomically(const std::string& path, std::string_view bytes);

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

}  // namespace quillmark
