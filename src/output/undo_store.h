#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/undo_journal.h"

namespace quillmark {

struct UndoLimits {
    std::size_t batches = 20;
    std::uint64_t bytes = std::uint64_t{2} << 30;  // of kept contents, by size
};

// The undo index: one journal per batch in a private folder of the user's
// state folder, and the batches' kept contents.
class UndoStore {
  public:
    explicit UndoStore(std::filesystem::path folder, UndoLimits limits = {});
    // $XDG_STATE_HOME/quillmark/undo, by default ~/.local/state/quillmark/undo;
    // empty when neither variable says where.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return folder_; }
    const UndoLimits& limits() const { return limits_; }
    std::filesystem::path journalOf(const std::string& id) const;
    // Where a batch keeps what it keeps on the store's own file system, and
    // its copies of what it could not link from elsewhere.
    std::filesystem::path keptFolderOf(const std::string& id) const;

    // Makes the folder (0700, with its parents). Throws Error naming why.
    void prepare() const;
    // A new batch's journal, named by the time it begins. Throws Error.
    std::pair<JournalHeader, JournalFile> begin(const std::string& operation) const;

    // The batches kept, oldest first; a journal that cannot be read is left
    // out.
    std::vector<JournalHeader> batches() const;
    // The most recent batch that was not undone.
    std::optional<JournalHeader> lastUndoable() const;

    // Drops a batch: its journal first (so no undo finds it half gone), then
    // its kept contents and the folders of ours that held them.
    void drop(const std::string& id) const;
    // The two halves of drop: the journal set aside (no undo or list finds
    // the batch from then on; false when it could not be), and what the
    // batch kept freed. A batch set aside and not freed (a crash, another
    // holding the store) is freed by the next retention.
    bool setAside(const std::string& id) const;
    void freeKept(const std::string& id) const;
    // Frees batches set aside, while no other holds the store.
    void freeSetAside(const std::vector<std::string>& ids) const;
    // Drops the oldest batches beyond the limits, never current. roomForOne:
    // a batch is about to begin and counts as one. Skipped while another
    // holds the store (an undo under way).
    // setAsideOnly: the batches dropped are only set aside and listed there,
    // for the caller to free while it goes on.
    void keepWithinLimits(const std::string& current, bool roomForOne,
                          std::vector<std::string>* setAsideOnly = nullptr) const;

  private:
    void removeKeptOf(const std::string& id,
                      const std::vector<std::filesystem::path>& places) const;

    std::filesystem::path folder_;
    UndoLimits limits_;
};

// Held while a batch of the store is undone: no other program's retention
// drops a batch meanwhile, and two undos do not run over one batch.
class UndoStoreLock {
  public:
    // wait false: gives up at once when another holds it (held() false).
    UndoStoreLock(const UndoStore& store, bool wait);
    ~UndoStoreLock();
    UndoStoreLock(const UndoStoreLock&) = delete;
    UndoStoreLock& operator=(const UndoStoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Where one batch keeps old contents: on each file system a folder of its
// own there, so that a hard link or a rename keeps a file without a copy.
// On the store's file system, the store's kept folder; elsewhere, a hidden
// folder at the file system's top (as the desktop trash does), or, where
// that cannot be, beside the file.
class KeptPlaces {
  public:
    KeptPlaces(const UndoStore& store, std::string id);

    // The folder for files of folder, made on first use; nothing, with why,
    // when none can be made.
    std::optional<std::filesystem::path> forFolder(const std::filesystem::path& folder,
                                                   std::string& why);
    // The hidden folder beside the files of folder, for a file system whose
    // top refuses links (a bind mount).
    std::optional<std::filesystem::path> besideFolder(const std::filesystem::path& folder,
                                                      std::string& why);
    // The store's kept folder of the batch, for copies. Throws Error.
    std::filesystem::path copies();

  private:
    std::optional<std::filesystem::path> made(const std::filesystem::path& ours, std::string& why);

    const UndoStore& store_;
    std::string id_;
    dev_t storeDevice_ = 0;
    std::map<dev_t, std::optional<std::filesystem::path>> byDevice_;
    std::map<std::filesystem::path, std::optional<std::filesystem::path>> beside_;
};

// A copy of a file (a symbolic link as a link) with its owner where it may
// and its mode, made exclusively at to and flushed: it is on no file system
// a batch flushes. The system's error number, or 0; nothing is left at to
// on failure.
int copyFileExactly(const std::filesystem::path& from, const std::filesystem::path& to);

// The name of the hidden folders of ours outside the store.
std::string keptFolderName();

// Test seam: links and renames into a batch's kept folders fail, as on a file
// system without hard links, until set back.
void setKeptLinkFailureForTesting(bool fail);
bool keptLinkFails();

}  // namespace quillmark
