#include "output/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "common/temporary_name.h"
#include "encoding/text_errors.h"
#include "output/stale_temporaries.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::atomic<WriteFailurePoint> failurePoint{WriteFailurePoint::None};
std::atomic<bool> removalFails{false};
std::function<void(const std::string&)> beforeFirstByteHook;

constexpr std::size_t kMaxIo = std::size_t{1} << 30;  // one call moves at most this much

bool failsAt(WriteFailurePoint point) {
    return failurePoint.load(std::memory_order_relaxed) == point;
}

int unlinkTemporary(const fs::path& temporary) {
    if (removalFails.load(std::memory_order_relaxed)) {
        return EIO;
    }
    return ::unlink(temporary.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

// Read from /proc rather than by setting it: umask() changes it for every
// thread, and a file created meanwhile would get the wrong mode.
mode_t readUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// Once per process: the program never changes its umask, and a split makes
// thousands of new files.
mode_t currentUmask() {
    static const mode_t umask = readUmask();
    return umask;
}

// The file a write replaces: for a rewrite, a symbolic link's target, so
// the link survives; for a new output, the name.
fs::path writeTarget(const std::string& path, WriteTarget kind) {
    fs::path target = pathFromUtf8(path);
    std::error_code error;
    if (kind == WriteTarget::ThroughLink && fs::is_symlink(target, error)) {
        fs::path resolved = fs::canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

// A name no one else uses in the folder; hidden, and marked as ours.
fs::path temporaryName(const fs::path& folder) {
    static std::atomic<unsigned long> counter{0};
    // The process id is asked every time: a forked child's leftovers must
    // carry its own id, or the cleanup would take them for a living run's.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return folder /
           temporaryFileName(::getpid(), ++counter, static_cast<unsigned long>(ticks % 1000000));
}

}  // namespace

std::string attributeProblem(const std::string& path, const WriteReport& report) {
    if (report.allKept()) {
        return {};
    }
    const char* what = !report.ownerKept && !report.modeKept ? "所有者和权限"
                       : !report.ownerKept                   ? "所有者"
                                                             : "权限";
    return path + "：未能保留原文件的" + what + "，现在只有文件的所有者能读写它";
}

std::string reasonFor(int error) {
    return systemErrorText(error);
}

StagedFile::StagedFile(const std::string& path, std::string_view bytes, WriteTarget kind)
    : path_(path), target_(writeTarget(path, kind)), kind_(kind) {
    struct stat original {};
    const bool exists = (kind == WriteTarget::Name ? ::lstat(target_.c_str(), &original)
                                                   : ::stat(target_.c_str(), &original)) == 0;
    // Only a name that does not exist is a new file; any other failure to
    // look at the target leaves it alone.
    if (!exists && errno != ENOENT) {
        fail(errno);
    }
    if (exists && S_ISLNK(original.st_mode)) {
        throw FileWriteError(path, "是符号链接，不会写入它指向的文件");
    }
    targetBefore_ = stampOf(FileStatus{.exists = exists, .status = original});
    fill(bytes, exists ? &original : nullptr);
}

StagedFile::StagedFile(const std::string& path, std::string_view bytes, const FileStatus& read)
    : path_(path), target_(pathFromUtf8(path)), kind_(WriteTarget::ThroughLink) {
    if (!read.exists) {
        fail(ENOENT);
    }
    targetBefore_ = stampOf(read);
    if (read.nameIsLink) {
        std::error_code error;
        fs::path resolved = fs::canonical(target_, error);
        if (!error) {
            target_ = std::move(resolved);
        }
    }
    fill(bytes, &read.status);
}

// The temporary with the bytes and the original's owner and mode (a new
// file's: none, original null).
void StagedFile::fill(std::string_view bytes, const struct stat* original) {
    if (original != nullptr && !S_ISREG(original->st_mode)) {
        throw FileWriteError(path_,
                             S_ISDIR(original->st_mode) ? reasonFor(EISDIR) : "不是普通文件");
    }
    // A rename would replace a file marked read-only (only its folder needs
    // to be writable); the mark is respected, also for root.
    if (original != nullptr && (original->st_mode & 0222) == 0) {
        throw FileWriteError(path_, "文件只读");
    }
    try {
        // Never readable by more people than the original, nor by anyone
        // else before its mode is set.
        const struct stat mine = create(original != nullptr ? (original->st_mode & 0600) : 0600);
        if (beforeFirstByteHook) {
            beforeFirstByteHook(temporary_.string());
        }
        write(bytes);
        if (original != nullptr) {
            keepAttributes(*original, mine);
        } else if (::fchmod(fd_, 0666 & ~currentUmask()) != 0) {
            // A new file gets what the umask allows, as another program's would.
            report_.modeKept = false;
        }
    } catch (const FileWriteError& error) {
        // No destructor runs for an object whose constructor threw.
        closeQuietly();
        throw error.withLeftover(removeTemporary());
    } catch (...) {
        closeQuietly();
        if (std::string leftover = removeTemporary(); !leftover.empty()) {
            noteLeftoverTemporary(std::move(leftover));
        }
        throw;
    }
}

void StagedFile::closeQuietly() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      kind_(other.kind_),
      registration_(std::move(other.registration_)),
      fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      size_(other.size_),
      report_(other.report_),
      targetBefore_(other.targetBefore_) {
    other.temporary_.clear();
}

StagedFile::~StagedFile() {
    closeQuietly();
    // Given up without a word from its owner (a cancelled or failed run):
    // the run's end names what stayed.
    if (std::string leftover = removeTemporary(); !leftover.empty()) {
        noteLeftoverTemporary(std::move(leftover));
    }
}

fs::path StagedFile::folder() const {
    return target_.has_parent_path() ? target_.parent_path() : fs::path(".");
}

struct stat StagedFile::create(mode_t privateMode) {
    if (failsAt(WriteFailurePoint::Create)) {
        fail(EIO);
    }
    sweepStaleTemporariesOnce(folder());
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporaryName(folder());
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateMode);
        if (fd_ < 0) {
            const int error = errno;
            temporary_.clear();
            if (error != EEXIST || attempt > 100) {
                fail(error);
            }
        }
    }
    registration_ = TemporaryRegistration(temporary_.c_str());
    struct stat info {};
    if (::fstat(fd_, &info) == 0) {
        device_ = info.st_dev;
    } else {
        info.st_uid = static_cast<uid_t>(-1);  // unknown: the owner is set
    }
    return info;
}

void StagedFile::write(std::string_view bytes) {
    const bool halfWay = failsAt(WriteFailurePoint::HalfWritten);
    if (halfWay) {
        bytes = bytes.substr(0, bytes.size() / 2);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kMaxIo));
        if (n < 0 && errno != EINTR) {
            fail(errno);
        }
        const auto written = static_cast<std::size_t>(n < 0 ? 0 : n);
        bytes.remove_prefix(written);
        size_ += written;
    }
    if (halfWay) {
        fail(ENOSPC);
    }
}

