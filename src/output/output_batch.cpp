#include "output/output_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "encoding/text_errors.h"
#include "output/folder_flush.h"
#include "output/no_replace_rename.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

std::string withLeftover(std::string reason, const std::string& leftover) {
    if (leftover.empty()) {
        return reason;
    }
    return reason.empty() ? leftover : reason + "；" + leftover;
}

// What a Done change says when its folder could not be put on disk.
std::string notOnDiskReason(ChangeKind kind, const std::string& error) {
    switch (kind) {
        case ChangeKind::Rename:
            return "已更名，但未能写入磁盘：" + error;
        case ChangeKind::Deletion:
            return "已删除，但未能写入磁盘：" + error;
        case ChangeKind::Rewrite:
        case ChangeKind::NewFile:
            break;
    }
    return "已替换，但未能写入磁盘：" + error;
}

OutputObserver& nothingObserved() {
    static OutputObserver none;
    return none;
}

std::atomic<OutputObserver*> runObserver{nullptr};
std::atomic<std::size_t> changesBeforeStop{0};

// The test seam's stop: no destructor, no flush, as a kill.
void countTowardsStop() {
    if (changesBeforeStop.load(std::memory_order_relaxed) != 0 &&
        changesBeforeStop.fetch_sub(1) == 1) {
        ::_exit(OutputBatch::kStoppedExitStatus);
    }
}

// Where a file system gives freed blocks back at once (mounted with
// "discard"), removing a written temporary waits some milliseconds: the
// thousands of pieces a cancelled split had staged held the cancel up for
// seconds. Those go to this thread instead; the program's end waits for it,
// and what it could not remove is named at the end of a run.
class DroppedTemporaries {
  public:
    static DroppedTemporaries& instance() {
        static DroppedTemporaries dropped;
        return dropped;
    }
    ~DroppedTemporaries() {
        wait();
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void take(std::vector<StagedFile>&& files) {
        {
            const std::lock_guard lock(mutex_);
            for (StagedFile& file : files) {
                queue_.push_back(std::move(file));
            }
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { loop(); });
            }
        }
        wake_.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

  private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            std::vector<StagedFile> files = std::move(queue_);
            queue_.clear();
            busy_ = true;
            lock.unlock();
            files.clear();  // each one's removal, leftovers noted
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<StagedFile> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Fewer than this many are removed where they are dropped.
constexpr std::size_t kRemovedInlineAtMost = 64;

}  // namespace

ObservedRun::ObservedRun(OutputObserver& observer) : previous_(runObserver.exchange(&observer)) {}

ObservedRun::~ObservedRun() {
    runObserver = previous_;
}

OutputObserver* observerOfRun() {
    return runObserver.load();
}

bool OutputObserver::takeDeleted(const OutputChange&) {
    return false;
}

std::vector<fs::path> OutputObserver::beforeFlush(const std::vector<OutputChange>&) {
    return {};
}

void OutputObserver::beforeChange(const OutputChange&) {}

void OutputObserver::afterChange(const OutputChange&) {}

struct OutputBatch::Item {
    ChangeKind kind = ChangeKind::Rewrite;
    std::size_t id = 0;
    std::size_t position = 0;  // in the order added, over all batches
    std::optional<StagedFile> staged;
    fs::path placed;  // a placement's file of our own
    std::string path;
    std::string to;                 // a rename's new name
    std::vector<FileStamp> stamps;  // as read; none: no check
    std::vector<fs::path> folders;  // flushed once the change is done

    OutputChange change() const {
        OutputChange seen{.kind = kind, .path = path, .to = to, .position = position};
        seen.onDisk = staged ? staged->target() : pathFromUtf8(path);
        seen.content = staged ? staged->temporary() : placed;
        seen.contentFlushed = staged.has_value();
        if (!stamps.empty()) {
            seen.stamp = stamps.front();
        }
        return seen;
    }
};

// Renaming over a file whose last link that drops frees its blocks within
// the rename: about a millisecond a file here, against some microseconds for
// the rename itself; deleting one the same. Held open across the change, the
// old file is freed by its close instead, which this thread does while the
// changes go on. A few files at most wait, so the process never runs short
// of descriptors.
class OutputBatch::Releaser {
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

