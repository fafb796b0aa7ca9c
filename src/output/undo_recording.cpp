/*
 * Records each output batch in an undo journal and keeps the contents the batch replaces or
 * deletes. UndoRecording owns a Recorder, an OutputObserver the run calls around its changes.
 * beforeFlush writes a c record for each planned change and keeps what it will replace,
 * beforeChange keeps again when the file at the name changed meanwhile, takeDeleted moves a
 * deleted file into its kept place, and afterChange marks a change applied. finish marks unapplied
 * changes skipped, writes the final counts and syncs. Every hook holds one mutex, and the journal
 * is created at the first non-empty flush.
 */
#include "output/undo_recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "output/folder_flush.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Counts journal syncs for tests; every recorder shares it.
std::atomic<std::size_t> journalSyncs{0};

// The stamp holds the inode, the size and the modification time to the nanosecond.
FileStamp stampOfStat(const struct stat& info) {
    return {true, info.st_ino, static_cast<std::int64_t>(info.st_size), info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec};
}

int linkInto(const fs::path& file, const fs::path& kept) {
    // When keptLinkFails() returns true, no link is made and EPERM is reported as for a real
    // failure.
    if (keptLinkFails()) {
        return EPERM;
    }
    // link() keeps a symbolic link itself, as the rename that replaces it
    // would have dropped it.
    return ::link(file.c_str(), kept.c_str()) == 0 ? 0 : errno;
}

// rename makes the deleted file itself the kept copy. Any error, EXDEV across file systems among
// them, lets keep try its next place.
int moveInto(const fs::path& file, const fs::path& kept) {
    if (keptLinkFails()) {
        return EPERM;
    }
    return ::rename(file.c_str(), kept.c_str()) == 0 ? 0 : errno;
}

std::string lostLine(const std::string& path, const std::string& reason) {
    return "“" + path + "”无法撤销：" + reason;
}

}  // namespace

std::size_t journalSyncCountForTesting() {
    return journalSyncs.load();
}

class UndoRecording::Recorder final : public OutputObserver {
  public:
    Recorder(const UndoStore& store, std::string operation)
        : store_(store), operation_(std::move(operation)) {}
    ~Recorder() override { joinFreeing(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Each change gets the next seq and has its old content kept. Its lines are queued as p lines
    // first, then the c line, then the k amendments, because a reader needs a folder's p line
    // before any record naming it and an entry's c line before a k line for it. Returns the kept
    // folders that gained links.
    std::vector<fs::path> beforeFlush(const std::vector<OutputChange>& changes) override {
        const std::lock_guard lock(mutex_);
        if (changes.empty() || (!journal_ && !begin())) {
            return {};
        }
        // commit_, linkedInto_ and copied_ describe only the flush under way; seqs and slots run
        // on across flushes.
        commit_.clear();
        linkedInto_.clear();
        copied_ = false;
        std::set<dev_t> flushed;  // the file systems the batch flushes for its new contents
        std::string lines;
        for (const OutputChange& change : changes) {
            Slot& slot = slots_.emplace_back();
            slot.entry.seq = slots_.size() - 1;
            slot.entry.kind = change.kind;
            slot.entry.path = change.path;
            // Later hooks find this change's slot through its run position.
            commit_[change.position] = slot.entry.seq;
            record(change, slot, flushed);
            lines += pendingPlaces_;
            pendingPlaces_.clear();
            lines += changeLine(slot.entry, slot.place);
            lines += pendingKept_;
            pendingKept_.clear();
        }
        try {
            journal_->append(lines);
            journal_->setCounts(slots_.size(), keptBytes_);
        } catch (const Error& error) {
            // Kept contents without a record: nothing of this flush undoes.
            for (auto it = commit_.begin(); it != commit_.end(); ++it) {
                // Every change of this flush is reported as not undoable, with the append's error
                // as the reason.
                lost_.push_back(lostLine(slots_[it->second].entry.path, error.what()));
            }
            return {};
        }
        // Each folder with new links is returned for flushing, and its file system joins flushed.
        std::vector<fs::path> folders(linkedInto_.begin(), linkedInto_.end());
        for (const fs::path& folder : folders) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0) {
                flushed.insert(info.st_dev);
            }
        }
        // Copies in the store need the store folder flushed. Without copies, the journal is synced
        // here only when no file system in flushed is the store's.
        if (copied_) {
            folders.push_back(store_.folder());
        } else if (flushed.count(storeDevice_) == 0) {
            syncJournal();
        }
        return folders;
    }

