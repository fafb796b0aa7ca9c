#include "encoding/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "encoding/text_errors.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// One open file descriptor.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int release() { return std::exchange(fd_, -1); }
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

void checkRegular(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) {
        throw FileReadError(path, systemErrorText(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileReadError(path, "不是普通文件");
    }
}

}  // namespace

FileReader::FileReader(const std::string& path, std::size_t pieceSize)
    : path_(path), pieceSize_(pieceSize) {
    const fs::path name = pathFromUtf8(path);
    // Opening a device can have effects of its own: refuse what is no
    // regular file before opening it.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        throw FileReadError(path, systemErrorText(errno));
    }
    checkRegular(info, path);
    // Non-blocking so that a FIFO put there meanwhile is refused below rather
    // than waited on.
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        throw FileReadError(path, systemErrorText(errno));
    }
    if (::fstat(fd.get(), &info) != 0) {
        throw FileReadError(path, systemErrorText(errno));
    }
    checkRegular(info, path);
    sizeHint_ = static_cast<std::size_t>(info.st_size);
    // A small file needs no more than its size (and a byte to see its end).
    pieceSize_ = std::min(pieceSize_, sizeHint_ + 1);
    buffer_ = std::make_unique_for_overwrite<char[]>(pieceSize_);
    fd_ = fd.release();
}

FileReader::~FileReader() {
    ::close(fd_);
}

std::string_view FileReader::next() {
    std::size_t got = 0;
    while (got < pieceSize_ && !atEnd_) {
        const ssize_t n = ::read(fd_, buffer_.get() + got, pieceSize_ - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw FileReadError(path_, systemErrorText(errno));
        }
        atEnd_ = n == 0;
        got += static_cast<std::size_t>(n);
    }
    return {buffer_.get(), got};
}

void FileReader::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        throw FileReadError(path_, systemErrorText(errno));
    }
    atEnd_ = false;
}

}  // namespace quillmark
