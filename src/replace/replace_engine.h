#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"

#include "encoding/line_ends.h"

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
    // How the rewritten files' line ends are written.
    LineEndStyle lineEnds = LineEndStyle::CrLf;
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

struct ReplaceTestResult {
    bool found = false;
    std::string path;               // the file of the first match
    std::u32string window;          // the context around it
    std::u32string replacedWindow;  // what the replacement makes of it
    std::vector<Notice> notices;    // the message, then any files that could not be searched
};

// The test button: the first match in list order with INT_STRING_SCOPE
// characters around it; reads no file after it, writes nothing.
ReplaceTestResult testReplace(const std::vector<std::string>& files,
                              const ReplaceSettings& settings, const RunSettings& run = {});

}  // namespace quillmark