    // Only rewrites and new files of the current flush are checked, against the stamp taken when
    // the old file was linked.
    void beforeChange(const OutputChange& change) override {
        const std::lock_guard lock(mutex_);
        Slot* slot = slotOf(change);
        if (slot == nullptr ||
            (change.kind != ChangeKind::Rewrite && change.kind != ChangeKind::NewFile)) {
            return;
        }
        // Another program's file came or went at the name since it was
        // linked: the one about to be replaced is kept instead.
        const FileStamp& kept = slot->entry.keptStamp;
        // The same inode means the link still holds the content at the name.
        if (change.stamp.exists && kept.exists && change.stamp.inode == kept.inode) {
            return;
        }
        if (!change.stamp.exists && !kept.exists) {
            return;
        }
        // The old link is removed, a k line clears the kept content, and whatever is there now is
        // linked with the suffix "b". For example, seq 4 kept as "4" becomes "4b", which gets its
        // own k line because the name differs from the seq.
        forget(*slot);
        pendingKept_ += keptLine(slot->entry.seq, -1, "", {}, "");
        if (change.stamp.exists) {
            keep(*slot, change.onDisk, false, "b");
        }
        // The amendments are appended at once instead of waiting for a later flush.
        appendAmendments();
    }

    // Returns true only when the file was moved into a kept place; a copy or a loss returns false.
    bool takeDeleted(const OutputChange& change) override {
        const std::lock_guard lock(mutex_);
        Slot* slot = slotOf(change);
        if (slot == nullptr) {
            return false;
        }
        JournalEntry& entry = slot->entry;
        // The place planned in record is tried first. Its c line already names it, so success
        // needs no k line.
        if (!entry.kept.empty() && moveInto(change.onDisk, entry.kept) == 0) {
            keptBytes_ += static_cast<std::uint64_t>(entry.keptStamp.size);
            movedInto_.insert(folderOf(entry.kept));
            return true;
        }
        // Kept elsewhere, or not at all: the journal says so at once.
        entry.kept.clear();
        // place is reset so the new place is numbered afresh. For a deletion, setKept always
        // writes a k line that replaces the planned location.
        slot->place = -1;
        const Kept kept = keep(*slot, change.onDisk, true, "");
        appendAmendments();
        // This amendment is synced immediately rather than at the next flush.
        syncJournal();
        if (kept == Kept::Moved) {
            movedInto_.insert(folderOf(entry.kept));
        }
        return kept == Kept::Moved;
    }

    // done_ counts applied changes; doneFiles_ counts each path once and gives the final files
    // count.
    void afterChange(const OutputChange& change) override {
        const std::lock_guard lock(mutex_);
        if (Slot* slot = slotOf(change)) {
            slot->done = true;
            ++done_;
            doneFiles_.insert(slot->entry.path);
        }
    }

    // Runs once: finished_ or the reset journal makes later calls, such as the destructor's,
    // return early. A batch with no applied change is dropped from the store, and its id is
    // cleared so batchId reports none.
    void finish() {
        joinFreeing();
        const std::lock_guard lock(mutex_);
        if (!journal_ || finished_) {
            return;
        }
        finished_ = true;
        if (done_ == 0) {
            journal_.reset();
            store_.drop(id_);
            id_.clear();
            return;
        }
        std::string lines;
        // Each change that was not applied gets an s line and loses its kept content. A deletion's
        // moved file is left alone by forget.
        for (Slot& slot : slots_) {
            if (!slot.done) {
                lines += skippedLine(slot.entry.seq);
                forget(slot);
            }
        }
        try {
            journal_->append(lines);
            journal_->setCounts(doneFiles_.size(), keptBytes_);
        } catch (const Error&) {
            // The entries not applied stay as recorded: an undo sees by
            // their stamps that the batch never reached them.
        }
        // Folders that received moved files are flushed before the final sync. Retention then runs
        // with this batch's id.
        for (const fs::path& folder : movedInto_) {
            flushFolder(folder);
        }
        syncJournal();
        journal_.reset();
        store_.keepWithinLimits(id_, false);
    }