    // An open descriptor of a file about to be replaced or deleted, or -1.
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

OutputBatch::OutputBatch(Limits limits)
    : limits_(limits),
      observer_(observerOfRun() != nullptr ? observerOfRun() : &nothingObserved()) {}

OutputBatch::~OutputBatch() = default;

void OutputBatch::setObserver(OutputObserver* observer) {
    observer_ = observer != nullptr ? observer : &nothingObserved();
}

StagedFile OutputBatch::stage(const std::string& path, std::string_view bytes, WriteTarget target) {
    StagedFile staged(path, bytes, target);
    // Closed now: a batch of a thousand open files would run out of them.
    staged.close();
    return staged;
}

StagedFile OutputBatch::stage(const std::string& path, std::string_view bytes,
                              const FileStatus& read) {
    StagedFile staged(path, bytes, read);
    staged.close();
    return staged;
}

// The stamps an observer is shown cost a look at the disk each: taken only
// when one looks.
bool OutputBatch::observed() const {
    return observer_ != &nothingObserved();
}

std::size_t OutputBatch::push(Item item) {
    item.position = added_++;
    batch_.push_back(std::move(item));
    return batch_.back().position;
}

std::size_t OutputBatch::add(std::size_t id, StagedFile staged, std::optional<FileStamp> stamp) {
    Item item{
        .kind = staged.kind() == WriteTarget::Name ? ChangeKind::NewFile : ChangeKind::Rewrite,
        .id = id,
        .path = staged.path()};
    if (stamp) {
        item.stamps.push_back(*stamp);
    }
    item.folders.push_back(staged.folder());
    batchBytes_ += staged.size();
    item.staged.emplace(std::move(staged));
    const std::size_t position = push(std::move(item));
    ++stagedCount_;
    if (stagedCount_ >= limits_.files || batchBytes_ >= limits_.bytes) {
        commit();
    }
    return position;
}

std::size_t OutputBatch::addRename(std::size_t id, std::string from, std::string to,
                                   std::optional<FileStamp> stamp) {
    Item item{.kind = ChangeKind::Rename, .id = id, .path = std::move(from), .to = std::move(to)};
    if (stamp) {
        item.stamps.push_back(*stamp);
    }
    item.folders.push_back(folderOf(pathFromUtf8(item.to)));
    if (const fs::path source = folderOf(pathFromUtf8(item.path)); source != item.folders[0]) {
        item.folders.push_back(source);
    }
    return push(std::move(item));
}

std::size_t OutputBatch::addPlacement(std::size_t id, std::string from, std::string path,
                                      std::optional<FileStamp> replacing) {
    Item item{.kind = replacing ? ChangeKind::Rewrite : ChangeKind::NewFile,
              .id = id,
              .placed = pathFromUtf8(from),
              .path = std::move(path)};
    if (replacing) {
        item.stamps.push_back(*replacing);
    }
    item.folders.push_back(folderOf(pathFromUtf8(item.path)));
    if (const fs::path source = folderOf(item.placed); source != item.folders[0]) {
        item.folders.push_back(source);
    }
    return push(std::move(item));
}

std::size_t OutputBatch::addDeletion(std::size_t id, std::string path,
                                     std::vector<FileStamp> stamps) {
    Item item{.kind = ChangeKind::Deletion, .id = id, .path = std::move(path)};
    item.stamps = std::move(stamps);
    item.folders.push_back(folderOf(pathFromUtf8(item.path)));
    return push(std::move(item));
}

std::vector<OutputChange> OutputBatch::planned() const {
    std::vector<OutputChange> changes;
    changes.reserve(batch_.size());
    for (const Item& item : batch_) {
        changes.push_back(item.change());
    }
    return changes;
}

void OutputBatch::commit(const RunSettings& run) {
    if (batch_.empty()) {
        return;
    }
    // The run's cancel stops the changes whenever it comes. The one watched
    // through stopOn stops them only when it comes while they are made: one
    // that came before (while the files were read) leaves what was read to
    // be put in place.
    const std::atomic<bool>* cancel = run.cancel != nullptr ? run.cancel : cancel_;
    const bool cancelledBefore = run.cancel == nullptr && cancel != nullptr && cancel->load();
    const auto cancelled = [cancel, cancelledBefore] {
        return !cancelledBefore && cancel != nullptr && cancel->load();
    };
    if (cancelledBefore && dropAfterCancel_) {
        drop();  // not even flushed: the cancel is answered at once
        return;
    }
    const std::size_t firstResult = results_.size();
    folderFlushed_.assign(batch_.size(), false);
    if (!flushContents()) {
        finishBatch();
        return;
    }
    if (!releaser_) {
        releaser_ = std::make_unique<Releaser>();
    }
    const std::size_t total = batch_.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (cancelled()) {
            failRemaining(i, "", OutputStatus::NotReached);
            break;
        }
        Item& item = batch_[i];
        if (run.progress) {
            // Named by the change that made the count, as the runner does.
            run.progress(RunProgress{i, total, i > 0 ? batch_[i - 1].path : item.path});
        }
        if (item.kind == ChangeKind::Deletion && !flushFoldersBeforeDeletion(firstResult, i)) {
            results_.push_back({item.id, OutputStatus::Failed, "新写入的文件未能写入磁盘，未删除"});
        } else {
            apply(item);
        }
        if (run.progress) {
            run.progress(RunProgress{i + 1, total, item.path});
        }
        if (results_.size() > firstResult + i + 1) {
            break;  // the change stopped the batch: the rest are failed already
        }
    }
    std::vector<std::size_t> all(results_.size() - firstResult);
    std::iota(all.begin(), all.end(), std::size_t{0});
    flushFolders(firstResult, all);
    finishBatch();
}

