/*
 * Reads and appends to the preset plan file, whose lines have the form "KeyNNN=value".
 * decodePlanBytes chooses between code page 936 and UTF-8, and splitLines cuts the text at each
 * line break. listedCaptions and planSettings then look up lines by key and three-or-more-digit
 * index. savePlan checks the name, picks the index after the last caption, and composes the new
 * lines with escaping. It encodes them in the file's own encoding and writes the old bytes plus
 * the new ones atomically. The remaining functions build the tab's plan messages.
 */
#include "replace/replace_plan.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/file_reader.h"
#include "encoding/plausibility.h"
#include "encoding/text_codec.h"
#include "encoding/text_decoder.h"
#include "encoding/text_errors.h"
#include "encoding/utf8_codec.h"
#include "output/atomic_write.h"
#include "text/utf.h"

namespace quillmark {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kSaveTitle = "存入预设替换方案";

// sizeHint is used only to reserve space; the loop appends chunks until atEnd, so the result is
// complete whatever the hint says.
std::string readAllBytes(const std::string& path) {
    FileReader reader(path);
    std::string bytes;
    bytes.reserve(reader.sizeHint());
    while (!reader.atEnd()) {
        bytes.append(reader.next());
    }
    return bytes;
}

struct Reading {
    std::u32string text;
    PlanEncoding encoding;
};

// A lower cost marks the more plausible reading, and each byte dropped while decoding adds to it.
double readingCost(const std::u32string& text, Plausibility::Reading kind, std::size_t dropped) {
    Plausibility score(kind);
    score.add(text);
    score.addDropped(dropped);
    return score.cost();
}

// Code page 936 unless the bytes only make sense as UTF-8. Bytes valid in
// both (short Chinese texts can be) go to the reading a person more likely
// wrote.
Reading decodePlanBytes(std::string_view bytes) {
    // If the text after kUtf8Mark is not valid UTF-8, detection falls through and treats the whole
    // bytes, mark included, like any other file.
    if (bytes.starts_with(kUtf8Mark)) {
        std::u32string text;
        if (decodeUtf8(bytes.substr(kUtf8Mark.size()), text, false)) {
            return {std::move(text), PlanEncoding::Utf8Sig};
        }
    }
    const Codec gbk = codecFor(std::nullopt);
    std::optional<std::u32string> asGbk = decodeBytes(bytes, gbk, DecodeMode::Strict);
    std::u32string asUtf8;
    const bool utf8Valid = decodeUtf8(bytes, asUtf8, false);
    // Pure ASCII decodes the same either way and is labelled Gbk. Valid GBK that is invalid UTF-8
    // is also Gbk.
    if (asGbk && (!utf8Valid || allAscii(bytes))) {
        return {std::move(*asGbk), PlanEncoding::Gbk};
    }
    if (!asGbk && utf8Valid) {
        return {std::move(asUtf8), PlanEncoding::Utf8};
    }
    // Reached when both readings are strictly valid with non-ASCII bytes, or when neither is. In
    // the second case both are decoded again, dropping bad bytes and counting them.
    std::size_t utf8Dropped = 0;
    std::size_t gbkDropped = 0;
    if (!asGbk) {
        TextDecoder decoder(gbk, DecodeMode::DropInvalid);
        asGbk.emplace();
        decoder.decode(bytes, true, *asGbk);
        gbkDropped = decoder.dropped();
        asUtf8.clear();
        decodeUtf8(bytes, asUtf8, true, &utf8Dropped);
    }
    const double gbkCost = readingCost(*asGbk, Plausibility::Reading::ChineseCodePage, gbkDropped);
    const double utf8Cost = readingCost(asUtf8, Plausibility::Reading::Generic, utf8Dropped);
    // A tie goes to the code page.
    if (utf8Cost < gbkCost) {
        return {std::move(asUtf8), PlanEncoding::Utf8};
    }
    return {std::move(*asGbk), PlanEncoding::Gbk};
}

// CR, LF and CRLF each end one line. "a\n\nb" gives "a", "", "b"; "a\r\n" gives just "a"; an empty
// text gives no lines.
std::vector<std::u32string> splitLines(std::u32string_view text) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'\n' && text[i] != U'\r') {
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

// The value of a line "<key><index>=<value>", when the line is one.
std::optional<std::u32string_view> keyValue(std::u32string_view line, std::u32string_view key,
                                            std::u32string_view index) {
    // The index must match exactly: with index "001", "Find001=x" gives "x", while "Find0010=x"
    // fails because "0" follows the index instead of "=".
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line.remove_prefix(key.size());
    if (!line.starts_with(index)) {
        return std::nullopt;
    }
    line.remove_prefix(index.size());
    if (!line.starts_with(U'=')) {
        return std::nullopt;
    }
    return line.substr(1);
}

// A caption line of any index of three or more digits: the index's digits
// and the caption.
struct CaptionLine {
    std::u32string_view digits;
    std::u32string_view caption;
};

// At least three digits are required, so "Caption01=x" is rejected and "Caption1000=x" gives
// digits "1000". This accepts any index, unlike keyValue's exact one.
std::optional<CaptionLine> captionLine(std::u32string_view line) {
    constexpr std::u32string_view key = U"Caption";
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    std::size_t end = key.size();
    while (end < line.size() && isAsciiDigit(line[end])) {
        ++end;
    }
    if (end - key.size() < 3 || end == line.size() || line[end] != U'=') {
        return std::nullopt;
    }
    return CaptionLine{line.substr(key.size(), end - key.size()), line.substr(end + 1)};
}

// A flag's value as a whole number is 0 or not: optional sign, digits,
// surrounding blanks allowed. Empty optional when it is no whole number.
std::optional<bool> flagValue(std::u32string_view value) {
    const auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
    while (!value.empty() && blank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && blank(value.back())) {
        value.remove_suffix(1);
    }
    if (!value.empty() && (value.front() == U'+' || value.front() == U'-')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    bool nonZero = false;
    for (char32_t c : value) {
        if (!isAsciiDigit(c)) {
            return std::nullopt;
        }
        nonZero = nonZero || c != U'0';
    }
    return nonZero;
}

// A value holds no line break, so a plan marked "Escape" keeps its fields'
// line breaks as \n (LF) and \r (CR), and a backslash as \\ where it would
// otherwise be read as the start of one of these three. Any other backslash
// stands for itself, so a regular expression such as \d+ reads the same as
// in a plan written without the mark.
bool startsEscape(std::u32string_view rest) {
    // A literal LF or CR counts as well. For a backslash followed by LF, the backslash must be
    // doubled, or "\" plus the escaped "\n" would read back as a backslash and "n".
    return !rest.empty() && (rest[0] == U'n' || rest[0] == U'r' || rest[0] == U'\\' ||
                             rest[0] == U'\n' || rest[0] == U'\r');
}

// "\d+" is unchanged, a line break becomes the two characters "\n", and a backslash before "n"
// becomes "\\n".
std::u32string escapeValue(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n') {
            out += U"\\n";
        } else if (text[i] == U'\r') {
            out += U"\\r";
        } else if (text[i] == U'\\' && startsEscape(text.substr(i + 1))) {
            out += U"\\\\";
        } else {
            out += text[i];
        }
    }
    return out;
}

