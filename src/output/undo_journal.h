#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "output/file_stamp.h"
#include "output/output_observer.h"

namespace quillmark {

// What a journal's first lines say of its batch. The counts and the undone
// mark are written in place as the batch goes on.
struct JournalHeader {
    std::string id;               // also the journal's name; ids sort as their batches began
    std::int64_t time = 0;        // seconds since the epoch, when the batch began
    std::string operation;        // "替换", "撤销", ...
    std::size_t files = 0;        // changes recorded (once the batch ended: those applied)
    std::uint64_t keptBytes = 0;  // size of the old contents kept
    bool undone = false;

    friend bool operator==(const JournalHeader&, const JournalHeader&) = default;
};

// One change of the batch, as recorded before it was applied.
struct JournalEntry {
    std::size_t seq = 0;  // in the order applied
    ChangeKind kind = ChangeKind::Rewrite;
    std::string path;   // the file as the operation named it
    std::string other;  // a rename's new name; a rewrite's file on disk when it is not path
    FileStamp left;     // what the change left at its name (a deletion: nothing)
    // Where the old content is kept (empty: nothing kept), and its stamp;
    // for a deletion, the file itself moved there.
    std::filesystem::path kept;
    FileStamp keptStamp;
    std::string lost;      // why the old content could not be kept
    bool skipped = false;  // not applied: the batch ended without it

    // The name the change left its result at.
    std::string resultPath() const;
};

struct Journal {
    JournalHeader header;
    std::vector<std::filesystem::path> places;  // the folders kept contents are in
    std::vector<JournalEntry> entries;          // by seq
};

// A journal is text, one record a line, fields split by tabs; a path keeps
// its bytes exactly (the few bytes that would break a line escaped as %XX).
std::string escapeJournalField(std::string_view bytes);
std::string unescapeJournalField(std::string_view text);

// The lines recorded for a batch, appended in the order they are made.
std::string placeLine(std::size_t place, const std::filesystem::path& folder);
// entry.kept's name is written, inside folder place; place -1: nothing kept.
std::string changeLine(const JournalEntry& entry, long place);
// A later word on an entry's kept content: kept elsewhere, or lost.
std::string keptLine(std::size_t seq, long place, const std::string& name, const FileStamp& stamp,
                     std::string_view lost);
std::string skippedLine(std::size_t seq);

// Reading: throws Error when the file is no journal of ours.
JournalHeader readJournalHeader(const std::filesystem::path& file);
Journal readJournal(const std::filesystem::path& file);

// A journal being written: created with its header, appended to, its
// header's counts and mark changed in place. Not thread-safe.
class JournalFile {
  public:
    // Throws Error (with the system's reason) when it cannot be made; a
    // journal of that name already there is refused.
    static JournalFile create(const std::filesystem::path& file, const JournalHeader& header);
    static JournalFile open(const std::filesystem::path& file);
    JournalFile(JournalFile&& other) noexcept;
    JournalFile& operator=(JournalFile&& other) noexcept;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile();

    // Each throws Error.
    void append(std::string_view lines);
    void setCounts(std::size_t files, std::uint64_t keptBytes);
    void setUndone(bool undone);
    // fdatasync; the system's error number, or 0.
    int sync();

  private:
    explicit JournalFile(int fd) : fd_(fd) {}
    void writeAt(std::string_view text, std::int64_t offset);

    int fd_ = -1;
};

}  // namespace quillmark
