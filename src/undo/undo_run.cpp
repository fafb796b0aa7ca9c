/*
 * Plans and carries out the undo of one recorded batch of file changes. decideAll walks the
 * journal from its last entry back, and decide gives each entry a verdict. NamesAfterSteps tracks
 * what each name would hold after the steps already chosen. planUndo only reports these verdicts.
 * runUndo holds the store's lock, stages the steps into one OutputBatch through addAll and commits
 * it, and judge turns each batch result into counts and lines of the UndoResult. CopiesBeside
 * first copies kept files on another file system, or with another inode, beside their target. The
 * journal is marked undone only when the batch was not cancelled.
 */
#include "undo/undo_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "common/temporary_name.h"
#include "output/folder_flush.h"
#include "output/output_batch.h"
#include "output/stale_temporaries.h"
#include "output/temporary_files.h"
#include "output/undo_recording.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// NotReached also stays as the verdict when a name already holds what it held before the batch, so
// the entry needs no step; planUndo drops those.
enum class Verdict { TakeBack, LeftAlone, NotReached };

// What the undo does with one entry of the journal.
struct Decision {
    const JournalEntry* entry = nullptr;
    UndoAction action = UndoAction::Restore;
    Verdict verdict = Verdict::NotReached;
    std::string reason;
    bool withKept = false;  // the kept file comes back
    bool byCopy = false;    // it is a copy on another file system: its bytes are staged
};

std::string changedLine(const std::string& name) {
    return "“" + name + "”在此次操作之后已被改动，未恢复";
}

std::string takenLine(const std::string& name) {
    return "“" + name + "”处已有其他文件，未恢复";
}

std::string notUndoableLine(const JournalEntry& entry) {
    return "“" + entry.path + "”无法撤销：" +
           (entry.lost.empty() ? std::string("保留的旧内容已不在") : entry.lost);
}

// Two missing files never count as the same, so a match needs an existing file.
bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists && b.exists && a == b;
}

// Whether the kept file is there as it was kept; byCopy when it cannot be
// renamed into place: a copy (another inode), or on another file system
// than target's.
bool keptUsable(const JournalEntry& entry, const std::string& target, bool& byCopy) {
    // Only size and inode are compared: a file of the right size with another inode is still
    // usable, but it is staged as a copy; byCopy is set only when the function returns true.
    struct stat kept {};
    if (entry.kept.empty() || ::lstat(entry.kept.c_str(), &kept) != 0 ||
        kept.st_size != entry.keptStamp.size) {
        return false;
    }
    struct stat folder {};
    // A failed stat of the target's folder, like a different device, selects copying rather than
    // renaming.
    byCopy = kept.st_ino != entry.keptStamp.inode ||
             ::stat(folderOf(pathFromUtf8(target)).c_str(), &folder) != 0 ||
             folder.st_dev != kept.st_dev;
    return true;
}

// The names as the undo finds them step by step: each change taken back
// leaves its name as the change found it, for the steps after it.
class NamesAfterSteps {
  public:
    // A name no chosen step has touched yet is stamped from the disk itself.
    FileStamp at(const std::string& path) const {
        const auto it = stamps_.find(path);
        return it != stamps_.end() ? it->second : stampName(path);
    }
    void set(const std::string& path, const FileStamp& stamp) { stamps_[path] = stamp; }

  private:
    std::map<std::string, FileStamp> stamps_;
};

