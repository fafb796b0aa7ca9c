#pragma once

#include <string>
#include <system_error>

namespace quillmark {

// Renames from to to, refusing when to already exists: unlike POSIX rename()
// it never replaces (and so never destroys) another file. Both are UTF-8
// paths. Returns an empty error code on success.
std::error_code renameNoReplace(const std::string& from, const std::string& to);

}  // namespace quillmark
