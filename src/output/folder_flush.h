#pragma once

#include <filesystem>

namespace quillmark {

// The folder a path's entry is in ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& path);

// Puts a folder's entries (names renamed, created or removed in it) on disk;
// returns errno, or 0.
int flushFolder(const std::filesystem::path& folder);

// Flushes the whole file system the folder is on (syncfs); returns errno,
// or 0.
int flushFileSystemOf(const std::filesystem::path& folder);

}  // namespace quillmark