// The owner first: changing it clears set-user-ID bits that the mode then
// puts back. When the owner cannot be kept, only the new owner may read the
// file: the original's group or others might be strangers to it.
void StagedFile::keepAttributes(const struct stat& original, const struct stat& mine) {
    const bool sameOwner = mine.st_uid == original.st_uid && mine.st_gid == original.st_gid;
    if (failsAt(WriteFailurePoint::KeepOwner) ||
        (!sameOwner && ::fchown(fd_, original.st_uid, original.st_gid) != 0)) {
        report_.ownerKept = false;
    }
    const mode_t mode = original.st_mode & (report_.ownerKept ? 07777 : 0700);
    if (failsAt(WriteFailurePoint::KeepMode) || ::fchmod(fd_, mode) != 0) {
        report_.modeKept = false;
    }
}

void StagedFile::flushAndClose() {
    if (failsAt(WriteFailurePoint::Flush)) {
        fail(EIO);
    }
    if (::fdatasync(fd_) != 0) {
        fail(errno);
    }
    close();
}

void StagedFile::close() {
    // The error a deferred write may show only here.
    if (::close(std::exchange(fd_, -1)) != 0) {
        fail(errno);
    }
}

void StagedFile::renameOver() {
    if (failsAt(WriteFailurePoint::Rename)) {
        fail(EIO);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
    }
    temporary_.clear();
    registration_.release();
}

std::string StagedFile::removeTemporary() {
    std::string leftover;
    if (!temporary_.empty()) {
        if (const int error = unlinkTemporary(temporary_); error != 0) {
            leftover = "临时文件“" + pathToUtf8(temporary_) + "”未能删除：" + reasonFor(error);
        }
        temporary_.clear();
    }
    registration_.release();
    return leftover;
}

void discardAndRethrow(StagedFile& staged, const FileWriteError& error) {
    throw error.withLeftover(staged.discard());
}

void StagedFile::fail(int error) const {
    throw FileWriteError(path_, reasonFor(error));
}

void setWriteFailurePointForTesting(WriteFailurePoint point) {
    failurePoint = point;
}

void setTemporaryRemovalFailureForTesting(bool fail) {
    removalFails = fail;
}

bool failureInjectedAt(WriteFailurePoint point) {
    return failsAt(point);
}

void setBeforeFirstByteHookForTesting(std::function<void(const std::string&)> hook) {
    beforeFirstByteHook = std::move(hook);
}

}  // namespace quillmark
