#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace quillmark {

// Renames from to to, refusing when to already exists: unlike POSIX rename()
// it never replaces (and so never destroys) another file. A name onto itself
// is a rename like any other, which the system grants. Both are UTF-8
// paths. Returns an empty error code on success.
// A path holding a NUL character is refused: the system would cut it there.
std::error_code renameNoReplace(const std::string& from, const std::string& to);

// Why the entry at path is no file to rename: a folder, another kind of
// entry, or a link to nothing. Nothing for a regular file (also behind a
// link, which is then renamed itself) and for a missing path, which the
// rename reports as the file system answers.
std::optional<std::string> notAFileToRename(const std::string& path);

namespace detail {
// The fallbacks for file systems without RENAME_NOREPLACE (exposed for tests):
// a hard link cannot replace a file, so link, then drop the old name...
std::error_code linkThenUnlink(const std::string& from, const std::string& to);
// ...and where hard links are missing too (FAT), claim the target name with
// an exclusive create, which fails if anything stands there, then move the
// file over that empty placeholder of our own.
std::error_code claimThenRename(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace quillmark
