#pragma once

#include <optional>
#include <string>
#include <vector>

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
    std::vector<RenameOutcome> outcomes;  // one per row, in row order
    Notice summary;
};

// Renames each row's file in row order, never replacing an existing file.
// A failed row does not stop the others. No rows: the summary is the
// "no files" message and nothing is tried.
RenameReport renameFiles(const std::vector<RenameRow>& rows);

// The mark a row gets for its outcome.
std::string renameMark(const RenameOutcome& outcome);

}  // namespace quillmark