// An unknown pair such as "\d" keeps its backslash, with the next character copied on the
// following pass, and a lone trailing backslash is kept as is.
std::u32string unescapeValue(std::u32string_view value) {
    std::u32string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != U'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case U'n':
                out += U'\n';
                ++i;
                break;
            case U'r':
                out += U'\r';
                ++i;
                break;
            case U'\\':
                out += U'\\';
                ++i;
                break;
            default:
                out += U'\\';
        }
    }
    return out;
}

std::string encodingName(PlanEncoding encoding) {
    // Every encoding other than Gbk, Utf8Sig included, is named UTF-8.
    return encoding == PlanEncoding::Gbk ? "GBK" : "UTF-8";
}

// At least four hexadecimal digits are shown, so "A" becomes U+0041.
std::string characterName(char32_t c) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    return "“" + u32ToUtf8(std::u32string(1, c)) + "”（" + number + "）";
}

// The appended bytes, each LF as CR LF; the character that does not fit
// when the encoding cannot hold the text.
struct Encoded {
    std::string bytes;
    std::optional<char32_t> unfit;
};

// In the UTF-8 branch no mark is written. The bytes are appended after the old ones, so a Utf8Sig
// file keeps the mark it already has.
Encoded encodePlanText(std::u32string_view text, PlanEncoding encoding) {
    Encoded result;
    if (encoding != PlanEncoding::Gbk) {
        const std::size_t bad = encodeUtf8(text, result.bytes, true);
        if (bad != std::u32string_view::npos) {
            result.unfit = text[bad];
        }
        return result;
    }
    try {
        result.bytes = encodeText(text, codecFor(std::nullopt), std::string());
    } catch (const UnencodableTextError& e) {
        result.unfit = e.character();
    }
    return result;
}

