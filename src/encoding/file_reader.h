#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark {

// A file as it was looked at once: what lets a later step see a change or
// keep its owner and mode without looking again.
struct FileStatus {
    bool exists = false;
    // The name is a symbolic link; status is then of the file it names.
    bool nameIsLink = false;
    struct stat status {};
};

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
    // The file read, as it was when opened: its stamp is the one of the
    // bytes read, whatever happens at its name meanwhile.
    const FileStatus& opened() const { return opened_; }
    // The next piece: full unless the file ends in it; valid until the next
    // call. Throws FileReadError when a read fails.
    std::string_view next();
    // Whether the last piece read ended the file.
    bool atEnd() const { return atEnd_; }
    // Back to the start of the file.
    void rewind();
    // Whether the whole file came in the first piece: it is then still in
    // the buffer, and reading it again after a rewind reads nothing from the
    // disk (so gives the very bytes read before).
    bool holdsWholeFile() const { return whole_; }

    static constexpr std::size_t kPieceSize = 256 * 1024;

  private:
    std::string path_;
    int fd_ = -1;
    std::size_t sizeHint_ = 0;
    std::size_t pieceSize_;
    std::unique_ptr<char[]> buffer_;
    FileStatus opened_;
    bool atEnd_ = false;
    std::size_t offset_ = 0;      // of the next byte read
    std::size_t wholeBytes_ = 0;  // the whole file, when it came in one piece
    bool whole_ = false;          // it did
    bool replay_ = false;         // rewound over a whole file in the buffer
};

}  // namespace quillmark
