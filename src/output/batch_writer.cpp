#include "output/batch_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "common/fs_path.h"
#include "encoding/text_errors.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Runs fn on the folder opened for reading; returns errno, or 0.
template <typename Fn>
int withFolder(const fs::path& folder, Fn fn) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = fn(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::string withLeftover(std::string reason, const std::string& leftover) {
    return leftover.empty() ? reason : reason + "；" + leftover;
}

}  // namespace

int flushFolder(const fs::path& folder) {
    if (failureInjectedAt(WriteFailurePoint::FlushFolder)) {
        return EIO;
    }
    return withFolder(folder, ::fsync);
}

FileStamp stampFile(const std::string& path) {
    struct stat info {};
    if (::stat(pathFromUtf8(path).c_str(), &info) != 0) {
        return {};
    }
    return {true, info.st_ino, static_cast<std::int64_t>(info.st_size), info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec};
}

// Renaming over a file whose last link that drops frees its blocks within
// the rename: about a millisecond a file here, against some microseconds for
// the rename itself. Held open across the rename, the old file is freed by
// its close instead, which this thread does while the renames go on. A few
// files at most wait, so the process never runs short of descriptors.
class BatchWriter::Releaser {
  public:
    Releaser() : thread_([this] { loop(); }) {}
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;
    ~Releaser() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // An open descriptor of a file about to be replaced, or -1.
    static int hold(const std::string& path) {
        return ::open(pathFromUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    void release(int fd) {
        if (fd < 0) {
            return;
        }
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
        waiting_.push_back(fd);
        wake_.notify_one();
    }

  private:
    static constexpr std::size_t kMostWaiting = 16;

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return;
            }
            const int fd = waiting_.front();
            lock.unlock();
            ::close(fd);
            lock.lock();
            waiting_.erase(waiting_.begin());
            room_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::vector<int> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

BatchWriter::BatchWriter(Limits limits) : limits_(limits) {}

BatchWriter::~BatchWriter() = default;

StagedFile BatchWriter::stage(const std::string& path, std::string_view bytes, WriteTarget target) {
    StagedFile staged(path, bytes, target);
    // Closed now: a batch of a thousand open files would run out of them.
    staged.close();
    return staged;
}

void BatchWriter::add(std::size_t id, StagedFile staged, const FileStamp& stamp) {
    batchBytes_ += staged.size();
    batch_.push_back(Item{id, added_++, std::move(staged), stamp});
    if (batch_.size() >= limits_.files || batchBytes_ >= limits_.bytes) {
        commit();
    }
}

void BatchWriter::commit() {
    if (batch_.empty()) {
        return;
    }
    const std::size_t firstResult = results_.size();
    // One flush per file system puts every temporary of the batch on disk.
    std::set<dev_t> flushed;
    for (const Item& item : batch_) {
        if (!flushed.insert(item.staged.device()).second) {
            continue;
        }
        const int error = failure_.flush ? EIO : withFolder(item.staged.folder(), ::syncfs);
        if (error != 0) {
            failRemaining(0, reasonFor(error));
            return;
        }
    }
    if (!releaser_) {
        releaser_ = std::make_unique<Releaser>();
    }
    for (std::size_t i = 0; i < batch_.size(); ++i) {
        Item& item = batch_[i];
        const std::string& path = item.staged.path();
        // Another program's write since we read the file is never lost.
        if (!(stampFile(path) == item.stamp)) {
            results_.push_back({item.id, BatchStatus::Changed,
                                withLeftover(path + "：文件在处理期间被其他程序改动，未替换",
                                             item.staged.discard())});
            continue;
        }
        const int old = Releaser::hold(path);
        try {
            if (item.position == failure_.renameAt) {
                throw FileWriteError(path, reasonFor(EIO));
            }
            item.staged.renameOver();
            releaser_->release(old);
        } catch (const FileWriteError& error) {
            releaser_->release(old);
            flushFolders(firstResult);
            failRemaining(i, error.what());
            return;
        }
        results_.push_back({item.id, BatchStatus::Done, "", item.staged.report()});
    }
    flushFolders(firstResult);
    batch_.clear();
    batchBytes_ = 0;
}

void BatchWriter::failRemaining(std::size_t from, const std::string& reason) {
    for (std::size_t i = from; i < batch_.size(); ++i) {
        results_.push_back(
            {batch_[i].id, BatchStatus::Failed, withLeftover(reason, batch_[i].staged.discard())});
    }
    batch_.clear();
    batchBytes_ = 0;
}

// The renames themselves survive a power cut only once their folders are
// on disk.
void BatchWriter::flushFolders(std::size_t firstResult) {
    std::set<fs::path> folders;
    for (std::size_t i = firstResult; i < results_.size(); ++i) {
        if (results_[i].status == BatchStatus::Done) {
            folders.insert(batch_[i - firstResult].staged.folder());
        }
    }
    for (const fs::path& folder : folders) {
        if (const int error = flushFolder(folder); error != 0) {
            for (std::size_t i = firstResult; i < results_.size(); ++i) {
                if (results_[i].status == BatchStatus::Done &&
                    batch_[i - firstResult].staged.folder() == folder) {
                    results_[i].reason = batch_[i - firstResult].staged.path() +
                                         "：已替换，但未能写入磁盘：" + reasonFor(error);
                }
            }
        }
    }
}

}  // namespace quillmark
