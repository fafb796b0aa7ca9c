#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/notice.h"
#include "rename/rename_rules.h"

namespace quillmark {

// The paths a preview row stands for.
std::string renameSourcePath(const RenameRow& row);
std::string renameTargetPath(const RenameRow& row);

// Why the entry at path is no file to rename: a folder, another kind of
// entry, or a link to nothing. Nothing for a regular file (also behind a
// link, which is then renamed itself) and for a missing path, which the
// rename reports as the file system answers.
std::optional<std::string> notAFileToRename(const std::string& path);

struct RenameOutcome {
    bool renamed = false;
    std::string newPath;  // when renamed
    std::string reason;   // what the file system said, when not
};

struct RenameReport {
    std::vector<RenameOutcome> outcomes;  // one per row, in row order
    Notice summary;
};

// Renames each row's file in row order, never replacing an existing file.
// A row whose new name is no plain name in the row's folder (empty, "." or
// "..", holding a separator or a NUL, as full-width "／" becomes after the
// half-width rule), or whose old path is no file (notAFileToRename), fails
// without being tried. A failed row does not stop
// the others. No rows: the summary is the "no files" message and nothing
// is tried.
RenameReport renameFiles(const std::vector<RenameRow>& rows);

// The list entries to replace after the renames, as (position, new path):
// the entry at a renamed row's position, while it still names the file the
// row renamed (a list changed since the preview holds other files there).
std::vector<std::pair<std::size_t, std::string>> listUpdatesAfterRename(
    const std::vector<std::string>& list, const std::vector<RenameRow>& rows,
    const RenameReport& report);

// The mark a row gets for its outcome.
std::string renameMark(const RenameOutcome& outcome);

}  // namespace quillmark
