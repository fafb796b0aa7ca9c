/*
 * Builds the rename preview for each of the seven rules from the listed full paths, without
 * touching the disk. Each preview first refuses an empty list or bad input with a Notice. It then
 * cuts every entry into folder, name, base and extension. The six base-name rules pass each base
 * through a NameMaker in previewBaseNames, while the extension rule maps extensions itself. Names
 * are handled as UTF-32, so positions count characters, and are turned back into UTF-8 RenameRows;
 * the slicing helpers clamp positions the way Python slices do, and hasForbiddenNameCharacter
 * checks text the user types into a name.
 */
#include "rename/rename_rules.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "filelist/entry_path.h"
#include "filelist/numbered_name.h"
#include "text/case_mapping.h"
#include "text/regex.h"
#include "text/replacement_template.h"
#include "text/utf.h"
#include "text/width.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace {

// Built once, from renameNoFilesNotice; it is every preview's answer to an empty list.
const Notice kNoFiles = renameNoFilesNotice();
const Notice kForbidden{NoticeKind::Warning, "文件名不正确", "文件名中不得存在“<>/\\|:\"*?”字符"};

// A listed entry cut into the parts the rules work on.
struct ListedName {
    std::string folder;  // as shown
    std::string name;
    NameParts parts;
};

// The folder is kept in its shown form and the name as UTF-8; only the split parts are converted
// to UTF-32 for the rules.
ListedName listedName(const std::string& entry) {
    EntryParts entryParts = splitEntry(entry);
    NameParts parts = splitName(utf8ToU32(entryParts.name));
    return {folderAsShown(entryParts.folder), std::move(entryParts.name), std::move(parts)};
}

// The mark is always empty in a fresh preview row.
RenameRow rowFor(const ListedName& listed, std::u32string_view newBase,
                 std::u32string_view extension) {
    return {listed.folder, listed.name, u32ToUtf8(newBase), u32ToUtf8(extension), ""};
}

// A refusal carries only a notice: no rows, no pane, no caption, and the table is left as it is.
RenamePreview refusal(Notice notice) {
    return {.notice = std::move(notice)};
}

// Maps each base name to its new base name; an empty optional ends the
// preview with the notice the maker left.
using NameMaker = std::function<std::optional<std::u32string>(
    const std::u32string& base, std::size_t position, std::optional<Notice>& notice)>;

// The common course of the six base-name rules after their input checks.
RenamePreview previewBaseNames(const std::vector<std::string>& list, std::string caption,
                               const NameMaker& makeName) {
    // One row per entry, in list order, so row i stands for list[i]; the first maker that returns
    // nothing throws away every row made so far and leaves only its notice.
    std::vector<RenameRow> rows;
    rows.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ListedName listed = listedName(list[i]);
        std::optional<Notice> notice;
        const auto newBase = makeName(listed.parts.base, i, notice);
        if (!newBase) {
            return refusal(std::move(*notice));
        }
        rows.push_back(rowFor(listed, *newBase, listed.parts.extension));
    }
    return {.rows = std::move(rows), .openPane = true, .caption = std::move(caption)};
}

// find must not be empty, because an empty one would match at the same place forever; callers
// refuse it first. Matches do not overlap: "aXbX" with find "X" and replacement "-" gives "a-b-".
std::u32string replaceLiterally(std::u32string_view text, std::u32string_view find,
                                std::u32string_view replacement) {
    std::u32string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::u32string_view::npos;
         at = text.find(find, from)) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + find.size();
    }
    out.append(text.substr(from));
    return out;
}

// Zero counts as one digit: 9 gives 1, 10 gives 2 and 120 gives 3.
std::size_t decimalDigits(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Returns the text before the first separator, or all of it when there is none: "txt,文本文件" gives
// "txt", and "txt" stays "txt".
std::string textBefore(std::string_view text, char separator) {
    return std::string(text.substr(0, text.find(separator)));
}

using Conversion = std::u32string (*)(std::u32string_view);

// a + b, held at the ends of long long. Exact for the slicing rule: a cut at
// either end is beyond every name already.
long long saturatingAdd(long long a, long long b) {
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    // Checked before adding, since a signed overflow is undefined: start 5 with the largest count
    // gives the largest value, which slicePosition then clamps to the name's length.
    if (b > 0 && a > kMax - b) {
        return kMax;
    }
    if (b < 0 && a < kMin - b) {
        return kMin;
    }
    return a + b;
}

}  // namespace

