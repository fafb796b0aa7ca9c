#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "rename/rename_rules.h"

namespace quillmark {

// The paths a preview row stands for.
std::string renameSourcePath(const RenameRow& row);
std::string renameTargetPath(const RenameRow& row);

struct RenameOutcome {
    bool renamed = false;
    std::string newPath;  // when renamed
    std::string reason;   // what the file system said, when not
};

struct RenameReport {
    std::vector<RenameOutcome> outcomes;  // one per row done, in row order
    Notice summary;                       // over the rows done; a cancel's own message
    bool cancelled = false;               // the rows after the outcomes were not tried
    std::vector<std::string> unflushed;   // folders renamed in that could not be flushed
};

// Renames each row's file in row order, never replacing an existing file.
// A row whose new name is no plain name in the row's folder (empty, "." or
// "..", holding a separator or a NUL, as full-width "／" becomes after the
// half-width rule), or whose old path is no file (notAFileToRename), fails
// without being tried. A failed row does not stop
// the others. No rows: the summary is the "no files" message and nothing
// is tried. The rows run one after another whatever settings.jobs says:
// a row's success depends on the rows before it. The folders renamed in are
// flushed at the end, so the new names survive a power cut.
RenameReport renameFiles(const std::vector<RenameRow>& rows, const RunSettings& settings = {});

// Why the run would refuse each row, as renameFiles would find it with the
// disk as it is now: a new name that is no plain name, a missing source, a
// name taken by a file or by an earlier row's new name. Nothing for a row
// the run would rename. Changes nothing.
std::vector<std::optional<std::string>> renameRefusals(const std::vector<RenameRow>& rows);

// The list entries to replace after the renames, as (position, new path):
// the entry at a renamed row's position, while it still names the file the
// row renamed (a list changed since the preview holds other files there).
std::vector<std::pair<std::size_t, std::string>> listUpdatesAfterRename(
    const std::vector<std::string>& list, const std::vector<RenameRow>& rows,
    const RenameReport& report);

// The warning for folders renamed in that could not be flushed: the new
// names may not survive a power cut.
Notice unflushedNotice(const RenameReport& report);

// The mark a row gets for its outcome.
std::string renameMark(const RenameOutcome& outcome);

}  // namespace quillmark