Decision decide(const JournalEntry& entry, const NamesAfterSteps& names) {
    Decision d{.entry = &entry};
    switch (entry.kind) {
        case ChangeKind::Rewrite: {
            d.action = UndoAction::Restore;
            const std::string target = entry.resultPath();
            const FileStamp now = names.at(target);
            // The target holds what the batch left, so the kept old content goes back if usable;
            // if it already holds the kept content, neither branch sets a verdict and the entry
            // stays NotReached.
            if (sameStamp(now, entry.left)) {
                d.withKept = keptUsable(entry, target, d.byCopy);
                d.verdict = d.withKept ? Verdict::TakeBack : Verdict::LeftAlone;
                d.reason = d.withKept ? "" : notUndoableLine(entry);
            } else if (!sameStamp(now, entry.keptStamp)) {
                d.verdict = Verdict::LeftAlone;
                d.reason = changedLine(entry.path);
            }
            break;
        }
        case ChangeKind::NewFile: {
            d.action = UndoAction::Remove;
            const FileStamp now = names.at(entry.path);
            // The new file replaced one when a kept stamp exists or a loss was recorded, and such
            // an entry is taken back only together with the file it replaced.
            const bool replacedOne = entry.keptStamp.exists || !entry.lost.empty();
            if (sameStamp(now, entry.left)) {
                d.withKept = replacedOne && keptUsable(entry, entry.path, d.byCopy);
                // Removing it without the file it replaced would leave less
                // than the batch found.
                d.verdict = !replacedOne || d.withKept ? Verdict::TakeBack : Verdict::LeftAlone;
                d.reason = d.verdict == Verdict::LeftAlone ? notUndoableLine(entry) : "";
            } else if (replacedOne ? !sameStamp(now, entry.keptStamp) : now.exists) {
                d.verdict = Verdict::LeftAlone;
                d.reason = changedLine(entry.path);
            }
            break;
        }
        case ChangeKind::Rename: {
            d.action = UndoAction::RenameBack;
            // entry.other is where the rename put the file and entry.path is where it was;
            // renaming back needs the old name free, and a file already sitting at the old name
            // gets no step.
            if (sameStamp(names.at(entry.other), entry.left)) {
                const bool taken = names.at(entry.path).exists;
                d.verdict = taken ? Verdict::LeftAlone : Verdict::TakeBack;
                d.reason = taken ? takenLine(entry.path) : "";
            } else if (!sameStamp(names.at(entry.path), entry.left)) {
                d.verdict = Verdict::LeftAlone;
                d.reason = changedLine(entry.other);
            }
            break;
        }
        case ChangeKind::Deletion: {
            d.action = UndoAction::BringBack;
            const FileStamp now = names.at(entry.path);
            // A usable kept file comes back only onto a free name. Without one, a recorded loss or
            // a still-missing name makes the deletion not undoable. An existing name with no loss
            // gets no step.
            if (keptUsable(entry, entry.path, d.byCopy)) {
                d.withKept = true;
                d.verdict = now.exists ? Verdict::LeftAlone : Verdict::TakeBack;
                d.reason = now.exists ? takenLine(entry.path) : "";
            } else if (!now.exists || !entry.lost.empty()) {
                d.verdict = Verdict::LeftAlone;
                d.reason = notUndoableLine(entry);
            }
            break;
        }
    }
    return d;
}

// What the names hold once the decision's step is taken.
void takeStep(const Decision& d, NamesAfterSteps& names) {
    const JournalEntry& entry = *d.entry;
    switch (d.action) {
        case UndoAction::Restore:
            names.set(entry.resultPath(), entry.keptStamp);
            break;
        case UndoAction::RenameBack:
            names.set(entry.other, {});
            names.set(entry.path, entry.left);
            break;
        case UndoAction::Remove:
            names.set(entry.path, d.withKept ? entry.keptStamp : FileStamp{});
            break;
        case UndoAction::BringBack:
            names.set(entry.path, entry.keptStamp);
            break;
    }
}

// An empty id, one containing a slash, or one whose journal file cannot be stat'ed is refused as
// not found; a journal already marked undone is refused too.
Journal journalToUndo(const UndoStore& store, const std::string& id) {
    const fs::path file = store.journalOf(id);
    struct stat info {};
    if (id.empty() || id.find('/') != std::string::npos || ::stat(file.c_str(), &info) != 0) {
        throw Error("找不到要撤销的操作“" + id + "”");
    }
    Journal journal = readJournal(file);
    if (journal.header.undone) {
        throw Error("此次操作已经撤销");
    }
    return journal;
}

