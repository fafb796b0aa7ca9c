#include "encoding/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "encoding/text_errors.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

WriteFailurePoint failurePoint = WriteFailurePoint::None;

constexpr std::size_t kMaxIo = std::size_t{1} << 30;  // one call moves at most this much

std::string reasonFor(int error) {
    return systemErrorText(error);
}

// One open file descriptor.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int release() { return std::exchange(fd_, -1); }
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting the error a deferred write may show only here.
    int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

  private:
    int fd_;
};

void checkRegular(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) {
        throw FileReadError(path, reasonFor(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileReadError(path, "不是普通文件");
    }
}

bool failsAt(WriteFailurePoint point) {
    return failurePoint == point;
}

// The file a write replaces: a symbolic link's target, so the link survives.
fs::path writeTarget(const std::string& path) {
    fs::path target = pathFromUtf8(path);
    std::error_code error;
    if (fs::is_symlink(target, error)) {
        fs::path resolved = fs::canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

// A name no one else uses in the folder; hidden, and marked as ours.
fs::path temporaryName(const fs::path& folder, unsigned attempt) {
    static unsigned counter = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = ".quillmark-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter + attempt) + "-" +
                             std::to_string(ticks % 1000000) + ".tmp";
    return folder / name;
}

// The new content on its way: removed again unless it was renamed over the
// target.
class TemporaryFile {
  public:
    TemporaryFile(const fs::path& target, const std::string& path) : path_(path) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        if (failsAt(WriteFailurePoint::Create)) {
            fail(EIO);
        }
        for (unsigned attempt = 0; fd_.get() < 0; ++attempt) {
            name_ = temporaryName(folder, attempt);
            // 0666: a new file gets the permissions the umask allows.
            fd_ = UniqueFd(::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd_.get() < 0 && (errno != EEXIST || attempt > 100)) {
                fail(errno);
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!name_.empty()) {
            std::error_code ignored;
            fs::remove(name_, ignored);
        }
    }

    void write(std::string_view bytes) {
        const bool halfWay = failsAt(WriteFailurePoint::HalfWritten);
        if (halfWay) {
            bytes = bytes.substr(0, bytes.size() / 2);
        }
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), std::min(bytes.size(), kMaxIo));
            if (n < 0 && errno != EINTR) {
                fail(errno);
            }
            bytes.remove_prefix(n < 0 ? 0 : static_cast<std::size_t>(n));
        }
        if (halfWay) {
            fail(ENOSPC);
        }
    }

    // Owner and permission bits of the file being replaced; the owner only
    // where the system lets us.
    // Both best effort: a file system without owners or modes (vfat, some
    // network shares) must not make every write fail.
    void takeOwnershipAndModeOf(const struct stat& original) {
        [[maybe_unused]] const int ignored = ::fchown(fd_.get(), original.st_uid, original.st_gid);
        [[maybe_unused]] const int alsoIgnored = ::fchmod(fd_.get(), original.st_mode & 07777);
    }

    void flush() {
        if (failsAt(WriteFailurePoint::Flush)) {
            fail(EIO);
        }
        if (::fdatasync(fd_.get()) != 0) {
            fail(errno);
        }
        if (const int error = fd_.close(); error != 0) {
            fail(error);
        }
    }

    void renameOver(const fs::path& target) {
        if (failsAt(WriteFailurePoint::Rename)) {
            fail(EIO);
        }
        if (::rename(name_.c_str(), target.c_str()) != 0) {
            fail(errno);
        }
        name_.clear();
    }

  private:
    [[noreturn]] void fail(int error) { throw FileWriteError(path_, reasonFor(error)); }

    const std::string& path_;
    UniqueFd fd_{-1};
    fs::path name_;
};

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    const fs::path target = writeTarget(path);
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    // Only a name that does not exist is a new file; any other failure to
    // look at the target leaves it alone.
    if (!exists && errno != ENOENT) {
        throw FileWriteError(path, reasonFor(errno));
    }
    if (exists && !S_ISREG(original.st_mode)) {
        throw FileWriteError(path, S_ISDIR(original.st_mode) ? reasonFor(EISDIR) : "不是普通文件");
    }
    // A rename would replace a file marked read-only (only its folder needs
    // to be writable); the mark is respected, also for root.
    if (exists && (original.st_mode & 0222) == 0) {
        throw FileWriteError(path, "文件只读");
    }
    TemporaryFile temporary(target, path);
    temporary.write(bytes);
    if (exists) {
        temporary.takeOwnershipAndModeOf(original);
    }
    temporary.flush();
    temporary.renameOver(target);
}

FileReader::FileReader(const std::string& path, std::size_t pieceSize)
    : path_(path), pieceSize_(pieceSize) {
    const fs::path name = pathFromUtf8(path);
    // Opening a device can have effects of its own: refuse what is no
    // regular file before opening it.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        throw FileReadError(path, reasonFor(errno));
    }
    checkRegular(info, path);
    // Non-blocking so that a FIFO put there meanwhile is refused below rather
    // than waited on.
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        throw FileReadError(path, reasonFor(errno));
    }
    if (::fstat(fd.get(), &info) != 0) {
        throw FileReadError(path, reasonFor(errno));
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
            throw FileReadError(path_, reasonFor(errno));
        }
        atEnd_ = n == 0;
        got += static_cast<std::size_t>(n);
    }
    return {buffer_.get(), got};
}

void FileReader::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        throw FileReadError(path_, reasonFor(errno));
    }
    atEnd_ = false;
}

void setWriteFailurePointForTesting(WriteFailurePoint point) {
    failurePoint = point;
}

}  // namespace quillmark