void OutputBatch::drop() {
    failRemaining(0, "", OutputStatus::NotReached);
    finishBatch();
}

// One flush per file system puts every temporary of the batch on disk, and
// whatever the observer wrote for it.
bool OutputBatch::flushContents() {
    std::vector<fs::path> folders;
    try {
        folders = observer_->beforeFlush(planned());
    } catch (const std::exception& error) {
        failRemaining(0, error.what());
        return false;
    }
    std::set<dev_t> flushed;
    const auto flushOnce = [&](dev_t device, const fs::path& folder) {
        if (!flushed.insert(device).second) {
            return true;
        }
        const bool fails = failure_.flush || failureInjectedAt(WriteFailurePoint::Flush);
        const int error = fails ? EIO : flushFileSystemOf(folder);
        if (error != 0) {
            failRemaining(0, reasonFor(error));
        }
        return error == 0;
    };
    for (const fs::path& folder : folders) {
        struct stat info {};
        if (!flushOnce(::stat(folder.c_str(), &info) == 0 ? info.st_dev : 0, folder)) {
            return false;
        }
    }
    for (const Item& item : batch_) {
        if (item.staged && !flushOnce(item.staged->device(), item.staged->folder())) {
            return false;
        }
    }
    return true;
}

// Applies one change and records its result. A change that must stop the
// batch (new content that could not be put in place, an observer's refusal)
// records the rest as failed too.
void OutputBatch::apply(Item& item) {
    OutputResult result{.id = item.id};
    try {
        switch (item.kind) {
            case ChangeKind::Rewrite:
            case ChangeKind::NewFile:
                if (item.staged) {
                    applyContent(item, result);
                } else {
                    applyPlacement(item, result);
                }
                break;
            case ChangeKind::Rename:
                applyRename(item, result);
                break;
            case ChangeKind::Deletion:
                applyDeletion(item, result);
                break;
        }
    } catch (const FileWriteError& error) {
        result.status = OutputStatus::Failed;
        result.reason = error.reason();
        if (item.staged) {
            result.reason = withLeftover(result.reason, item.staged->discard());
        }
        results_.push_back(std::move(result));
        failRemaining(static_cast<std::size_t>(&item - batch_.data()) + 1, error.reason());
        return;
    } catch (const std::exception& error) {
        // The observer could not keep up: nothing more happens unseen.
        const bool done = result.status == OutputStatus::Done;
        if (!done) {
            result.status = OutputStatus::Failed;
            result.reason = error.what();
            if (item.staged) {
                result.reason = withLeftover(result.reason, item.staged->discard());
            }
        }
        results_.push_back(std::move(result));
        failRemaining(static_cast<std::size_t>(&item - batch_.data()) + 1, error.what());
        return;
    }
    const bool done = result.status == OutputStatus::Done;
    results_.push_back(std::move(result));
    if (done) {
        countTowardsStop();
    }
}