    std::string id() const { return id_; }
    std::vector<std::string> lost() const {
        const std::lock_guard lock(mutex_);
        return lost_;
    }
    std::string unrecordable() const {
        const std::lock_guard lock(mutex_);
        return unrecordable_;
    }

  private:
    // place is -1 when nothing is kept. done is set by afterChange.
    struct Slot {
        JournalEntry entry;
        long place = -1;  // of entry.kept's folder, in the journal's list
        bool done = false;
    };

    // The journal, at the batch's first flush: room made first, so that the
    // oldest batches go before this one keeps anything.
    bool begin() {
        // A failure is remembered and never retried, so later flushes of the run record nothing.
        if (!unrecordable_.empty()) {
            return false;
        }
        try {
            store_.prepare();
            // The batches dropped are gone from the list before this one
            // keeps anything; their old files are freed meanwhile, as the
            // run goes on (for thousands of files that takes seconds).
            std::vector<std::string> dropped;
            store_.keepWithinLimits("", true, &dropped);
            if (!dropped.empty()) {
                // The thread captures this, so the recorder must outlive it; finish and the
                // destructor join it before anything else.
                freeing_ = std::thread([this, ids = std::move(dropped)] {
                    try {
                        store_.freeSetAside(ids);
                    } catch (...) {
                        // The next retention frees what is left.
                    }
                });
            }
            auto [header, file] = store_.begin(operation_);
            id_ = header.id;
            journal_.emplace(std::move(file));
            places_.emplace(store_, id_);
            struct stat info {};
            // beforeFlush compares the flushed file systems against this device; if stat fails, it
            // stays 0.
            if (::stat(store_.folder().c_str(), &info) == 0) {
                storeDevice_ = info.st_dev;
            }
            // The journal's name must survive a power cut as its lines do.
            flushFolder(store_.folder());
            return true;
        } catch (const Error& error) {
            // The reason is kept for unrecordable() and notice().
            unrecordable_ = error.what();
            return false;
        }
    }

    // Only changes of the current flush are found, because each beforeFlush rebuilds commit_.
    Slot* slotOf(const OutputChange& change) {
        const auto it = commit_.find(change.position);
        return it == commit_.end() ? nullptr : &slots_[it->second];
    }

    // The entry of one planned change, and what it replaces kept.
    void record(const OutputChange& change, Slot& slot, std::set<dev_t>& flushed) {
        // Rewrites and new files take left from the staged content and link the file now at the
        // name. Renames record the new name. A deletion only plans its kept path, place/seq, to
        // which takeDeleted later moves the file.
        JournalEntry& entry = slot.entry;
        struct stat info {};
        switch (change.kind) {
            case ChangeKind::Rewrite:
            case ChangeKind::NewFile:
                if (::lstat(change.content.c_str(), &info) == 0) {
                    entry.left = stampOfStat(info);
                    // A content file that is already flushed adds its file system to flushed.
                    if (change.contentFlushed) {
                        flushed.insert(info.st_dev);
                    }
                }
                if (change.kind == ChangeKind::Rewrite && pathToUtf8(change.onDisk) != entry.path) {
                    entry.other = pathToUtf8(change.onDisk);
                }
                if (::lstat(change.onDisk.c_str(), &info) == 0) {
                    keep(slot, change.onDisk, false, "");
                }
                break;
            case ChangeKind::Rename:
                entry.other = change.to;
                entry.left = stampName(change.path);
                break;
            case ChangeKind::Deletion: {
                entry.keptStamp = stampName(change.path);
                std::string why;
                if (const auto place = places_->forFolder(folderOf(change.onDisk), why)) {
                    entry.kept = *place / std::to_string(entry.seq);
                    // The place is numbered now so its p line goes before this entry's c line.
                    slot.place = placeOf(*place);
                }
                break;
            }
        }
    }

