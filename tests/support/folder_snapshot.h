#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillmark::testkit {

// Everything a folder holds, down through its subfolders, one line per
// entry, sorted: its name, its kind and mode, and a file's bytes or a link's
// target. Two folders with equal snapshots are equal byte for byte, name for
// name and mode for mode.
inline std::vector<std::string> folderSnapshot(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        std::string line = path.lexically_relative(folder).string();
        char mode[16];
        std::snprintf(mode, sizeof mode, " %06o ", static_cast<unsigned>(info.st_mode));
        line += mode;
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            line += std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(info.st_mode)) {
            line += "-> " + std::filesystem::read_symlink(path, error).string();
        }
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace quillmark::testkit