void OutputBatch::applyContent(Item& item, OutputResult& result) {
    StagedFile& staged = *item.staged;
    const std::string& path = staged.path();
    const FileStamp now = stampFile(path);
    // Another program's write since we read the file is never lost.
    if (!item.stamps.empty() && !(now == item.stamps.front())) {
        result.status = OutputStatus::Changed;
        result.reason = withLeftover("文件在处理期间被其他程序改动，未替换", staged.discard());
        return;
    }
    OutputChange change = item.change();
    if (observed()) {
        change.stamp = item.kind == ChangeKind::NewFile ? stampName(path) : now;
    }
    observer_->beforeChange(change);
    // Nothing there to hold when the check found no file.
    const int old = now.exists ? Releaser::hold(path) : -1;
    try {
        if (item.position == failure_.renameAt) {
            throw FileWriteError(path, reasonFor(EIO));
        }
        staged.renameOver();
    } catch (...) {
        releaser_->release(old);
        throw;
    }
    releaser_->release(old);
    result.status = OutputStatus::Done;
    result.report = staged.report();
    if (observed()) {
        change.stamp = stampFile(path);
    }
    observer_->afterChange(change);
}

void OutputBatch::applyRename(Item& item, OutputResult& result) {
    if (const auto notAFile = notAFileToRename(item.path)) {
        result.reason = *notAFile;
        return;
    }
    OutputChange change = item.change();
    // The rename's stamp check, or an observer, needs the name's stamp.
    if (observed() || !item.stamps.empty()) {
        change.stamp = stampName(item.path);
    }
    if (!item.stamps.empty() && !(change.stamp == item.stamps.front())) {
        result.status = OutputStatus::Changed;
        result.reason = "文件已被其他程序改动，未更名";
        return;
    }
    observer_->beforeChange(change);
    if (const std::error_code error = renameNoReplace(item.path, item.to)) {
        result.reason = systemErrorText(error);
        return;
    }
    result.status = OutputStatus::Done;
    if (observed()) {
        change.stamp = stampName(item.to);
    }
    observer_->afterChange(change);
}

// An undo's file put back: the stamp check and the change as for new
// content, but the content is already on disk.
void OutputBatch::applyPlacement(Item& item, OutputResult& result) {
    const fs::path target = pathFromUtf8(item.path);
    OutputChange change = item.change();
    change.stamp = stampName(item.path);
    if (!item.stamps.empty() && !(change.stamp == item.stamps.front())) {
        result.status = OutputStatus::Changed;
        result.reason = "文件已被其他程序改动，未替换";
        return;
    }
    observer_->beforeChange(change);
    const std::error_code error =
        item.stamps.empty()
            ? renameNoReplace(pathToUtf8(item.placed), item.path)
            : std::error_code(::rename(item.placed.c_str(), target.c_str()) == 0 ? 0 : errno,
                              std::generic_category());
    if (error) {
        result.reason = systemErrorText(error);
        return;
    }
    result.status = OutputStatus::Done;
    change.stamp = stampName(item.path);
    observer_->afterChange(change);
}