// Entries are walked from last to first, so each is judged against the names as undoing every
// later entry leaves them; skipped entries get no decision, and only TakeBack verdicts update the
// names.
std::vector<Decision> decideAll(const Journal& journal) {
    std::vector<Decision> decisions;
    NamesAfterSteps names;
    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        if (!it->skipped) {
            decisions.push_back(decide(*it, names));
            if (decisions.back().verdict == Verdict::TakeBack) {
                takeStep(decisions.back(), names);
            }
        }
    }
    return decisions;
}

// Restore names the file by entry.resultPath() and the other actions by entry.path; a rename back
// also carries entry.other as the name the file has now.
UndoStep stepOf(const Decision& d) {
    const JournalEntry& entry = *d.entry;
    UndoStep step{.action = d.action,
                  .path = d.action == UndoAction::Restore ? entry.resultPath() : entry.path,
                  .takenBack = d.verdict == Verdict::TakeBack,
                  .reason = d.reason};
    if (d.action == UndoAction::RenameBack) {
        step.current = entry.other;
    }
    return step;
}

// Copies of kept copies beside the names they come back to, while the batch
// renames them into place; what the batch did not take is removed.
class CopiesBeside {
  public:
    CopiesBeside() = default;
    CopiesBeside(const CopiesBeside&) = delete;
    CopiesBeside& operator=(const CopiesBeside&) = delete;
    // unlink's result is ignored, so a copy that is no longer there does not stop the loop.
    ~CopiesBeside() {
        for (Copy& copy : copies_) {
            ::unlink(copy.path.c_str());
        }
    }

    // Throws Error.
    fs::path make(const fs::path& kept, const std::string& target) {
        // The shared counter, with the process id and the time modulo 1000000, keeps the names of
        // copies made in one run apart; each copy goes in the target's folder.
        static std::atomic<unsigned long> count{0};
        const fs::path path =
            folderOf(pathFromUtf8(target)) /
            temporaryFileName(::getpid(), ++count,
                              static_cast<unsigned long>(::time(nullptr) % 1000000));
        if (const int error = copyFileExactly(kept, path); error != 0) {
            throw Error(systemErrorText(error));
        }
        copies_.push_back({path, TemporaryRegistration(path.c_str())});
        return path;
    }

  private:
    struct Copy {
        fs::path path;
        TemporaryRegistration registration;
    };
    std::vector<Copy> copies_;
};

// The kept file put back at path: renamed there, or a copy of it.
std::size_t addKeptBack(OutputBatch& batch, CopiesBeside& copies, std::size_t id, const Decision& d,
                        const std::string& path, std::optional<FileStamp> replacing) {
    // With byCopy the kept file stays where it is and the staged copy is what the batch places; a
    // failed copy throws, and addAll records that as the decision's failure.
    const fs::path kept = d.byCopy ? copies.make(d.entry->kept, path) : d.entry->kept;
    return batch.addPlacement(id, pathToUtf8(kept), path, replacing);
}

// The positions in the batch of one decision's changes.
struct Added {
    // first and second index batch.results(); judge reads them only when failure is empty.
    const Decision* decision;
    std::optional<std::size_t> first;
    std::optional<std::size_t> second;  // a removed file's replaced one back
    std::string failure;                // staging a copy failed
};

// Sums the sizes of kept files still on disk, for the counts written once the journal is marked
// undone.
std::uint64_t keptBytesLeft(const Journal& journal) {
    std::uint64_t bytes = 0;
    for (const JournalEntry& entry : journal.entries) {
        struct stat info {};
        if (!entry.kept.empty() && ::lstat(entry.kept.c_str(), &info) == 0) {
            bytes += static_cast<std::uint64_t>(info.st_size);
        }
    }
    return bytes;
}