// Each line is preceded by a line break, so the block starts on a fresh line even when the old
// file lacks a final one. Index 7 gives keys such as "Caption007". The name is written unescaped,
// which is why savePlan refuses names with line breaks.
std::u32string composePlan(const NewPlan& plan, long long index) {
    const std::u32string n = planIndexText(index);
    std::u32string text;
    const auto line = [&](std::u32string_view key, std::u32string_view value) {
        text.append(U"\n").append(key).append(n).append(U"=").append(value);
    };
    line(U"Caption", plan.name);
    const std::u32string find = escapeValue(plan.find);
    const std::u32string replace = escapeValue(plan.replace);
    line(U"Find", find);
    line(U"Replace", replace);
    // Only a plan that needs the mark carries it: the others read the same
    // with it or without, also in the versions that do not know it.
    if (find != plan.find || replace != plan.replace) {
        line(U"Escape", U"1");
    }
    line(U"Regular", plan.regular ? U"1" : U"0");
    line(U"Case", plan.caseSensitive ? U"1" : U"0");
    line(U"MulLine", plan.multiLine ? U"1" : U"0");
    text += U'\n';
    return text;
}

// Index 0 in the result marks that nothing was saved.
SaveResult refused(SaveStatus status, NoticeKind kind, const std::string& text) {
    return {status, 0, Notice{kind, std::string(kSaveTitle), text}};
}

// The index after the last caption line's: later lines are newer plans.
// Empty optional when the index would not fit.
std::optional<long long> nextIndex(const std::vector<std::u32string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (const auto caption = captionLine(*line)) {
            std::u32string_view digits = caption->digits;
            while (digits.size() > 1 && digits.front() == U'0') {
                digits.remove_prefix(1);
            }
            // Fifteen digits stay below 10^15, so the sum and the final +1 cannot overflow long
            // long.
            if (digits.size() > 15) {
                return std::nullopt;
            }
            long long value = 0;
            for (char32_t c : digits) {
                value = value * 10 + static_cast<long long>(c - U'0');
            }
            return value + 1;
        }
    }
    return 1;
}

}  // namespace

PlanFile readPlanFile(const std::string& path) {
    Reading reading = decodePlanBytes(readAllBytes(path));
    return {splitLines(reading.text), reading.encoding};
}

// Short numbers are zero-padded to three digits: 7 gives "007", while 1234 stays "1234".
std::u32string planIndexText(long long index) {
    std::u32string digits = utf8ToU32(std::to_string(index));
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), U'0');
    }
    return digits;
}

// Captions must appear as 001, 002 and so on in file order. Lines "Caption002=b" then
// "Caption001=a" list only "a", and a gap in the numbering hides every caption after it.
std::vector<std::u32string> listedCaptions(const std::vector<std::u32string>& lines) {
    std::vector<std::u32string> captions;
    long long expected = 1;
    std::u32string index = planIndexText(expected);
    for (const std::u32string& line : lines) {
        if (const auto caption = keyValue(line, U"Caption", index)) {
            captions.emplace_back(*caption);
            index = planIndexText(++expected);
        }
    }
    return captions;
}

