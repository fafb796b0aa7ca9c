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

// Opening a device can have effects of its own; none of the program's
// lists names one, and a name changed to one between a look and the open
// would be opened all the same: the file is opened first, without blocking
// (a FIFO is then refused rather than waited on) and without becoming a
// terminal's, and refused by what its descriptor says it is. The name is
// opened without following a link first, which tells a link apart for free.
int openForReading(const fs::path& name, bool& nameIsLink) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.c_str(), kFlags | O_NOFOLLOW);
    nameIsLink = fd < 0 && errno == ELOOP;
    if (nameIsLink) {
        fd = ::open(name.c_str(), kFlags);
    }
    return fd;
}

// Why a name could not be opened: what it is when it is no regular file (a
// socket refuses the open itself), else the system's answer.
[[noreturn]] void refuseOpen(const fs::path& name, const std::string& path, int error) {
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        checkRegular(info, path);
    }
    throw FileReadError(path, systemErrorText(error));
}

}  // namespace

FileReader::FileReader(const std::string& path, std::size_t pieceSize)
    : path_(path), pieceSize_(pieceSize) {
    const fs::path name = pathFromUtf8(path);
    UniqueFd fd(openForReading(name, opened_.nameIsLink));
    if (fd.get() < 0) {
        refuseOpen(name, path, errno);
    }
    if (::fstat(fd.get(), &opened_.status) != 0) {
        throw FileReadError(path, systemErrorText(errno));
    }
    checkRegular(opened_.status, path);
    opened_.exists = true;
    sizeHint_ = static_cast<std::size_t>(opened_.status.st_size);
    // A small file needs no more than its size (and a byte to see its end).
    pieceSize_ = std::min(pieceSize_, sizeHint_ + 1);
    buffer_ = std::make_unique_for_overwrite<char[]>(pieceSize_);
    fd_ = fd.release();
}

FileReader::~FileReader() {
    ::close(fd_);
}

std::string_view FileReader::next() {
    if (replay_) {
        replay_ = false;
        atEnd_ = true;
        return {buffer_.get(), wholeBytes_};
    }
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
    if (offset_ == 0 && atEnd_) {
        wholeBytes_ = got;
        whole_ = true;
    }
    offset_ += got;
    return {buffer_.get(), got};
}

void FileReader::rewind() {
    // A file that came in one piece is still in the buffer: reading it again
    // would cost two system calls a pass for the same bytes.
    if (holdsWholeFile()) {
        replay_ = true;
        atEnd_ = false;
        return;
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        throw FileReadError(path_, systemErrorText(errno));
    }
    offset_ = 0;
    replay_ = false;
    atEnd_ = false;
}

}  // namespace quillmark