    // The place's number in the journal, listed on first use.
    long placeOf(const fs::path& folder) {
        // Folders are numbered 0, 1, 2, ... in order of first use, and only the first use queues a
        // p line. For example, a second deletion in the same folder reuses 0 and queues nothing.
        const auto [it, fresh] = placeNumbers_.try_emplace(folder, placeNumbers_.size());
        if (fresh) {
            pendingPlaces_ += placeLine(it->second, folder);
        }
        return static_cast<long>(it->second);
    }

    enum class Kept { Linked, Moved, Copied, Lost };

    // Keeps the file for the entry without a copy where it can (a link, or
    // for a deletion a move), else as a copy in the store.
    Kept keep(Slot& slot, const fs::path& file, bool move, const std::string& suffix) {
        // Tries the place for the file's folder, then the place beside it, skipping a place that
        // is missing or already tried. If both fail, it copies into the store; if that fails too,
        // the content is lost and a k line says why. A file already gone returns Lost with no
        // message.
        JournalEntry& entry = slot.entry;
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            return Kept::Lost;
        }
        entry.keptStamp = stampOfStat(info);
        const std::string name = std::to_string(entry.seq) + suffix;
        const fs::path folder = folderOf(file);
        std::string why;
        std::vector<fs::path> tried;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string whyNot;
            const auto place = attempt == 0 ? places_->forFolder(folder, whyNot)
                                            : places_->besideFolder(folder, whyNot);
            if (!place || std::find(tried.begin(), tried.end(), *place) != tried.end()) {
                // Only the first non-empty reason is kept.
                why = why.empty() ? whyNot : why;
                continue;
            }
            tried.push_back(*place);
            const int error = move ? moveInto(file, *place / name) : linkInto(file, *place / name);
            if (error == 0) {
                setKept(slot, *place, name);
                if (!move) {
                    linkedInto_.insert(*place);
                }
                return move ? Kept::Moved : Kept::Linked;
            }
            why = systemErrorText(error);
            // A place not yet in the journal was made for this attempt. rmdir removes it and its
            // parent only if they are empty.
            if (placeNumbers_.count(*place) == 0) {
                // Made for nothing: no empty folder of ours stays in the user's.
                ::rmdir(place->c_str());
                ::rmdir(place->parent_path().c_str());
            }
        }
        try {
            const fs::path copies = places_->copies();
            const int error = copyFileExactly(file, copies / name);
            if (error == 0) {
                setKept(slot, copies, name);
                // copied_ makes beforeFlush flush the store folder.
                copied_ = true;
                return Kept::Copied;
            }
            why = systemErrorText(error);
        } catch (const Error& error) {
            why = error.what();
        }
        entry.lost = why;
        lost_.push_back(lostLine(entry.path, why));
        pendingKept_ += keptLine(entry.seq, -1, "", entry.keptStamp, why);
        return Kept::Lost;
    }

    void setKept(Slot& slot, const fs::path& place, const std::string& name) {
        slot.entry.kept = place / name;
        slot.place = placeOf(place);
        keptBytes_ += static_cast<std::uint64_t>(slot.entry.keptStamp.size);
        // A k line is written only when the c line cannot carry this place and name: a suffixed
        // name, or a deletion whose place is settled after its c line. Seq 5 linked as "5" during
        // record needs none.
        if (name != std::to_string(slot.entry.seq) || slot.entry.kind == ChangeKind::Deletion) {
            pendingKept_ += keptLine(slot.entry.seq, slot.place, name, slot.entry.keptStamp, "");
        }
    }

    // Lets go of what was kept for an entry that did not happen as planned.
    void forget(Slot& slot) {
        JournalEntry& entry = slot.entry;
        // A deletion's kept file is the deleted file itself, so it is never unlinked here.
        if (entry.kept.empty() || entry.kind == ChangeKind::Deletion) {
            return;
        }
        if (::unlink(entry.kept.c_str()) == 0) {
            // Subtracting at most keptBytes_ keeps the unsigned total from wrapping below zero.
            keptBytes_ -= std::min<std::uint64_t>(keptBytes_,
                                                  static_cast<std::uint64_t>(entry.keptStamp.size));
        }
        entry.kept.clear();
        entry.keptStamp = {};
        slot.place = -1;
    }

    void appendAmendments() {
        try {
            journal_->append(pendingPlaces_ + pendingKept_);
        } catch (const Error&) {
            // The entry keeps its first record.
        }
        // The queues are cleared even after a failed append, so no line is written twice.
        pendingPlaces_.clear();
        pendingKept_.clear();
    }

    void syncJournal() {
        if (journal_) {
            // sync's error number is ignored; the counter rises on every call made while a journal
            // is open.
            journal_->sync();
            ++journalSyncs;
        }
    }

    mutable std::mutex mutex_;
    const UndoStore& store_;
    std::string operation_;
    std::string id_;
    std::string unrecordable_;
    std::optional<JournalFile> journal_;
    std::optional<KeptPlaces> places_;
    dev_t storeDevice_ = 0;
    std::vector<Slot> slots_;
    std::map<std::size_t, std::size_t> commit_;  // the flush under way: position → seq
    // Journal place numbers by folder, kept across all flushes.
    std::map<fs::path, std::size_t> placeNumbers_;
    std::set<fs::path> linkedInto_;  // this flush's kept folders with new links
    std::set<fs::path> movedInto_;   // kept folders deleted files were moved into
    // Lines waiting until they can go into the journal in order: p lines, then k amendments.
    std::string pendingPlaces_;
    std::string pendingKept_;
    std::vector<std::string> lost_;
    std::uint64_t keptBytes_ = 0;
    std::size_t done_ = 0;
    std::set<std::string>
        doneFiles_;  // a file changed twice (a piece replaced, listed twice) counts once
    bool copied_ = false;
    bool finished_ = false;
    std::thread freeing_;  // of the batches this one's start dropped

    void joinFreeing() {
        if (freeing_.joinable()) {
            freeing_.join();
        }
    }
};