Notice renameNoFilesNotice() {
    return {NoticeKind::Information, "文件更名", "请加入要更名的文件！"};
}

const std::vector<std::string>& renameRuleEntries() {
    static const std::vector<std::string> entries{
        "文件名转换成大写", "文件名转换成小写", "文件名各单词首字母大写", "文件名半角转全角",
        "文件名全角转半角", "文件名繁体转简体", "文件名简体转繁体"};
    return entries;
}

const std::vector<std::string>& renameIndexStyleEntries() {
    static const std::vector<std::string> entries{"# [!SELF]", "[!SELF] #", "第 # 章"};
    return entries;
}

const std::vector<std::string>& renameExtensionFilterEntries() {
    static const std::vector<std::string> entries{"txt,文本文件", "htm*,网页文件", "*,所有文件"};
    return entries;
}

const std::vector<std::string>& renameExtensionTargetEntries() {
    static const std::vector<std::string> entries{"txt,文本文件", "htm,网页文件", "html,网页文件"};
    return entries;
}

// A negative k counts back from the end, then the result is clamped to 0..length: with length 5, k
// -2 gives 3, k 7 gives 5 and k -9 gives 0.
std::size_t slicePosition(long long k, std::size_t length) {
    const auto l = static_cast<long long>(length);
    if (k < 0) {
        k += l;
    }
    return static_cast<std::size_t>(std::clamp(k, 0LL, l));
}

std::u32string insertIntoName(std::u32string_view base, std::u32string_view text,
                              long long position, bool fromEnd) {
    // Counting from the end leaves position + 1 characters after the text; a
    // negative position from the end cuts beyond the end.
    const auto length = static_cast<long long>(base.size());
    // From the start, position is the cut itself, and a negative one counts from the end through
    // slicePosition: "abcde" with position 1 gives "a" + text + "bcde". From the end, position 1
    // gives k 3 and "abc" + text + "de".
    const long long k = !fromEnd ? position : position < 0 ? length : length - 1 - position;
    const std::size_t cut = slicePosition(k, base.size());
    std::u32string out(base.substr(0, cut));
    out.append(text);
    out.append(base.substr(cut));
    return out;
}

std::u32string deleteFromName(std::u32string_view base, long long start, long long count) {
    // Keeps what lies before start and after start + count: "abcdef" with start 2 and count 3
    // gives "ab" + "f", and a count running past the end deletes to the end.
    std::u32string out(base.substr(0, slicePosition(start, base.size())));
    out.append(base.substr(slicePosition(saturatingAdd(start, count), base.size())));
    return out;
}

std::u32string translateExtensionFilter(std::u32string_view filter) {
    std::u32string out;
    // Only * and ? are translated; every other character, regex ones such as "." included, reaches
    // the regex unchanged: "htm*" becomes "htm.*".
    for (const char32_t c : filter) {
        if (c == U'*') {
            out += U".*";
        } else if (c == U'?') {
            out += U".{1}";
        } else {
            out += c;
        }
    }
    return out;
}

bool hasForbiddenNameCharacter(std::u32string_view text, bool withDot) {
    constexpr std::u32string_view kForbiddenCharacters = U"<>/\\|:*?\"";
    // Control characters (a NUL from "\0" above all) are no part of a name either.
    const auto isControl = [](char32_t c) { return c < 0x20; };
    // withDot is set where the text becomes a whole base or extension (the find/replace result and
    // the extension target); prefix, suffix, inserted text and index style may hold dots.
    return text.find_first_of(kForbiddenCharacters) != std::u32string_view::npos ||
           std::any_of(text.begin(), text.end(), isControl) ||
           (withDot && text.find(U'.') != std::u32string_view::npos);
}

