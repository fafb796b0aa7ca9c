/*
 * Turns the two filter texts into a test on files, and lists a folder's files through that test.
 * FolderFilter compiles the regex filter's expression and the extension filter's key once. accepts
 * then checks a name's stem against the expression and its extension against the key.
 * scanOneFolder reads one directory, drops links and temporaries, keeps what the filter accepts
 * and sorts it with NameOrderKey. scanTreeInto repeats this depth first over the subfolders that
 * scanOneFolder reports.
 */
#include "filelist/folder_scan.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "common/temporary_name.h"
#include "text/regex.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Maps each code point on its own with ICU's simple lower-case mapping, so the result has exactly
// as many code points as the input.
std::u32string simpleLowerCase(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out) {
        c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    }
    return out;
}

// The listing order: by name, ignoring case, in code-point order; names
// equal but for case keep a fixed order by their own code points.
struct NameOrderKey {
    std::u32string folded;
    std::u32string name;

    friend bool operator<(const NameOrderKey& a, const NameOrderKey& b) {
        return std::tie(a.folded, a.name) < std::tie(b.folded, b.name);
    }
};

// Folds each code point with ICU's default case folding, and the unfolded name breaks ties.
// Example: "b.txt", "a.txt" and "A.txt" fold to "b.txt", "a.txt" and "a.txt"; since U+0041 comes
// before U+0061, the order is "A.txt", "a.txt", "b.txt".
NameOrderKey nameOrderKey(std::string_view name) {
    NameOrderKey key{{}, utf8ToU32(name)};
    key.folded = key.name;
    for (char32_t& c : key.folded) {
        c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }
    return key;
}

bool hasWildcard(std::string_view key) {
    return key.find_first_of("*?") != std::string_view::npos;
}

// A key such as "htm*" read as a file-name wildcard over the extension.
Regex wildcardExpression(std::u32string_view key) {
    // Anchors with \A and \z so that the whole extension must match, and escapes every other code
    // point one at a time. Example: "htm*" becomes \Ahtm.*\z, which matches "htm" and "html" but
    // not "xhtml".
    std::u32string pattern = U"\\A";
    for (const char32_t c : key) {
        if (c == U'*') {
            pattern += U".*";
        } else if (c == U'?') {
            pattern += U'.';
        } else {
            pattern += escapePattern(std::u32string_view(&c, 1));
        }
    }
    pattern += U"\\z";
    return Regex(pattern);
}

}  // namespace

std::vector<FileType> fileTypesFor(std::string_view extensionFilter) {
    const FileType all{"所有文件", "*.*"};
    if (extensionFilter == kAllFilesExtensionFilter) {
        return {all};
    }
    const std::string pattern = extensionPattern(extensionFilter);
    // Example: "*.md,Markdown,old" gives the pattern "*.md" and the description "Markdown", the
    // text between the first and second comma. "*.md" alone, or "*.md,", leaves the description
    // empty.
    const std::size_t comma = extensionFilter.find(',');
    std::string description;
    if (comma != std::string_view::npos) {
        const std::string_view rest = extensionFilter.substr(comma + 1);
        description = std::string(rest.substr(0, rest.find(',')));
    }
    // A filter typed without a description is described by its pattern.
    if (description.empty()) {
        description = pattern;
    }
    return {{description, pattern}, all};
}

std::string extensionPattern(std::string_view extensionFilter) {
    return std::string(extensionFilter.substr(0, extensionFilter.find(',')));
}

std::string extensionKey(std::string_view extensionFilter) {
    const std::string pattern = extensionPattern(extensionFilter);
    // Keeps the text after the first dot, up to the next dot or the end. So "*.txt" gives "txt",
    // and "*.*" gives "*", which the constructor reads as all files.
    const std::size_t firstDot = pattern.find('.');
    if (firstDot == std::string::npos) {
        return pattern;
    }
    const std::size_t secondDot = pattern.find('.', firstDot + 1);
    return pattern.substr(firstDot + 1, secondDot == std::string::npos ? std::string::npos
                                                                       : secondDot - firstDot - 1);
}

std::string regexFilterExpression(std::string_view regexFilter) {
    // Example: kAllNamesRegexFilter gives ".*"; a text with no "||" is taken whole.
    return std::string(regexFilter.substr(0, regexFilter.find("||")));
}

// Holds what accepts needs, worked out once per filter: the compiled name expression, the
// extension key as code points, and its wildcard form when one is needed.
struct FolderFilter::Impl {
    Regex expression;
    std::u32string key;             // compared with the end of the lower-cased path
    std::optional<Regex> wildcard;  // set when the key holds "*" or "?"
    bool allFiles = false;
};

// The expression is compiled in the initialiser, so a refused expression throws before the key is
// looked at.
FolderFilter::FolderFilter(std::string_view extensionFilter, std::string_view regexFilter)
    : impl_(std::make_unique<Impl>(
          Impl{Regex(utf8ToU32(regexFilterExpression(regexFilter))), {}, std::nullopt, false})) {
    const std::string key = extensionKey(extensionFilter);
    impl_->key = utf8ToU32(key);
    // An empty key, or "*" from "*.*", lets every extension through, and no wildcard is then
    // built.
    impl_->allFiles = key.empty() || key == "*";
    if (!impl_->allFiles && hasWildcard(key)) {
        impl_->wildcard.emplace(wildcardExpression(impl_->key));
    }
}

