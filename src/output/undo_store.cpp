/*
 * Manages the undo store on disk: a private folder holding one journal per batch, named by the
 * time the batch began, plus folders of old contents kept for each batch. begin makes the folder
 * and creates a journal under a free id, and batches lists the readable journals oldest first. A
 * drop happens in two steps: the journal is renamed to a .dropping name so that no listing finds
 * it, then its kept folders are removed and that file unlinked. Retention and freeing run only
 * under a nonblocking flock on the store's lock file, so they are skipped while another holds it.
 * KeptPlaces picks, per file system, a folder of the batch's own where a link or rename can keep a
 * file without a copy.
 */
#include "output/undo_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalExtension = ".journal";
// A journal renamed to this is set aside; keepWithinLimits finishes any it finds.
constexpr std::string_view kDroppingExtension = ".dropping";

// Read with relaxed order by keptLinkFails; only the test seam sets it.
std::atomic<bool> linksFail{false};

// A folder of ours: made private, or one already there that is a folder of
// our own (never a link planted in its place).
bool makePrivateFolder(const fs::path& folder, std::string& why) {
    // EEXIST is accepted because the folder may already exist; the lstat below then decides
    // whether it is usable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = systemErrorText(errno);
        return false;
    }
    struct stat info {};
    // lstat rather than stat: a symbolic link standing at folder is not followed, so S_ISDIR fails
    // for it.
    if (::lstat(folder.c_str(), &info) != 0) {
        why = systemErrorText(errno);
        return false;
    }
    // The folder must also belong to the effective user, not just exist.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        why = "“" + pathToUtf8(folder) + "”不是本程序的文件夹";
        return false;
    }
    return true;
}

// The batch id: the time it began, to the microsecond, in UTC, so that ids
// sort as the batches began.
std::string idAt(std::chrono::system_clock::time_point when) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    char fraction[16];
    // Zero padding keeps ids of one second in time order as text: 42 microseconds gives "-000042",
    // which sorts before "-123456".
    std::snprintf(fraction, sizeof fraction, "-%06lld", static_cast<long long>(micros % 1000000));
    return std::string(text) + fraction;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The mount's top: the last folder upward still on the same file system.
fs::path topOf(const fs::path& folder, dev_t device) {
    std::error_code error;
    // Resolving links first makes the climb follow real parents; when that fails, a normalized
    // absolute path is used instead.
    fs::path path = fs::canonical(folder, error);
    if (error) {
        path = fs::absolute(folder, error).lexically_normal();
    }
    for (;;) {
        const fs::path parent = path.parent_path();
        struct stat info {};
        // Stops at the root, at a parent that cannot be read, or where the device changes. With a
        // mount at /mnt/data, climbing from /mnt/data/a/b reaches /mnt, whose st_dev differs, so
        // /mnt/data is returned.
        if (parent == path || ::stat(parent.c_str(), &info) != 0 || info.st_dev != device) {
            return path;
        }
        path = parent;
    }
}

int copyBytes(int from, int to) {
    // A 256 KiB buffer (1 << 18 bytes).
    std::vector<char> buffer(std::size_t{1} << 18);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take only part of the bytes; the loop goes on until all n are written,
        // counting an interrupted write as zero.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w =
                ::write(to, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno != EINTR) {
                return errno;
            }
            written += w < 0 ? 0 : w;
        }
    }
}

}  // namespace

int copyFileExactly(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) {
        return errno;
    }
    // A symbolic link is recreated as a link to the same target; its owner and mode are not
    // copied.
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(from, error);
        if (!error) {
            fs::create_symlink(target, to, error);
        }
        return error.value();
    }
    // O_NOFOLLOW: if the path was replaced by a link after the lstat, the open fails instead of
    // copying the link's target.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        return errno;
    }
    // O_EXCL never overwrites anything at to; 0600 keeps the copy private until its mode is set.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = copyBytes(in, out);
    // The owner first: changing it clears set-user-ID bits the mode puts back.
    if (error == 0 && ::fchown(out, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
        error = errno;
    }
    // 07777 keeps the permission, set-ID and sticky bits and drops the file-type bits.
    if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0 && ::fdatasync(out) != 0) {
        error = errno;
    }
    ::close(in);
    // A failing close is reported only when nothing failed before it.
    if (::close(out) != 0 && error == 0) {
        error = errno;
    }
    // Removes the partial copy, so nothing is left at to on failure.
    if (error != 0) {
        ::unlink(to.c_str());
    }
    return error;
}

std::string keptFolderName() {
    // The effective uid in the name keeps users who share a file system's top apart; removeKeptOf
    // accepts parents with exactly this name.
    return ".quillmark-undo-" + std::to_string(::geteuid());
}

void setKeptLinkFailureForTesting(bool fail) {
    linksFail = fail;
}

