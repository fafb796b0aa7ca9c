#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"

namespace quillmark {

// Characters of context the test shows on each side of its match.
inline constexpr std::size_t INT_STRING_SCOPE = 5;

// Title of the replace run's and the test's messages, and the preview
// pane's caption after a run that shows rows.
inline constexpr std::string_view kReplaceTitle = "查找替换";
// Title of the special conversions' messages.
inline constexpr std::string_view kSpecialReplaceTitle = "特殊替换";

// The working modes, by their position in the mode drop-down.
enum class ReplaceMode {
    PreviewOnly = 0,        // "仅预览不替换"
    PreviewAndReplace = 1,  // "预览且替换"
    ReplaceCounting = 2,    // "仅替换不预览"
    Direct = 3,             // "直接替换(快，不统计)"
    Plain = 4,              // "最快替换(不支持正则)"
};

// What the tab's fields and boxes hold when an operation starts; the
// defaults are the window's at start-up.
struct ReplaceSettings {
    std::u32string find;         // as typed, line breaks included
    std::u32string replacement;  // as typed
    bool regular = true;         // the find text is a regular expression
    bool caseSensitive = false;  // regular-expression mode only
    bool multiLine = true;       // regular-expression mode only
    ReplaceMode mode = ReplaceMode::PreviewAndReplace;
};

// The seven special conversions, by their position in the plan drop-down.
enum class SpecialConversion {
    Upper = 0,        // "字母转成大写"
    Lower = 1,        // "字母转成小写"
    Title = 2,        // "单词首字母大写"
    FullWidth = 3,    // "半角转全角"
    HalfWidth = 4,    // "全角转半角"
    Traditional = 5,  // "简体转繁体"
    Simplified = 6,   // "繁体转简体"
};
inline constexpr int kSpecialEntryCount = 7;

// The special conversion a plan drop-down position selects (0 to 6), if any.
std::optional<SpecialConversion> specialConversionAt(int position);
// The conversion's name as its closing message has it ("字母转成大写").
std::string_view specialConversionName(SpecialConversion conversion);
// The whole text converted.
std::u32string applySpecialConversion(SpecialConversion conversion, std::u32string_view text);

// Whether the run rewrites the replacement's group references: regular
// expression, a "(" in the find text whose first one is not its first
// character, and a backslash followed by a digit in the replacement.
bool groupReferenceRewriteApplies(const ReplaceSettings& settings);
// Every backslash followed by a run of digits becomes "\g<digits>".
std::u32string rewriteGroupReferences(std::u32string_view replacement);

// One preview row: a match, its offset in code points of its file's whole
// text, and its replacement as written (expanded where the match stands).
struct ReplacePreviewRow {
    std::string path;
    std::size_t offset = 0;
    std::u32string found;
    std::u32string replacement;

    friend bool operator==(const ReplacePreviewRow&, const ReplacePreviewRow&) = default;
};

enum class ReplaceFileStatus {
    Read,        // mode 0: read and searched, nothing written
    Written,     // rewritten (also with unchanged text)
    NotRegular,  // no longer a regular file when its turn to be written came: untouched
    Kept,        // neither its detected label nor GBK holds its new text: untouched
    Failed,      // could not be read, the engine gave up on it, or the write failed: untouched
};

struct ReplaceFileOutcome {
    std::string path;
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::size_t matches = 0;    // found in this file (modes 0 to 2 only)
    std::string label;          // written in, for Written ("" for the system code page)
    std::string problem;        // for Failed: the message naming the file

    friend bool operator==(const ReplaceFileOutcome&, const ReplaceFileOutcome&) = default;
};

struct ReplaceResult {
    // An input check failed (empty list, empty find text, a pattern or
    // template the engine rejects): nothing was read or written.
    bool refused = false;
    // Modes 0 and 1 with matches: switch the pane to replace mode, open it,
    // caption kReplaceTitle, and append rows in this order.
    bool showRows = false;
    std::vector<ReplacePreviewRow> rows;
    std::size_t found = 0;     // matches in the files read (modes 0 to 2)
    std::size_t replaced = 0;  // of them, in files actually rewritten
    std::vector<ReplaceFileOutcome> files;  // one per file done, in list order
    bool cancelled = false;  // the files after those in `files` were left untouched
    std::size_t notKept = 0;  // rewritten, but owner, mode or folder flush not kept
    // To show one after another: per-file "写入文件不正确" boxes in list
    // order, then the closing message, then the files kept or failed.
    std::vector<Notice> notices;
};

// The find-and-replace run of the start button over the listed files
// (position ≥ 7 or −1 in the plan drop-down). Reads and writes on the
// runner's threads; writes are durable, flushed a batch at a time, and a
// file listed twice is rewritten twice, in list order.
ReplaceResult runReplace(const std::vector<std::string>& files, const ReplaceSettings& settings,
                         const RunSettings& run = {});

// A special conversion over every listed file.
ReplaceResult runSpecialReplace(const std::vector<std::string>& files,
                                SpecialConversion conversion, const RunSettings& run = {});

// The start button: the empty-list check, then the special conversion that
// planPosition selects, else runReplace.
ReplaceResult startReplace(const std::vector<std::string>& files, int planPosition,
                           const ReplaceSettings& settings, const RunSettings& run = {});

struct ReplaceTestResult {
    bool found = false;
    std::string path;                 // the file of the first match
    std::u32string window;            // the context around it
    std::u32string replacedWindow;    // what the replacement makes of it
    std::vector<Notice> notices;      // the message, then any files that could not be searched
};

// The test button: the first match in list order with INT_STRING_SCOPE
// characters around it; reads no file after it, writes nothing.
ReplaceTestResult testReplace(const std::vector<std::string>& files,
                              const ReplaceSettings& settings, const RunSettings& run = {});

// The new text in the bytes writeReplaceFile writes: the detected label,
// "GBK" when that cannot hold it; nullopt when neither can.
struct ReplaceEncoding {
    std::string bytes;
    std::optional<std::string> label;  // written in; empty optional: the system code page
};
std::optional<ReplaceEncoding> encodeForReplace(std::u32string_view text,
                                                const std::optional<std::string>& detected);

// One file written on its own, atomically: Written, NotRegular (with
// notice), Kept, or Failed (with problem).
struct WriteReplaceResult {
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::string label;    // written in, for Written
    std::string problem;  // why it Failed, or the owner or mode a Written file lost
    std::optional<Notice> notice;  // "写入文件不正确！..." for NotRegular
};
WriteReplaceResult writeReplaceFile(const std::string& fileAllPath,
                                    std::u32string_view strWriteContent,
                                    const std::optional<std::string>& strCode);

}  // namespace quillmark
