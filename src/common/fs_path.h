#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark {

// Paths travel through the program as UTF-8 text (on POSIX: the name's own
// bytes). These convert at the file-system boundary without going through
// the ANSI code page on Windows.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace quillmark