bool keptLinkFails() {
    return linksFail.load(std::memory_order_relaxed);
}

UndoStore::UndoStore(fs::path folder, UndoLimits limits)
    : folder_(std::move(folder)), limits_(limits) {}

fs::path UndoStore::defaultFolder() {
    // A relative XDG_STATE_HOME is ignored, as is a relative HOME below.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return fs::path(state) / "quillmark" / "undo";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
        // Without a usable HOME, the password entry of the real user gives the home folder.
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || *home != '/') {
        // An empty folder makes prepare throw.
        return {};
    }
    return fs::path(home) / ".local" / "state" / "quillmark" / "undo";
}

fs::path UndoStore::journalOf(const std::string& id) const {
    return folder_ / (id + std::string(kJournalExtension));
}

fs::path UndoStore::keptFolderOf(const std::string& id) const {
    return folder_ / "kept" / id;
}

void UndoStore::prepare() const {
    if (folder_.empty()) {
        throw Error("找不到保存撤销记录的文件夹（未设置 HOME）");
    }
    // The state folders the user has not got yet are made private, as the
    // desktop's rules for them ask.
    fs::path path;
    // Each prefix of the path is made in turn; folders already there are left as they are, and
    // only new ones get 0700.
    for (const fs::path& part : folder_) {
        path /= part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            throw Error("无法建立文件夹“" + pathToUtf8(path) + "”：" + systemErrorText(errno));
        }
    }
    struct stat info {};
    // stat follows links, so a link to a folder passes this check.
    if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Error("“" + pathToUtf8(folder_) + "”不是文件夹");
    }
}

std::pair<JournalHeader, JournalFile> UndoStore::begin(const std::string& operation) const {
    prepare();
    auto when = std::chrono::system_clock::now();
    JournalHeader header{
        .time = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(),
        .operation = operation};
    // Two batches begun in one microsecond, by two programs: the later
    // takes the next free one.
    for (int attempt = 0;; ++attempt) {
        header.id = idAt(when);
        const fs::path file = journalOf(header.id);
        struct stat info {};
        // Creates only when no file holds this id, or after 1000 tries, so the loop must end. If
        // the create fails yet a file now holds the id, another program took it and the next
        // microsecond is tried; otherwise the error is rethrown.
        if (::lstat(file.c_str(), &info) != 0 || attempt > 1000) {
            try {
                return {header, JournalFile::create(file, header)};
            } catch (const Error&) {
                if (::lstat(file.c_str(), &info) != 0 || attempt > 1000) {
                    throw;
                }
            }
        }
        when += std::chrono::microseconds(1);
    }
}

std::vector<JournalHeader> UndoStore::batches() const {
    std::vector<JournalHeader> found;
    std::error_code error;
    // An error ends the listing quietly; a missing folder gives an empty list.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (!endsWith(name, kJournalExtension)) {
            continue;
        }
        try {
            JournalHeader header = readJournalHeader(it->path());
            // A journal counts only when its file name is its header's id plus the extension.
            if (header.id + std::string(kJournalExtension) == name) {
                found.push_back(std::move(header));
            }
        } catch (const Error&) {
            // Not ours, or cut short before its header was complete.
        }
    }
    // Fixed-width ids sort as text in the order the batches began.
    std::sort(found.begin(), found.end(),
              [](const JournalHeader& a, const JournalHeader& b) { return a.id < b.id; });
    return found;
}

std::optional<JournalHeader> UndoStore::lastUndoable() const {
    const std::vector<JournalHeader> all = batches();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->undone) {
            return *it;
        }
    }
    return std::nullopt;
}

void UndoStore::drop(const std::string& id) const {
    // Kept contents are freed only once the journal is set aside, so no listed batch ever loses
    // them.
    if (setAside(id)) {
        freeKept(id);
    }
}

bool UndoStore::setAside(const std::string& id) const {
    const fs::path dropping = folder_ / (id + std::string(kDroppingExtension));
    // ENOENT counts as success: the journal is already gone or set aside, and freeing may still go
    // on.
    return ::rename(journalOf(id).c_str(), dropping.c_str()) == 0 || errno == ENOENT;
}

void UndoStore::freeKept(const std::string& id) const {
    const fs::path dropping = folder_ / (id + std::string(kDroppingExtension));
    std::vector<fs::path> places;
    try {
        places = readJournal(dropping).places;
    } catch (const Error&) {
        // Its own kept folder still goes.
    }
    removeKeptOf(id, places);
    ::unlink(dropping.c_str());
}