// A later line for the same key overrides an earlier one, and absent keys stay empty optionals.
// The Escape flag is applied only after every line is read, so its position does not matter.
PlanSettings planSettings(const std::vector<std::u32string>& lines, long long index) {
    const std::u32string n = planIndexText(index);
    PlanSettings settings;
    std::optional<bool> escaped;
    const auto setFlag = [&settings](std::optional<bool>& flag, std::u32string_view value,
                                     const std::u32string& line) {
        if (const auto on = flagValue(value)) {
            flag = *on;
        } else {
            // A flag that is not a whole number keeps its earlier value and its line is recorded
            // for badFlagNotice.
            settings.badFlagLines.push_back(line);
        }
    };
    for (const std::u32string& line : lines) {
        if (const auto v = keyValue(line, U"Find", n)) {
            settings.find = std::u32string(*v);
        } else if (const auto r = keyValue(line, U"Replace", n)) {
            settings.replace = std::u32string(*r);
        } else if (const auto g = keyValue(line, U"Regular", n)) {
            setFlag(settings.regular, *g, line);
        } else if (const auto c = keyValue(line, U"Case", n)) {
            setFlag(settings.caseSensitive, *c, line);
        } else if (const auto m = keyValue(line, U"MulLine", n)) {
            setFlag(settings.multiLine, *m, line);
        } else if (const auto e = keyValue(line, U"Escape", n)) {
            setFlag(escaped, *e, line);
        }
    }
    if (escaped.value_or(false)) {
        for (std::optional<std::u32string>* field : {&settings.find, &settings.replace}) {
            if (*field) {
                **field = unescapeValue(**field);
            }
        }
    }
    return settings;
}

// Plan i is loaded with index first + 1, so plans are addressed by list position. The inner loop
// always ends, at the latest when first reaches i.
std::vector<ListedPlan> readListedPlans(const std::string& path) {
    const PlanFile file = readPlanFile(path);
    std::vector<ListedPlan> plans;
    for (std::u32string& caption : listedCaptions(file.lines)) {
        plans.push_back({std::move(caption), {}});
    }
    // The drop-down finds the first entry of a caption: a second plan of
    // the same caption loads the first one's settings.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        std::size_t first = 0;
        while (plans[first].caption != plans[i].caption) {
            ++first;
        }
        plans[i].settings = planSettings(file.lines, static_cast<long long>(first) + 1);
    }
    return plans;
}

// The built-in plans are encoded with the code-page codec used for the default reading.
std::string defaultPlanFileBytes() {
    const std::u32string text =
        U"#Caption：名称\n"
        U"#Find：查找内容\n"
        U"#Replace：替换内容\n"
        U"#Regular：是否为正则\n"
        U"#Case：区分大小写\n"
        U"#MulLine：支持多行匹配\n"
        U"\n"
        U"Caption001=删除空行\n"
        U"Find001=(\\n\\s*)+\n"
        U"Replace001=\\n\n"
        U"Case001=1\n"
        U"Regular001=1\n"
        U"MulLine001=1\n"
        U"\n"
        U"Caption002=删除多余空格\n"
        U"Find002=^[ \u3000\\s]+\n"
        U"Replace002=\n"
        U"Case002=0\n"
        U"Regular002=1\n"
        U"MulLine002=0\n"
        U"\n";
    return encodeText(text, codecFor(std::nullopt), std::string(kReplacePlanFile));
}

