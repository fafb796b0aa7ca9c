#pragma once

#include <filesystem>

namespace quillmark {

// A path as the user gave it (an argument, a name read from a list), made
// absolute against `working`, with "." parts and doubled separators gone and
// each ".." taken back out of the folder before it, so that no entry reads
// "src/../out". A ".." after a symbolic link goes up from where the link
// leads, as the system resolves it: the result names the same file.
std::filesystem::path normalisedPath(const std::filesystem::path& given,
                                     const std::filesystem::path& working);

}  // namespace quillmark
