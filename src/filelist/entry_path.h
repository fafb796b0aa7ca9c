#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// How the file list spells paths: the separator, and whether "C:"-style drives
// exist. The list holds entries with the platform's own separator.
struct PathStyle {
    char separator;
    bool hasDrives;
};

inline constexpr PathStyle kWindowsStyle{'\\', true};
inline constexpr PathStyle kPosixStyle{'/', false};
#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = kWindowsStyle;
#else
inline constexpr PathStyle kNativeStyle = kPosixStyle;
#endif

// A list entry cut at its last separator.
struct EntryParts {
    std::string folder;  // everything before the last separator
    std::string name;    // everything after it
};
EntryParts splitEntry(std::string_view entry, PathStyle style = kNativeStyle);

// A full name cut at its last "."; without a "." the extension is empty.
struct NameParts {
    std::u32string base;
    std::u32string extension;
};
NameParts splitName(std::u32string_view name);

// The stem/extension rule of merge and split: the extension runs from the
// last "." and keeps the dot; a name whose only dots lead it (".bashrc") has
// none.
NameParts splitStem(std::u32string_view name);

// The folder as the rename table shows it: a bare drive ("C:") gets a
// separator, so that joining it with a name stays in the drive's root.
std::string folderAsShown(std::string_view folder, PathStyle style = kNativeStyle);

// folder + separator + name; no separator is added when the folder already
// ends with one.
std::string joinEntry(std::string_view folder, std::string_view name,
                      PathStyle style = kNativeStyle);

// The path with "/" turned into the style's separator (a no-op on POSIX,
// where "\" is an ordinary character of a name).
std::string toListSeparators(std::string path, PathStyle style = kNativeStyle);

// A list entry's bytes as readable text: a name that is not UTF-8 is read as
// the system code page (GBK); bytes that do not fit that either are written
// as "\xNN".
std::u32string readableEntry(std::string_view entry);

}  // namespace quillmark
