#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "filelist/entry_path.h"

namespace quillmark {

// The start-up texts of the two filters.
inline constexpr std::string_view kAllFilesExtensionFilter = "*.*,所有文件";
inline constexpr std::string_view kAllNamesRegexFilter = ".*||所有文件";

// One entry of an open-files dialog's type list.
struct FileType {
    std::string description;
    std::string pattern;

    friend bool operator==(const FileType&, const FileType&) = default;
};

// The type list "+" offers for the extension filter's text: "所有文件" alone
// for the all-files preset, otherwise the filter's own type first.
std::vector<FileType> fileTypesFor(std::string_view extensionFilter);

// The pattern part: the text before the first ",".
std::string extensionPattern(std::string_view extensionFilter);
// The extension key of the pattern part: "*.txt" -> "txt", "*.*" -> "*",
// "*.htm*" -> "htm*"; a pattern without "." is its own key.
std::string extensionKey(std::string_view extensionFilter);
// The expression: the text before the first "||".
std::string regexFilterExpression(std::string_view regexFilter);

// Whether a file, given by its full list path and its name, passes the two
// filters; the expression is compiled by the caller.
class FolderFilter {
  public:
    // Throws RegexError when the expression is refused.
    FolderFilter(std::string_view extensionFilter, std::string_view regexFilter);
    ~FolderFilter();
    FolderFilter(FolderFilter&&) noexcept;
    FolderFilter& operator=(FolderFilter&&) noexcept;

    bool accepts(std::string_view fullPath, std::string_view name) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class FolderScanError : public Error {
  public:
    using Error::Error;
};

// The list entries "++" adds for a folder: its regular files (not those of
// subfolders, no symbolic links, and none of our own temporaries) that pass
// the filter, by name ignoring case, in code-point order. Throws
// FolderScanError when the folder cannot be read.
std::vector<std::string> scanFolder(const std::string& folder, const FolderFilter& filter,
                                    PathStyle style = kNativeStyle);

// The same for the folder and every folder below it: a folder's own entries
// first, then those of each subfolder in the same name order, depth first.
// Links to folders are not followed, and hidden folders (a name beginning
// with ".", such as ".git" or an undo folder of ours) are not entered.
std::vector<std::string> scanFolderTree(const std::string& folder, const FolderFilter& filter,
                                        PathStyle style = kNativeStyle);

}  // namespace quillmark