// Any existing entry, even a directory or a dangling link, counts as present, and the default is
// written only when nothing is there. A failed status check returns false.
bool ensurePlanFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::symlink_status(pathFromUtf8(path), error).type() !=
        std::filesystem::file_type::not_found) {
        return !error;
    }
    try {
        writeFileAtomically(path, defaultPlanFileBytes());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Checks run in this order: empty find, line break in the name, reading the old file, duplicate
// caption, index overflow, encoding, writing. A missing file starts with no lines, so the new file
// holds just the composed block.
SaveResult savePlan(const std::string& path, const NewPlan& plan) {
    if (plan.find.empty()) {
        return {SaveStatus::EmptyFind, 0,
                Notice{NoticeKind::Information, "查找替换", "请输入查找内容！"}};
    }
    if (plan.name.find_first_of(U"\r\n") != std::u32string::npos) {
        return refused(SaveStatus::BadName, NoticeKind::Error,
                       "方案名称不能含有换行，方案未保存！");
    }
    std::string oldBytes;
    PlanFile file;
    std::error_code error;
    const bool missing = std::filesystem::symlink_status(pathFromUtf8(path), error).type() ==
                         std::filesystem::file_type::not_found;
    if (!missing) {
        try {
            oldBytes = readAllBytes(path);
        } catch (const FileReadError& e) {
            return refused(SaveStatus::ReadFailed, NoticeKind::Error,
                           formatMessage("无法读取方案文件“{}”，方案未保存！\n{}",
                                         {path, std::string(e.what())}));
        }
        Reading reading = decodePlanBytes(oldBytes);
        file = {splitLines(reading.text), reading.encoding};
    }
    const std::string name = u32ToUtf8(plan.name);
    for (const std::u32string& line : file.lines) {
        // Captions are compared exactly, against every caption line of three or more digits,
        // including ones listedCaptions would skip.
        const auto caption = captionLine(line);
        if (caption && caption->caption == plan.name) {
            return refused(SaveStatus::DuplicateName, NoticeKind::Error,
                           formatMessage("方案名称“{}”已存在，请换一下试试！", {name}));
        }
    }
    const std::optional<long long> index = nextIndex(file.lines);
    if (!index) {
        // An oversized last index is reported under the BadName status.
        return refused(SaveStatus::BadName, NoticeKind::Error,
                       formatMessage("方案文件“{}”中最后一个方案的编号过大，方案未保存！", {path}));
    }
    const Encoded added = encodePlanText(composePlan(plan, *index), file.encoding);
    if (added.unfit) {
        return refused(
            SaveStatus::Unencodable, NoticeKind::Error,
            formatMessage("字符{}无法以方案文件“{}”的编码（{}）存入，方案未保存！",
                          {characterName(*added.unfit), path, encodingName(file.encoding)}));
    }
    try {
        // The old bytes are written back untouched, with the new block encoded separately, so the
        // existing plans' bytes and encoding are kept exactly.
        writeFileAtomically(path, oldBytes + added.bytes);
    } catch (const Error& e) {
        return refused(SaveStatus::WriteFailed, NoticeKind::Error,
                       formatMessage("方案未保存！\n{}", {std::string(e.what())}));
    }
    return {SaveStatus::Saved, *index,
            Notice{NoticeKind::Information, "保入预设方案",
                   formatMessage("“{}”预设方案保存成功！\n注意：存入的预设方案需要重启程序才可用！",
                                 {name})}};
}

Notice selectPlanAgainNotice() {
    return {NoticeKind::Information, "查找替换", "请重新选择替换方案！"};
}

Notice planFileMissingNotice(const std::string& name) {
    return {NoticeKind::Error, "套用替换方案", formatMessage("找不到“{}”文件！", {name})};
}

// Each offending line is shown on its own line after the message.
Notice badFlagNotice(const std::vector<std::u32string>& lines) {
    std::string shown;
    for (const std::u32string& line : lines) {
        shown += '\n';
        shown += u32ToUtf8(line);
    }
    return {NoticeKind::Warning, "套用替换方案",
            formatMessage("以下开关的值不是整数，未套用：{}", {shown})};
}

Notice editPlanNotice() {
    return {NoticeKind::Information, "编辑预设方案",
            "可直接修改其内容。\n注意：编辑的预设方案需要重启程序才可用！"};
}

Notice editPlanFailedNotice(const std::string& name) {
    return {NoticeKind::Error, "编辑预设方案",
            formatMessage("无法打开预设文件“{}”进行编辑！", {name})};
}

}  // namespace quillmark