// Only folders of this batch's own, in a folder of ours: a journal is never
// trusted to name anything else for removal.
void UndoStore::removeKeptOf(const std::string& id, const std::vector<fs::path>& places) const {
    // The set removes duplicate places, and the batch's store folder is always among them.
    std::set<fs::path> all(places.begin(), places.end());
    all.insert(keptFolderOf(id));
    for (const fs::path& place : all) {
        const fs::path parent = place.parent_path();
        const bool ours =
            parent == folder_ / "kept" || pathToUtf8(parent.filename()) == keptFolderName();
        // A place counts only when named by the id and inside the store's kept folder or a folder
        // named by keptFolderName.
        if (pathToUtf8(place.filename()) != id || !ours) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(place, ignored);
        if (parent != folder_ / "kept") {
            ::rmdir(parent.c_str());  // only once empty: nothing left in the user's folder
        }
    }
}

void UndoStore::freeSetAside(const std::vector<std::string>& ids) const {
    // Does not wait: while another holds the store, nothing is freed now.
    const UndoStoreLock lock(*this, false);
    if (!lock.held()) {
        return;
    }
    for (const std::string& id : ids) {
        freeKept(id);
    }
}

void UndoStore::keepWithinLimits(const std::string& current, bool roomForOne,
                                 std::vector<std::string>* setAsideOnly) const {
    const UndoStoreLock lock(*this, false);
    if (!lock.held()) {
        return;
    }
    // Drops a crash interrupted.
    std::error_code error;
    // Finishes drops a crash interrupted, before counting.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (endsWith(name, kDroppingExtension)) {
            drop(name.substr(0, name.size() - kDroppingExtension.size()));
        }
    }
    const std::vector<JournalHeader> all = batches();
    // With a limit of 20, twenty batches and roomForOne, count starts at 21, so the oldest goes
    // and leaves room for the new one.
    std::size_t count = all.size() + (roomForOne ? 1 : 0);
    std::uint64_t bytes = 0;
    for (const JournalHeader& batch : all) {
        bytes += batch.keptBytes;
    }
    // Oldest first, stopping as soon as both the count and the byte limit are met.
    for (const JournalHeader& batch : all) {
        if (count <= limits_.batches && bytes <= limits_.bytes) {
            break;
        }
        // The current batch is skipped without being counted off, so older or newer ones go in its
        // place.
        if (batch.id == current) {
            continue;
        }
        if (setAsideOnly == nullptr) {
            drop(batch.id);
        } else if (setAside(batch.id)) {
            setAsideOnly->push_back(batch.id);
        }
        --count;
        bytes -= batch.keptBytes;
    }
}

UndoStoreLock::UndoStoreLock(const UndoStore& store, bool wait) {
    const fs::path file = store.folder() / "lock";
    // When the file cannot be opened or locked, fd_ is -1 and held() is false; closing the
    // descriptor releases the flock.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

UndoStoreLock::~UndoStoreLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

KeptPlaces::KeptPlaces(const UndoStore& store, std::string id) : store_(store), id_(std::move(id)) {
    struct stat info {};
    // If the store's folder cannot be stat'ed, storeDevice_ stays 0.
    if (::stat(store_.folder().c_str(), &info) == 0) {
        storeDevice_ = info.st_dev;
    }
}

std::optional<fs::path> KeptPlaces::made(const fs::path& ours, std::string& why) {
    // Two levels, both checked private and ours: the shared folder, then this batch's folder named
    // by its id.
    if (!makePrivateFolder(ours, why)) {
        return std::nullopt;
    }
    const fs::path mine = ours / id_;
    if (!makePrivateFolder(mine, why)) {
        return std::nullopt;
    }
    return mine;
}

std::optional<fs::path> KeptPlaces::forFolder(const fs::path& folder, std::string& why) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        why = systemErrorText(errno);
        return std::nullopt;
    }
    // One attempt per device: a failure is cached too, so later files on that device go straight
    // to besideFolder.
    auto [it, fresh] = byDevice_.try_emplace(info.st_dev);
    if (fresh) {
        // On the store's device this is keptFolderOf(id); elsewhere it is a keptFolderName folder
        // at the top of the mount.
        it->second = info.st_dev == storeDevice_
                         ? made(store_.folder() / "kept", why)
                         : made(topOf(folder, info.st_dev) / keptFolderName(), why);
    }
    if (it->second) {
        return it->second;
    }
    return besideFolder(folder, why);
}

std::optional<fs::path> KeptPlaces::besideFolder(const fs::path& folder, std::string& why) {
    // Cached per folder; a later request for a folder that failed gets a general why, since the
    // first one's reason is not kept.
    auto [it, fresh] = beside_.try_emplace(folder);
    if (fresh) {
        it->second = made(folder / keptFolderName(), why);
    } else if (!it->second) {
        why = "无法在“" + pathToUtf8(folder) + "”旁保留旧内容";
    }
    return it->second;
}

fs::path KeptPlaces::copies() {
    std::string why;
    // Copies always go to the store's own kept folder for the batch.
    if (auto folder = made(store_.folder() / "kept", why)) {
        return *folder;
    }
    throw Error(why);
}

}  // namespace quillmark