FolderFilter::~FolderFilter() = default;
FolderFilter::FolderFilter(FolderFilter&&) noexcept = default;
FolderFilter& FolderFilter::operator=(FolderFilter&&) noexcept = default;

bool FolderFilter::accepts(std::string_view fullPath, std::string_view name) const {
    const std::u32string fullName = utf8ToU32(name);
    // Example: for "report.v2.TXT" the stem is "report", the text before the first dot. The
    // expression only has to be found somewhere in the stem. A name that starts with a dot has an
    // empty stem.
    const std::u32string stem = fullName.substr(0, fullName.find(U'.'));
    if (!impl_->expression.search(stem)) {
        return false;
    }
    if (impl_->allFiles) {
        return true;
    }
    if (impl_->wildcard) {
        // The wildcard sees only the text after the last dot, lower-cased: "report.v2.TXT" gives
        // "txt". A name with no dot gives an empty extension, which only a pattern such as "*"
        // matches.
        const std::size_t dot = fullName.rfind(U'.');
        const std::u32string extension = dot == std::u32string::npos
                                             ? std::u32string()
                                             : simpleLowerCase(fullName.substr(dot + 1));
        return impl_->wildcard->search(extension).has_value();
    }
    // A plain ending test on the whole path, as the filter spells the key.
    return simpleLowerCase(utf8ToU32(fullPath)).ends_with(impl_->key);
}

namespace {

using NamedEntries = std::vector<std::pair<NameOrderKey, std::string>>;

std::vector<std::string> inNameOrder(NamedEntries& found) {
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> entries;
    entries.reserve(found.size());
    for (auto& [key, path] : found) {
        entries.push_back(std::move(path));
    }
    return entries;
}

// The folder's files that pass the filter, in name order; with subfolders
// given, its folders to enter as well.
std::vector<std::string> scanOneFolder(const std::string& folder, const FolderFilter& filter,
                                       PathStyle style, std::vector<std::string>* subfolders) {
    std::error_code error;
    // Opening with an error code turns an unreadable folder into a FolderScanError that carries
    // the folder and the system's error text.
    std::filesystem::directory_iterator it(pathFromUtf8(folder), error);
    if (error) {
        throw FolderScanError("无法读取文件夹“" + folder + "”：" + systemErrorText(error));
    }
    const std::string listFolder = toListSeparators(folder, style);
    NamedEntries found;
    NamedEntries folders;
    // Each step reports into error, and the check after the loop turns a failed step into the same
    // FolderScanError.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A link is skipped whatever it points to: one planted in the folder
        // must not bring a file from elsewhere into the list. An entry that
        // vanished meanwhile is simply not a file.
        std::error_code statusError;
        if (it->is_symlink(statusError)) {
            continue;
        }
        const std::string name = pathToUtf8(it->path().filename());
        // Folders are only collected when subfolders is given. Otherwise they fall through, and
        // the regular-file test below drops them. Names starting with "." are never entered.
        if (subfolders && it->is_directory(statusError) && !name.starts_with('.')) {
            folders.emplace_back(nameOrderKey(name), pathToUtf8(it->path()));
            continue;
        }
        // Our own temporaries are nobody's text, whether a write in progress
        // or one a killed run left.
        if (!it->is_regular_file(statusError) || isTemporaryName(name)) {
            continue;
        }
        std::string fullPath = joinEntry(listFolder, name, style);
        if (filter.accepts(fullPath, name)) {
            found.emplace_back(nameOrderKey(name), std::move(fullPath));
        }
    }
    if (error) {
        throw FolderScanError("无法读取文件夹“" + folder + "”：" + systemErrorText(error));
    }
    if (subfolders) {
        *subfolders = inNameOrder(folders);
    }
    return inNameOrder(found);
}

// Depth first: the folder's own sorted files go in before any subfolder's, and each subfolder is
// finished before the next one starts. A FolderScanError from any level ends the whole scan.
void scanTreeInto(const std::string& folder, const FolderFilter& filter, PathStyle style,
                  std::vector<std::string>& entries) {
    std::vector<std::string> subfolders;
    std::vector<std::string> own = scanOneFolder(folder, filter, style, &subfolders);
    entries.insert(entries.end(), std::make_move_iterator(own.begin()),
                   std::make_move_iterator(own.end()));
    for (const std::string& subfolder : subfolders) {
        scanTreeInto(subfolder, filter, style, entries);
    }
}

}  // namespace

std::vector<std::string> scanFolder(const std::string& folder, const FolderFilter& filter,
                                    PathStyle style) {
    return scanOneFolder(folder, filter, style, nullptr);
}

std::vector<std::string> scanFolderTree(const std::string& folder, const FolderFilter& filter,
                                        PathStyle style) {
    std::vector<std::string> entries;
    scanTreeInto(folder, filter, style, entries);
    return entries;
}

}  // namespace quillmark