RenamePreview previewRenameRule(const std::vector<std::string>& list, std::string_view ruleText) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    // These follow renameRuleEntries position by position, so an entry added there needs its
    // conversion at the same index here.
    static constexpr Conversion kConversions[] = {upperCase, lowerCase, titleCase, strB2Q,
                                                  strQ2B,    strT2S,    strS2T};
    const auto& entries = renameRuleEntries();
    const auto found = std::find(entries.begin(), entries.end(), ruleText);
    std::string caption = "文件更名：套用规则——" + std::string(ruleText);
    if (found == entries.end()) {
        // Typed text names no rule: no names are made, yet the pane opens.
        return {.notice = kNoFiles, .openPane = true, .caption = std::move(caption)};
    }
    const Conversion convert = kConversions[found - entries.begin()];
    return previewBaseNames(list, std::move(caption),
                            [convert](const std::u32string& base, std::size_t,
                                      std::optional<Notice>&) { return convert(base); });
}

RenamePreview previewRenameFindReplace(const std::vector<std::string>& list,
                                       const RenameFindReplace& settings) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    if (settings.find.empty()) {
        return refusal(information(kRenameTitle, "请输入要查找的内容！"));
    }
    const std::u32string find = utf8ToU32(settings.find);
    const std::u32string replacement = utf8ToU32(settings.replacement);
    std::optional<Regex> regex;
    std::optional<ReplacementTemplate> expansion;
    // The pattern and the template are built once, before any name, so a bad pattern, or a
    // template the pattern cannot fill, is refused with the regex's own message and no rows.
    try {
        if (settings.regular) {
            regex.emplace(find);
            expansion.emplace(replacement, *regex);
        }
    } catch (const RegexError& e) {
        return refusal({NoticeKind::Warning, std::string(kRenameTitle), e.what()});
    }
    std::string caption =
        formatMessage("文件更名：查找【{}】替换【{}】", {settings.find, settings.replacement});
    try {
        return previewBaseNames(
            list, std::move(caption),
            [&](const std::u32string& base, std::size_t,
                std::optional<Notice>& notice) -> std::optional<std::u32string> {
                // regex and expansion are captured by reference and live until previewBaseNames
                // returns; a result holding a forbidden character or a dot ends the whole preview
                // with kForbidden.
                std::u32string name = regex ? regex->replaceAll(base, *expansion)
                                            : replaceLiterally(base, find, replacement);
                if (hasForbiddenNameCharacter(name, true)) {
                    notice = kForbidden;
                    return std::nullopt;
                }
                return name;
            });
    } catch (const RegexError& e) {  // a runaway match on some name
        return refusal({NoticeKind::Warning, std::string(kRenameTitle), e.what()});
    }
}

RenamePreview previewRenameIndex(const std::vector<std::string>& list,
                                 const RenameIndex& settings) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    const std::u32string style = utf8ToU32(settings.style);
    if (hasForbiddenNameCharacter(style, false)) {
        return refusal(kForbidden);
    }
    // Checked before the width is worked out, and after the style, so a forbidden style character
    // is reported first.
    if (settings.digits > kMaxIndexDigits) {
        return refusal(information(
            kRenameTitle,
            formatMessage("序号位数“{}”超出了可以处理的范围（最多{}位）！",
                          {std::to_string(settings.digits), std::to_string(kMaxIndexDigits)})));
    }
    // The width grows to fit the number of entries: 120 files with 1 digit asked give width 3. It
    // counts the digits of the list size, not of the last index.
    const auto width = static_cast<std::size_t>(
        std::max(settings.digits, static_cast<long long>(decimalDigits(list.size()))));
    return previewBaseNames(
        list,
        formatMessage("文件更名：插入序号——从{}开始生成序号", {std::to_string(settings.start)}),
        [&](const std::u32string& base, std::size_t position, std::optional<Notice>&) {
            // position is the entry's place in the list, counted from 0; indexedName gets the
            // start value and the width along with it.
            return indexedName(style, base, settings.start, position, width);
        });
}