void OutputBatch::applyDeletion(Item& item, OutputResult& result) {
    const fs::path name = pathFromUtf8(item.path);
    FileStatus seen;
    seen.exists = ::lstat(name.c_str(), &seen.status) == 0;
    if (!seen.exists && errno == ENOENT) {
        result.status = OutputStatus::Gone;  // deleted under another spelling, or by someone else
        return;
    }
    // The look at the name is the file's stamp unless the name is a link.
    const bool plain = seen.exists && !S_ISLNK(seen.status.st_mode);
    const FileStamp now = plain ? stampOf(seen) : stampFile(item.path);
    for (const FileStamp& stamp : item.stamps) {
        if (!(stamp == now)) {
            result.status = OutputStatus::Changed;
            result.reason = "文件在处理期间被其他程序改动，未删除";
            return;
        }
    }
    OutputChange change = item.change();
    change.stamp = now;
    observer_->beforeChange(change);
    int error = 0;
    if (!observer_->takeDeleted(change)) {
        const int old = Releaser::hold(item.path);
        error = ::unlink(name.c_str()) == 0 ? 0 : errno;
        releaser_->release(old);
    }
    if (error != 0) {
        result.reason = reasonFor(error);
        return;
    }
    result.status = OutputStatus::Done;
    change.stamp = FileStamp{};
    observer_->afterChange(change);
}

// A deletion after new outputs waits for their names to be on disk: a power
// cut must not keep the deletion and lose what was written from the file.
// False when some output's folder could not be flushed.
bool OutputBatch::flushFoldersBeforeDeletion(std::size_t firstResult, std::size_t upTo) {
    std::vector<std::size_t> outputs;
    for (std::size_t i = outputsFlushedUpTo_; i < upTo; ++i) {
        if (batch_[i].kind != ChangeKind::Deletion) {
            outputs.push_back(i);
        }
    }
    outputsFlushedUpTo_ = std::max(outputsFlushedUpTo_, upTo);
    flushFolders(firstResult, outputs);
    return !outputsOffDisk_;
}

// The changes survive a power cut only once their folders are on disk.
void OutputBatch::flushFolders(std::size_t firstResult, const std::vector<std::size_t>& items) {
    std::set<fs::path> folders;
    for (const std::size_t i : items) {
        if (!folderFlushed_[i] && results_[firstResult + i].status == OutputStatus::Done) {
            folders.insert(batch_[i].folders.begin(), batch_[i].folders.end());
        }
    }
    for (const fs::path& folder : folders) {
        const int error = flushFolder(folder);
        if (error == 0) {
            continue;
        }
        for (const std::size_t i : items) {
            OutputResult& result = results_[firstResult + i];
            const std::vector<fs::path>& own = batch_[i].folders;
            if (!folderFlushed_[i] && result.status == OutputStatus::Done &&
                std::find(own.begin(), own.end(), folder) != own.end()) {
                result.flushError = reasonFor(error);
                result.reason = notOnDiskReason(batch_[i].kind, result.flushError);
                outputsOffDisk_ = outputsOffDisk_ || batch_[i].kind != ChangeKind::Deletion;
            }
        }
    }
    for (const std::size_t i : items) {
        folderFlushed_[i] = true;
    }
}

void OutputBatch::stopProcessAfterForTesting(std::size_t changes) {
    changesBeforeStop = changes;
}

void OutputBatch::failRemaining(std::size_t from, const std::string& reason, OutputStatus status) {
    // Many temporaries a cancel left are removed on a thread of their own.
    const bool aside =
        status == OutputStatus::NotReached &&
        static_cast<std::size_t>(std::count_if(
            batch_.begin() + static_cast<std::ptrdiff_t>(from), batch_.end(),
            [](const Item& item) { return item.staged.has_value(); })) > kRemovedInlineAtMost;
    std::vector<StagedFile> dropped;
    for (std::size_t i = from; i < batch_.size(); ++i) {
        Item& item = batch_[i];
        std::string leftover;
        if (item.staged && aside) {
            dropped.push_back(std::move(*item.staged));
            item.staged.reset();
        } else if (item.staged) {
            leftover = item.staged->discard();
        }
        results_.push_back({item.id, status, withLeftover(reason, leftover)});
    }
    if (!dropped.empty()) {
        DroppedTemporaries::instance().take(std::move(dropped));
    }
}

void waitForDroppedTemporaries() {
    DroppedTemporaries::instance().wait();
}

void OutputBatch::finishBatch() {
    batch_.clear();
    folderFlushed_.clear();
    outputsFlushedUpTo_ = 0;
    outputsOffDisk_ = false;
    batchBytes_ = 0;
    stagedCount_ = 0;
}

}  // namespace quillmark
