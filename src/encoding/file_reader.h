#pragma once

#include <cstddef>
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

}  // namespace quillmark