void markUndone(const UndoStore& store, const Journal& journal) {
    try {
        JournalFile file = JournalFile::open(store.journalOf(journal.header.id));
        file.setUndone(true);
        file.setCounts(journal.header.files, keptBytesLeft(journal));
        file.sync();
    } catch (const Error&) {
        // It stays offered; an undo of it again finds nothing left to do.
    }
}

// A staging failure is reported first, so the result positions are read only for decisions staged
// without error; a Done first result counts entry.path as restored, and only then is second looked
// at.
void judge(const Added& added, const OutputBatch& batch, UndoResult& result,
           std::set<std::string>& restored) {
    const Decision& d = *added.decision;
    const JournalEntry& entry = *d.entry;
    if (!added.failure.empty()) {
        result.leftAlone.push_back(fileProblem(entry.path, added.failure));
        return;
    }
    const OutputResult& first = batch.results()[*added.first];
    const std::string name = d.action == UndoAction::RenameBack ? entry.other : entry.path;
    switch (first.status) {
        case OutputStatus::Done:
            break;
        case OutputStatus::NotReached:
            // A step the batch never reached means the batch was cancelled; it counts toward the
            // files the notice reports as not restored.
            result.cancelled = true;
            ++result.notReached;
            return;
        case OutputStatus::Changed:
        case OutputStatus::Gone:
            result.leftAlone.push_back(changedLine(name));
            return;
        case OutputStatus::Failed:
            // A failure whose reason is the EEXIST text is reported as the name being taken by
            // another file.
            result.leftAlone.push_back(first.reason == systemErrorText(EEXIST)
                                           ? takenLine(entry.path)
                                           : fileProblem(name, "未能恢复：" + first.reason));
            return;
    }
    restored.insert(entry.path);
    if (d.action == UndoAction::RenameBack) {
        result.renamedBack.emplace_back(entry.other, entry.path);
    }
    if (added.second) {
        const OutputResult& second = batch.results()[*added.second];
        // A second result that was not reached marks the cancel but adds nothing to notReached, as
        // the file already counts as restored.
        if (second.status == OutputStatus::NotReached) {
            result.cancelled = true;
        } else if (second.status != OutputStatus::Done) {
            result.leftAlone.push_back(
                fileProblem(entry.path, "被替换的旧文件未能恢复：" + second.reason));
        }
    }
}

// Only TakeBack decisions are staged, each with its index in decisions as the batch id; a staging
// error is caught per decision, so the other decisions are still added.
std::vector<Added> addAll(const std::vector<Decision>& decisions, OutputBatch& batch,
                          CopiesBeside& copies) {
    std::vector<Added> added;
    std::set<fs::path> folders;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        const Decision& d = decisions[i];
        if (d.verdict != Verdict::TakeBack) {
            continue;
        }
        const JournalEntry& entry = *d.entry;
        Added one{.decision = &d};
        try {
            switch (d.action) {
                case UndoAction::Restore:
                    one.first = addKeptBack(batch, copies, i, d, entry.resultPath(), entry.left);
                    break;
                case UndoAction::RenameBack:
                    one.first = batch.addRename(i, entry.other, entry.path, entry.left);
                    break;
                case UndoAction::Remove:
                    one.first = batch.addDeletion(i, entry.path, {entry.left});
                    if (d.withKept) {
                        one.second = addKeptBack(batch, copies, i, d, entry.path, std::nullopt);
                    }
                    break;
                case UndoAction::BringBack:
                    one.first = addKeptBack(batch, copies, i, d, entry.path, std::nullopt);
                    break;
            }
        } catch (const std::exception& error) {
            one.failure = error.what();
        }
        // The folder of every staged decision is collected, including one whose staging failed,
        // and each folder is swept once after all are added.
        folders.insert(folderOf(pathFromUtf8(entry.resultPath())));
        added.push_back(std::move(one));
    }
    // What a run killed in the middle left beside the files goes too.
    for (const fs::path& folder : folders) {
        sweepStaleTemporariesOnce(folder);
    }
    return added;
}

