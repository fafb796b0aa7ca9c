#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/notice.h"

namespace quillmark {

// Title of the rename's messages.
inline constexpr std::string_view kRenameTitle = "文件更名";

// One row of the rename preview, in the table's column order. Everything is
// UTF-8 text, as the table holds it.
struct RenameRow {
    std::string folder;   // as shown: a bare drive keeps its separator
    std::string oldName;  // the full old name
    std::string newBase;
    std::string extension;  // the extension the file will have
    std::string mark;       // "" until renamed, then "√" or "×"

    friend bool operator==(const RenameRow&, const RenameRow&) = default;
};

// What a preview asks of the window, applied in this order: empty the table;
// show the notice; fill the table in rename mode (which enables apply); open
// the pane in rename mode if it is closed; set the caption.
struct RenamePreview {
    bool emptyTable = false;
    std::optional<Notice> notice;
    std::optional<std::vector<RenameRow>> rows;
    bool openPane = false;
    std::optional<std::string> caption;
};

// "请加入要更名的文件！": every rule's answer to an empty list.
Notice renameNoFilesNotice();

// Drop-down entries of the rename tab, in order.
const std::vector<std::string>& renameRuleEntries();
const std::vector<std::string>& renameIndexStyleEntries();
const std::vector<std::string>& renameExtensionFilterEntries();
const std::vector<std::string>& renameExtensionTargetEntries();

struct RenameFindReplace {
    std::string find;
    std::string replacement;
    bool regular = false;
};

// The widest index the index rule writes: no name holds more characters.
inline constexpr long long kMaxIndexDigits = 255;

struct RenameIndex {
    std::string style;
    long long start = 1;
    long long digits = 1;
};

struct RenameInsert {
    std::string text;
    long long position = 1;
    bool fromEnd = false;
};

struct RenameDelete {
    long long start = 0;
    long long count = 1;
};

struct RenameExtension {
    std::string filter;  // the drop-down's text, e.g. "*,所有文件"
    std::string target;  // e.g. "txt,文本文件"; empty removes the extension
};

// The seven previews over the listed entries (full paths).
RenamePreview previewRenameRule(const std::vector<std::string>& list, std::string_view ruleText);
RenamePreview previewRenameFindReplace(const std::vector<std::string>& list,
                                       const RenameFindReplace& settings);
RenamePreview previewRenameIndex(const std::vector<std::string>& list, const RenameIndex& settings);
RenamePreview previewRenamePrefixSuffix(const std::vector<std::string>& list,
                                        std::string_view prefix, std::string_view suffix);
RenamePreview previewRenameInsert(const std::vector<std::string>& list,
                                  const RenameInsert& settings);
RenamePreview previewRenameDelete(const std::vector<std::string>& list,
                                  const RenameDelete& settings);
RenamePreview previewRenameExtension(const std::vector<std::string>& list,
                                     const RenameExtension& settings);

// Building blocks, exposed for their own tests.

// Python-style clamping of a cut position into a text of length length.
std::size_t slicePosition(long long k, std::size_t length);
std::u32string insertIntoName(std::u32string_view base, std::u32string_view text,
                              long long position, bool fromEnd);
std::u32string deleteFromName(std::u32string_view base, long long start, long long count);
// "*" becomes ".*" and "?" ".{1}"; nothing else changes.
std::u32string translateExtensionFilter(std::u32string_view filter);
// Any of < > / \ | : * ? ", a control character, and "." when withDot.
bool hasForbiddenNameCharacter(std::u32string_view text, bool withDot);

}  // namespace quillmark