RenamePreview previewRenamePrefixSuffix(const std::vector<std::string>& list,
                                        std::string_view prefix, std::string_view suffix) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    const std::u32string before = utf8ToU32(prefix);
    const std::u32string after = utf8ToU32(suffix);
    if (hasForbiddenNameCharacter(before, false) || hasForbiddenNameCharacter(after, false)) {
        return refusal(kForbidden);
    }
    // Comes after the character check, so a forbidden character is reported before the missing
    // text.
    if (before.empty() && after.empty()) {
        return refusal(information(kRenameTitle, "请输入需要插入的文件名前缀或后缀！"));
    }
    return previewBaseNames(list,
                            formatMessage("文件更名：插入前缀【{}】，后缀【{}】", {prefix, suffix}),
                            [&](const std::u32string& base, std::size_t, std::optional<Notice>&) {
                                return before + base + after;
                            });
}

RenamePreview previewRenameInsert(const std::vector<std::string>& list,
                                  const RenameInsert& settings) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    const std::u32string text = utf8ToU32(settings.text);
    // Inserted text is checked for emptiness before forbidden characters, so empty text gets its
    // own message.
    if (text.empty()) {
        return refusal(information(kRenameTitle, "请输入要插入的文本！"));
    }
    if (hasForbiddenNameCharacter(text, false)) {
        return refusal(kForbidden);
    }
    return previewBaseNames(list, formatMessage("文件更名：插入字符——{}", {settings.text}),
                            [&](const std::u32string& base, std::size_t, std::optional<Notice>&) {
                                return insertIntoName(base, text, settings.position,
                                                      settings.fromEnd);
                            });
}

RenamePreview previewRenameDelete(const std::vector<std::string>& list,
                                  const RenameDelete& settings) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    return previewBaseNames(
        list,
        formatMessage("文件更名：删除字符——从{}开始删除{}个字符",
                      {std::to_string(settings.start), std::to_string(settings.count)}),
        [&](const std::u32string& base, std::size_t, std::optional<Notice>&) {
            // start and count come straight from the settings; deleteFromName clamps them for each
            // base.
            return deleteFromName(base, settings.start, settings.count);
        });
}

RenamePreview previewRenameExtension(const std::vector<std::string>& list,
                                     const RenameExtension& settings) {
    if (list.empty()) {
        return refusal(kNoFiles);
    }
    // emptyTable is set in every answer past the empty-list check, success included, so the table
    // is cleared before the notice or the new rows.
    RenamePreview preview{.emptyTable = true};
    if (settings.filter.empty()) {
        preview.notice = information(kRenameTitle, "请选择过滤条件！");
        return preview;
    }
    // Only the part before the comma is the new extension: "html,网页文件" gives "html". An empty
    // target passes the check and removes the extension of every matching file.
    const std::u32string target = utf8ToU32(textBefore(settings.target, ','));
    if (hasForbiddenNameCharacter(target, true)) {
        preview.notice = kForbidden;
        return preview;
    }
    const std::string filterText = textBefore(settings.filter, ',');
    const std::u32string filter = translateExtensionFilter(utf8ToU32(filterText));
    try {
        // Built with caseless matching, so the extension "TXT" is matched by the filter "txt".
        const Regex matcher(filter, {.caseless = true});
        std::vector<RenameRow> rows;
        rows.reserve(list.size());
        for (const std::string& entry : list) {
            const ListedName listed = listedName(entry);
            // A file whose extension does not match keeps it, and every file keeps its base, so
            // such rows show no change.
            const bool matches = matcher.matchAt(listed.parts.extension).has_value();
            rows.push_back(
                rowFor(listed, listed.parts.base, matches ? target : listed.parts.extension));
        }
        preview.rows = std::move(rows);
    } catch (const RegexTooCostlyError& e) {  // the filter is sound, an extension too costly
        preview.notice = Notice{NoticeKind::Warning, std::string(kRenameTitle), e.what()};
        return preview;
    } catch (const RegexError& e) {
        preview.notice = Notice{NoticeKind::Warning, std::string(kRenameTitle),
                                formatMessage("扩展名过滤“{}”有误：{}", {filterText, e.reason()})};
        return preview;
    }
    preview.openPane = true;
    // The caption shows the translated filter, so "htm*" appears as "htm.*".
    preview.caption = formatMessage("文件更名：扩展名修改——【{}】改为【{}】",
                                    {u32ToUtf8(filter), u32ToUtf8(target)});
    return preview;
}

}  // namespace quillmark