// A cancelled undo reports both the restored and the not-reached counts, otherwise only the
// restored count; the left-alone lines follow as one warning.
void addNotices(UndoResult& result) {
    if (result.cancelled) {
        result.notices.push_back(
            {NoticeKind::Information, std::string(kUndoTitle),
             formatMessage("撤销已取消：已恢复{}个文件，其余{}个文件未恢复。",
                           {std::to_string(result.restored), std::to_string(result.notReached)})});
    } else {
        result.notices.push_back(
            {NoticeKind::Information, std::string(kUndoTitle),
             formatMessage("已恢复{}个文件。", {std::to_string(result.restored)})});
    }
    if (!result.leftAlone.empty()) {
        result.notices.push_back(
            listNotice(NoticeKind::Warning, kUndoTitle, "有{}个文件未恢复：", result.leftAlone));
    }
}

// The time is taken as seconds and shown in the local time zone through the given strftime format.
std::string localTime(std::int64_t time, const char* format) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

// Decides exactly as runUndo does but changes nothing and takes no lock; entries with nothing to
// do are left out of the steps.
UndoPlan planUndo(const UndoStore& store, const std::string& id) {
    const Journal journal = journalToUndo(store, id);
    UndoPlan plan{.batch = journal.header};
    for (const Decision& d : decideAll(journal)) {
        if (d.verdict != Verdict::NotReached) {
            plan.steps.push_back(stepOf(d));
        }
    }
    return plan;
}

// Lines for left-alone decisions come first, then the ones judge adds after the commit; the
// journal is marked undone only when nothing was cancelled, and the recording's notice is added
// last.
UndoResult runUndo(const UndoStore& store, const std::string& id, const RunSettings& run) {
    UndoResult result;
    // The undo is a batch of its own, recorded before the store is held so
    // that its end may keep the store within its limits.
    UndoRecording recording(store, std::string(kUndoOperation));
    {
        // The lock covers reading, deciding, committing and marking the journal, and it is
        // released before the recording finishes.
        const UndoStoreLock lock(store, true);
        const Journal journal = journalToUndo(store, id);
        result.batch = journal.header;
        const std::vector<Decision> decisions = decideAll(journal);
        CopiesBeside copies;
        OutputBatch batch;
        const std::vector<Added> added = addAll(decisions, batch, copies);
        for (const Decision& d : decisions) {
            if (d.verdict == Verdict::LeftAlone) {
                result.leftAlone.push_back(d.reason);
            }
        }
        batch.commit(run);
        std::set<std::string> restored;  // a file put back and one it replaced count once
        for (const Added& one : added) {
            judge(one, batch, result, restored);
        }
        result.restored = restored.size();
        if (!result.cancelled) {
            markUndone(store, journal);
        }
    }
    recording.finish();
    addNotices(result);
    if (auto notice = recording.notice(kUndoTitle)) {
        result.notices.push_back(std::move(*notice));
    }
    return result;
}

std::string undoTimeText(std::int64_t time) {
    return localTime(time, "%Y-%m-%d %H:%M:%S");
}

std::string undoIsoTime(std::int64_t time) {
    std::string text = localTime(time, "%Y-%m-%dT%H:%M:%S%z");
    // +0800 → +08:00
    if (text.size() >= 5) {
        text.insert(text.size() - 2, ":");
    }
    return text;
}

std::string undoToolTip(const JournalHeader& batch) {
    return formatMessage("撤销：{} {}个文件（{}）",
                         {batch.operation, std::to_string(batch.files), undoTimeText(batch.time)});
}

std::string undoQuestion(const JournalHeader& batch) {
    return formatMessage("将撤销{}的{}（{}个文件），是否继续？",
                         {undoTimeText(batch.time), batch.operation, std::to_string(batch.files)});
}

}  // namespace quillmark