// observed_ is given the recorder, so recorder_ is made first.
UndoRecording::UndoRecording(const UndoStore& store, std::string operation)
    : recorder_(std::make_unique<Recorder>(store, std::move(operation))),
      observed_(std::make_unique<ObservedRun>(*recorder_)) {}

UndoRecording::~UndoRecording() {
    // observed_ is reset before the recorder finishes, so no observed run still holds it while
    // finish runs.
    observed_.reset();
    recorder_->finish();
}

void UndoRecording::finish() {
    observed_.reset();
    recorder_->finish();
}

// There is no id before a journal began, or after finish dropped a batch with no applied change.
std::optional<std::string> UndoRecording::batchId() const {
    std::string id = recorder_->id();
    return id.empty() ? std::nullopt : std::optional<std::string>(std::move(id));
}

std::vector<std::string> UndoRecording::notUndoable() const {
    return recorder_->lost();
}

std::string UndoRecording::unrecordable() const {
    return recorder_->unrecordable();
}

std::optional<Notice> UndoRecording::notice(std::string_view title) const {
    // An unrecordable batch gives only this warning. Otherwise the not-undoable files are listed,
    // and there is no notice when there are none.
    if (const std::string why = unrecordable(); !why.empty()) {
        return Notice{NoticeKind::Warning, std::string(title),
                      "无法记录撤销信息，此次操作将不能撤销：" + why};
    }
    const std::vector<std::string> lost = notUndoable();
    if (lost.empty()) {
        return std::nullopt;
    }
    return listNotice(NoticeKind::Warning, title, "有{}个文件将不能撤销：", lost);
}

}  // namespace quillmark
