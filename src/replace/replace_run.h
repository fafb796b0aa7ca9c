#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "replace/replace_engine.h"

namespace quillmark {

// One preview row: a match, its offset in code points of its file's whole
// text, and its replacement as written (expanded where the match stands).
struct ReplacePreviewRow {
    std::string path;
    std::size_t offset = 0;
    std::u32string found;
    std::u32string replacement;

    friend bool operator==(const ReplacePreviewRow&, const ReplacePreviewRow&) = default;
};

enum class ReplaceFileStatus {
    Read,        // mode 0: read and searched, nothing written
    Written,     // rewritten
    Unchanged,   // nothing found, or the conversion left the text as it was: not written
    NotRegular,  // no longer a regular file when its turn to be written came: untouched
    Kept,        // neither its detected label nor GBK holds its new text: untouched
    Failed,      // could not be read, the engine gave up on it, or the write failed: untouched
};

struct ReplaceFileOutcome {
    std::string path;
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::size_t matches = 0;  // found in this file (modes 0 to 2 only)
    std::string label;        // written in, for Written ("" for the system code page)
    std::string problem;      // for Failed: the message naming the file

    friend bool operator==(const ReplaceFileOutcome&, const ReplaceFileOutcome&) = default;
};

struct ReplaceResult {
    // An input check failed (empty list, empty find text, a pattern or
    // template the engine rejects): nothing was read or written.
    bool refused = false;
    // Modes 0 and 1 with matches: switch the pane to replace mode, open it,
    // caption kReplaceTitle, and append rows in this order.
    bool showRows = false;
    std::vector<ReplacePreviewRow> rows;
    std::size_t found = 0;                  // matches in the files read (modes 0 to 2)
    std::size_t replaced = 0;               // of them, in files actually rewritten
    std::vector<ReplaceFileOutcome> files;  // one per file done, in list order
    bool cancelled = false;                 // the files after those in `files` were left untouched
    std::size_t notKept = 0;                // rewritten, but owner, mode or folder flush not kept
    // To show one after another: per-file "写入文件不正确" boxes in list
    // order, then the closing message, then the files kept or failed.
    std::vector<Notice> notices;
};

// Where a run's preview rows go as they come instead of into the result:
// each file's rows, in list order, as soon as the files before it are done
// too; called one call at a time, from any thread.
using ReplaceRowSink = std::function<void(std::vector<ReplacePreviewRow>& rows)>;

// The find-and-replace run of the start button over the listed files
// (position ≥ 7 or −1 in the plan drop-down). Reads and writes on the
// runner's threads; writes are durable, flushed a batch at a time, and a
// file listed twice is rewritten twice, in list order. With rowSink the rows
// are handed to it (whatever showRows will say: a run that finds nothing has
// none) and result.rows stays empty, so no run holds more of them than a
// few files give.
ReplaceResult runReplace(const std::vector<std::string>& files, const ReplaceSettings& settings,
                         const RunSettings& run = {}, const ReplaceRowSink& rowSink = {});

// Test seam: the size above which a file is found and replaced as it is
// read, piece by piece (none: the program's own).
void setStreamedReplaceAboveForTesting(std::optional<std::uintmax_t> bytes);

// A special conversion over every listed file.
ReplaceResult runSpecialReplace(const std::vector<std::string>& files, SpecialConversion conversion,
                                const RunSettings& run = {},
                                LineEndStyle lineEnds = LineEndStyle::CrLf);

// The start button: the empty-list check, then the special conversion that
// planPosition selects, else runReplace.
ReplaceResult startReplace(const std::vector<std::string>& files, int planPosition,
                           const ReplaceSettings& settings, const RunSettings& run = {});

}  // namespace quillmark
