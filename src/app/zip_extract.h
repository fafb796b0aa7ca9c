#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace quillmark {

class ZipError : public Error {
  public:
    using Error::Error;
};

// Where a member named `name` (UTF-8) lands inside the target folder, as
// "/"-joined parts; empty when nothing is left. Both "\" and "/" separate, a
// leading drive ("C:") and empty, "." and ".." parts are dropped, so no
// member can reach outside the folder.
std::string sanitizeMemberPath(std::string_view name);

// The member name as UTF-8: names the archive flags as UTF-8 (and plain ASCII
// names) are taken as they are, every other name is read as CP936.
std::string memberNameToUtf8(std::string_view raw, bool flaggedUtf8);

struct ZipExtractResult {
    std::vector<std::string> written;   // sanitised paths of the files written, in archive order
    std::vector<std::string> failures;  // one message per member that could not be written
};

// Extracts every member of the archive, in the archive's order, into folder
// (created as needed); a member that cannot be written is reported in
// failures and the rest go on. Throws ZipError when the archive cannot be read.
ZipExtractResult extractZip(const std::string& archive, const std::string& folder);

}  // namespace quillmark
