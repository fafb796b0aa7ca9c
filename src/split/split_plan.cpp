/*
 * Turns the split settings into a plan. checkSettings parses the typed values and refuses bad
 * input, cutFile reads one listed file and cuts it into code-point ranges by chapter headings,
 * line counts or character counts, and planSplit numbers and names every piece, then records each
 * file's stamp, length and problem. A piece points at its source by its index into plan.files,
 * which follows the order of settings.files. Decoded texts are kept in the plan only up to a
 * shared byte budget. The heading finder merges volume and chapter matches, and the two book
 * expressions built at the end describe such headings.
 */
#include "split/split_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

#include "common/spin_value.h"
#include "encoding/text_file.h"
#include "filelist/entry_path.h"
#include "filelist/numbered_name.h"
#include "text/regex.h"
#include "text/utf.h"

namespace quillmark {
namespace {

Notice warning(std::string_view title, std::string text) {
    return {NoticeKind::Warning, std::string(title), std::move(text)};
}

// Trims only space, tab, LF and CR, not the wider set that isRegexSpace accepts.
std::string_view trimmedOfWhiteSpace(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// std::from_chars takes no leading '+', so one is stripped here, but "+-" stays refused. The whole
// trimmed text must be consumed and the value must be finite, so "inf", "nan" and "12abc" give
// nullopt, while " +2.5 " gives 2.5. A leading '-' still parses, and charPieceSize then refuses
// the result below 1.
std::optional<double> readDecimal(std::string_view text) {
    text = trimmedOfWhiteSpace(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Parsed and checked settings; planning needs nothing else.
struct Parameters {
    SplitRule rule = SplitRule::Chapters;
    std::u32string expression;
    std::size_t perPiece = 1;  // N, L or C
    bool ignoreBlankLines = true;
    SplitNaming naming;
};

// Exactly one of the two members is set: parameters on success, refusal otherwise.
struct Checked {
    std::optional<Parameters> parameters;
    std::optional<Notice> refusal;
};

Checked refused(Notice notice) {
    return {std::nullopt, std::move(notice)};
}

// A count typed in a spin box: a whole number of at least 1.
std::optional<std::size_t> readCount(std::string_view text, std::string_view what,
                                     std::optional<Notice>& refusal) {
    // A text that is not a plain number is refused with the message typedNumberMessage builds, and
    // a number below 1, such as "0", is refused naming the field.
    const TypedNumber<long long> number = readSpinNumber(text);
    if (number.kind != TypedNumber<long long>::Kind::Number) {
        refusal = information(kSplitTitle, typedNumberMessage(text, number));
        return std::nullopt;
    }
    if (number.value < 1) {
        refusal =
            information(kSplitTitle, formatMessage("{}不能小于1：“{}”", {what, std::string(text)}));
        return std::nullopt;
    }
    return static_cast<std::size_t>(number.value);
}

std::optional<SplitNaming> readNaming(const SplitSettings& settings,
                                      std::optional<Notice>& refusal) {
    // The start may be any whole number, including a negative one. Only the width has an upper
    // bound, kMaxSplitIndexWidth.
    const TypedNumber<long long> start = readSpinNumber(settings.indexStart);
    if (start.kind != TypedNumber<long long>::Kind::Number) {
        refusal = information(kSplitTitle, typedNumberMessage(settings.indexStart, start));
        return std::nullopt;
    }
    const TypedNumber<long long> width = readSpinNumber(settings.indexWidth);
    if (width.kind != TypedNumber<long long>::Kind::Number) {
        refusal = information(kSplitTitle, typedNumberMessage(settings.indexWidth, width));
        return std::nullopt;
    }
    if (width.value > kMaxSplitIndexWidth) {
        refusal = information(
            kSplitTitle, formatMessage("序号字符数不能大于{}：“{}”",
                                       {std::to_string(kMaxSplitIndexWidth), settings.indexWidth}));
        return std::nullopt;
    }
    // A width below 1 fills nothing, as a number is never cut.
    return SplitNaming{settings.naming, start.value, std::max(width.value, 0LL)};
}

// Checks run in a fixed order and the first failure is returned: an empty file list, then an
// output folder shorter (in code points) than max(shortestOutputFolder, 1) when not writing beside
// the sources, then the rule's own count, then naming, then the expression.
Checked checkSettings(const SplitSettings& settings) {
    if (settings.files.empty()) {
        return refused(information(kSplitTitle, "请加入要分割的文件！"));
    }
    if (!settings.outputToSourceFolder &&
        utf8ToU32(settings.outputFolder).size() <
            std::max<std::size_t>(settings.shortestOutputFolder, 1)) {
        return refused(information(kSplitTitle, "请指定输入文件夹！"));
    }
    // Naming 4 and 5 build names from chapter titles, so only the chapter rule may use them.
    const bool byChapterName = settings.naming == 4 || settings.naming == 5;
    Parameters parameters{.rule = settings.rule, .ignoreBlankLines = settings.ignoreBlankLines};
    std::optional<Notice> refusal;
    std::optional<std::size_t> perPiece;
    switch (settings.rule) {
        case SplitRule::Chapters:
            if (settings.expression.empty()) {
                return refused(information("按章节分割", "请输入正则表达式！"));
            }
            perPiece = readCount(settings.chapterCount, "章节数", refusal);
            break;
        case SplitRule::Lines:
            if (byChapterName) {
                return refused(warning("按行分割", "按行分割时不能以章节名来命名！"));
            }
            perPiece = readCount(settings.lineCount, "行数", refusal);
            break;
        case SplitRule::Characters:
            if (byChapterName) {
                return refused(warning("按字符分割", "按字符数分割时不能以章节名来命名！"));
            }
            // Unlike the other two rules, no refusal comes back from charPieceSize, so the message
            // is made here.
            perPiece = charPieceSize(settings.charCount, settings.charRatio);
            if (!perPiece) {
                refusal = information(
                    kSplitTitle, formatMessage("分割字符数须是数字，且乘以倍率后不小于1：“{}”×{}",
                                               {settings.charCount, settings.charRatio}));
            }
            break;
    }
    // Every branch that leaves perPiece empty has set refusal, so dereferencing it is sound.
    if (!perPiece) {
        return refused(std::move(*refusal));
    }
    parameters.perPiece = *perPiece;
    const std::optional<SplitNaming> naming = readNaming(settings, refusal);
    if (!naming) {
        return refused(std::move(*refusal));
    }
    parameters.naming = *naming;
    if (settings.rule == SplitRule::Chapters) {
        parameters.expression = utf8ToU32(settings.expression);
        // The expression is compiled once here only to surface a syntax error as a refusal.
        // cutFile compiles its own copy per file.
        try {
            Regex(parameters.expression, RegexOptions{.multiline = true});
        } catch (const RegexError& error) {
            return refused(information("按章节分割", error.what()));
        }
    }
    return {std::move(parameters), std::nullopt};
}

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// counter is 1-based, so counter - 1 is passed as the offset from naming.start.
std::u32string numberText(const SplitNaming& naming, std::size_t counter) {
    return indexedName(U"#", U"", naming.start, counter - 1,
                       static_cast<std::size_t>(naming.width));
}

// Cases 0, 1 and the default number by runningCount, while 2, 3 and 5 number by unit. Cases 0 and
// 2 put the number before the whole name, 1 and 3 insert it between base and extension, 4 uses the
// title alone and 5 the number and title, each with the source's extension.
std::u32string composeName(const SplitNaming& naming, std::u32string_view name,
                           std::size_t runningCount, std::size_t unit, std::u32string_view title) {
    const NameParts parts = splitStem(name);
    switch (naming.rule) {
        case 0:
            return numberText(naming, runningCount) + U" " + std::u32string(name);
        case 1:
            return parts.base + U" " + numberText(naming, runningCount) + parts.extension;
        case 2:
            return numberText(naming, unit) + U" " + std::u32string(name);
        case 3:
            return parts.base + U" " + numberText(naming, unit) + parts.extension;
        case 4:
            return std::u32string(title) + parts.extension;
        case 5:
            return numberText(naming, unit) + U" " + std::u32string(title) + parts.extension;
        default:
            return numberText(naming, runningCount) + parts.extension;
    }
}

// Only the title-based rules are checked. Rule 4 needs a title that is not empty, "." or "..".
// Both rules refuse control characters and a composed name over kMaxNameBytes in UTF-8.
bool usableTitle(const SplitNaming& naming, std::u32string_view title, std::u32string_view name) {
    if (naming.rule != 4 && naming.rule != 5) {
        return true;
    }
    if (naming.rule == 4 && (title.empty() || title == U"." || title == U"..")) {
        return false;
    }
    for (char32_t c : title) {
        if (isControl(c)) {
            return false;
        }
    }
    return u32ToUtf8(name).size() <= kMaxNameBytes;
}

// One listed file read and cut; numbered later, in list order.
struct FileCut {
    PlannedFile file;
    std::vector<TextPiece> pieces;
};

// Any failure leaves the file with a problem message and no pieces, so no partial cut of it is
// planned.
FileCut cutFile(const std::string& entry, const Parameters& parameters) {
    FileCut cut;
    try {
        auto kept = std::make_shared<DecodedFile>(readTextFile(entry, kGbkFallback));
        const DecodedFile& decoded = *kept;
        // The file read, as it was when opened: a change made while it was
        // read shows too.
        cut.file.stamp = stampOf(decoded.opened);
        // The length is in code points, the unit every piece's start and end use.
        cut.file.length = decoded.text.size();
        switch (parameters.rule) {
            case SplitRule::Chapters: {
                // One per file: an expression is not for two threads at once.
                const Regex expression(parameters.expression, RegexOptions{.multiline = true});
                cut.pieces = chapterPieces(decoded.text, expression, parameters.perPiece);
                break;
            }
            case SplitRule::Lines:
                cut.pieces =
                    linePieces(decoded.text, parameters.perPiece, parameters.ignoreBlankLines);
                break;
            case SplitRule::Characters:
                cut.pieces = charPieces(decoded.text.size(), parameters.perPiece);
                break;
        }
        // The decoded text is held on only when the file gave pieces; planSplit may still drop it
        // to keep within the budget.
        if (!cut.pieces.empty()) {
            cut.file.text = std::move(kept);
        }
    } catch (const std::bad_alloc&) {
        cut.file.problem = entry + "：文件太大，无法读入内存";
        cut.pieces.clear();
    } catch (const TextFileError& error) {
        cut.file.problem = error.what();
        cut.pieces.clear();
    } catch (const std::exception& error) {
        cut.file.problem = entry + "：" + error.what();
        cut.pieces.clear();
    }
    return cut;
}

}  // namespace

// The returned lists are built once, on first call, and live for the program.
const std::vector<std::string>& splitRuleEntries() {
    static const std::vector<std::string> entries{"按章节分割（见下方表达式）",
                                                  "按行数分割（下方指定行数）",
                                                  "按字符数分割（下方指定字符数）"};
    return entries;
}

// Seven entries. composeName handles 0 to 5 by case and any other number through its default
// branch.
const std::vector<std::string>& splitNamingEntries() {
    static const std::vector<std::string> entries{"文件名加前缀序号（单个文件的分割序号）",
                                                  "文件名加后缀序号（单个文件的分割序号）",
                                                  "文件名加前缀序号（总序号）",
                                                  "文件名加后缀序号（总序号）",
                                                  "按章节名（仅支持按章节分割）",
                                                  "序号+章节名（仅支持按章节分割）",
                                                  "纯序号，如：001"};
    return entries;
}

const std::vector<std::string>& chapterExpressionPresets() {
    static const std::vector<std::string> entries{
        "^\\s*第[0-9一二三四五六七八九十〇千万百两]+[章节卷集回部篇].*",
        "^\\s*(前言|序章|终章|尾声|后记|简介)",
        "^\\s*第[０１２３４５６７８９]+[章节卷集回部篇].*",
        "^\\s*第[0-9]+[章节卷集回部篇].*",
        "^\\s*第[一二三四五六七八九十〇千万百两]+[章节卷集回部篇].*",
        "^\\s*第[壹贰叁肆伍陆柒捌玖拾佰仟万零]+[章节卷集回部篇].*"};
    return entries;
}

const std::vector<std::string>& charRatioEntries() {
    static const std::vector<std::string> entries{"1",     "10",     "100",    "1000",
                                                  "10000", "100000", "1000000"};
    return entries;
}

bool isRegexSpace(char32_t c) {
    // "\s" with Unicode properties: separators (Z) and horizontal and
    // vertical space.
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::u32string chapterTitle(std::u32string_view heading) {
    constexpr std::u32string_view kRemoved = U"\n\"<>/\\|:*?";
    std::u32string title;
    for (char32_t c : heading) {
        if (kRemoved.find(c) == std::u32string_view::npos) {
            title += c;
        }
    }
    return title;
}

// Text before the first heading joins the first piece, which starts at 0, and each piece holds up
// to perPiece headings and takes the first one's title. With perPiece 2 and headings at 10, 50 and
// 90 in 200 code points, the pieces are [0,90), titled from 10, and [90,200), titled from 90. No
// heading gives no piece.
std::vector<TextPiece> chapterPieces(std::u32string_view text, const Regex& expression,
                                     std::size_t perPiece) {
    std::vector<TextPiece> pieces;
    std::size_t inGroup = 0;
    std::u32string title;
    std::size_t groupStart = 0;  // of the open group: 0 for the first
    for (const ChapterHeading& heading : findChapterHeadings(text, {.chapter = &expression})) {
        // Closing a group only when the next heading arrives lets the last group run to the end of
        // the text.
        if (inGroup == perPiece) {
            // The next heading after a full group ends its piece.
            pieces.push_back({groupStart, heading.begin, std::move(title)});
            groupStart = heading.begin;
            inGroup = 0;
        }
        if (inGroup == 0) {
            title = chapterTitle(text.substr(heading.begin, heading.end - heading.begin));
        }
        ++inGroup;
    }
    if (inGroup > 0) {
        pieces.push_back({groupStart, text.size(), std::move(title)});
    }
    // An empty match followed by one at the same place would give an empty
    // piece; it is merged into the next, which keeps the later title.
    std::vector<TextPiece> merged;
    for (TextPiece& piece : pieces) {
        if (!merged.empty() && merged.back().start == piece.start) {
            merged.back() = std::move(piece);
        } else {
            merged.push_back(std::move(piece));
        }
    }
    return merged;
}

// Each line ends after its '\n'. A line counts as blank only if it has a newline and nothing but
// regex spaces before it, so "\r\n" alone is blank and a final unterminated line never is.
std::vector<TextPiece> linePieces(std::u32string_view text, std::size_t perPiece,
                                  bool ignoreBlankLines) {
    struct Line {
        std::size_t end;
        bool counted;
    };
    std::vector<Line> lines;
    std::size_t contentLines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find(U'\n', at);
        const std::size_t end = feed == std::u32string_view::npos ? text.size() : feed + 1;
        bool blank = feed != std::u32string_view::npos;
        for (std::size_t i = at; blank && i < feed; ++i) {
            blank = isRegexSpace(text[i]);
        }
        // With ignoreBlankLines false, every line counts.
        const bool counted = !(ignoreBlankLines && blank);
        contentLines += counted ? 1 : 0;
        lines.push_back({end, counted});
        at = end;
    }
    std::vector<TextPiece> pieces;
    std::size_t counter = 0;
    std::size_t start = 0;
    for (const Line& line : lines) {
        if (!line.counted) {
            continue;
        }
        ++counter;
        // A piece closes after every perPiece-th counted line and after the last counted one. For
        // "a\n\nb\nc" with perPiece 2, ignoring blanks, the lines end at 2, 3, 5 and 6 and three
        // count, giving [0,5) and [5,6). Blank lines before a counted line join its piece, and
        // text with no counted line gives no piece.
        if (counter % perPiece == 0 || counter == contentLines) {
            pieces.push_back({start, line.end, {}});
            start = line.end;
        }
    }
    // Blank lines after the last counted line belong to the last piece.
    if (!pieces.empty()) {
        pieces.back().end = text.size();
    }
    return pieces;
}

std::vector<TextPiece> charPieces(std::size_t length, std::size_t perPiece) {
    std::vector<TextPiece> pieces;
    for (std::size_t start = 0; start < length;) {
        // Comparing the remainder avoids start + perPiece, which would wrap when perPiece is the
        // maximum size_t. Length 10 with perPiece 4 gives [0,4), [4,8) and [8,10), and length 0
        // gives none.
        const std::size_t end = length - start <= perPiece ? length : start + perPiece;
        pieces.push_back({start, end, {}});
        start = end;
    }
    return pieces;
}

std::optional<std::size_t> charPieceSize(std::string_view count, std::string_view ratio) {
    const std::optional<double> x = readDecimal(count);
    const std::optional<double> r = readDecimal(ratio);
    if (!x || !r) {
        return std::nullopt;
    }
    // The product is truncated: "1.5" × "1000" gives 1500, while "0.5" × "1" gives 0 and is
    // refused.
    const double size = std::trunc(*x * *r);
    if (!std::isfinite(size) || size < 1) {
        return std::nullopt;
    }
    // Beyond any text: one piece per file.
    if (size >= 9.0e18) {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(size);
}

// When a title-based name is not usable, the piece is named again with its unit number standing in
// for the title.
std::string getNewFileName(const SplitNaming& naming, std::string_view entry,
                           std::size_t runningCount, std::size_t unit, std::u32string_view title) {
    const std::u32string name = utf8ToU32(splitEntry(entry).name);
    std::u32string composed = composeName(naming, name, runningCount, unit, title);
    if (!usableTitle(naming, title, composed)) {
        composed = composeName(naming, name, runningCount, unit, numberText(naming, unit));
    }
    return u32ToUtf8(composed);
}

SplitPlanResult planSplit(const SplitSettings& settings, const RunSettings& run) {
    SplitPlanResult result;
    Checked checked = checkSettings(settings);
    if (!checked.parameters) {
        result.notice = std::move(checked.refusal);
        return result;
    }
    const Parameters& parameters = *checked.parameters;
    // Both counters live across calls of the second callback, so numbering and the text budget
    // follow the order in which files reach it.
    std::size_t runningCount = 0;
    std::size_t keptBytes = 0;
    const RunResult<FileCut> cuts = runOverFiles<FileCut>(
        settings.files, run,
        [&](std::size_t, const std::string& entry) { return cutFile(entry, parameters); },
        [&](std::size_t index, FileCut& cut) {
            const std::string& entry = settings.files[index];
            const std::string folder =
                settings.outputToSourceFolder ? splitEntry(entry).folder : settings.outputFolder;
            std::size_t unit = 0;
            for (TextPiece& piece : cut.pieces) {
                ++runningCount;
                // Chapters are numbered over the run, the other two per file.
                unit = parameters.rule == SplitRule::Chapters ? runningCount : unit + 1;
                SplitPiece planned{
                    .file = index, .start = piece.start, .end = piece.end, .unit = unit};
                planned.name =
                    getNewFileName(parameters.naming, entry, runningCount, unit, piece.title);
                planned.path = joinEntry(folder, planned.name);
                result.plan.pieces.push_back(std::move(planned));
            }
            cut.pieces.clear();
            if (cut.file.text) {
                const std::size_t bytes = cut.file.text->text.size() * sizeof(char32_t);
                // A text that would pass kKeptTextBytes is dropped, not the ones kept before it. A
                // later, smaller text may still fit.
                if (keptBytes + bytes > kKeptTextBytes) {
                    cut.file.text.reset();
                } else {
                    keptBytes += bytes;
                }
            }
        });
    // On a cancel the plan's file list is not filled and the status is Cancelled.
    if (cuts.cancelled) {
        result.status = SplitStatus::Cancelled;
        return result;
    }
    // Files are pushed in index order, so plan.files[i] is the file that SplitPiece::file i names.
    // A failure the runner reported replaces the file's own problem.
    for (std::size_t i = 0; i < cuts.outcomes.size(); ++i) {
        PlannedFile file = std::move(cuts.outcomes[i].file);
        if (!cuts.failures[i].empty()) {
            file.problem = cuts.failures[i];
        }
        result.plan.files.push_back(std::move(file));
    }
    result.plan.lineEnds = settings.lineEnds;
    result.status = SplitStatus::Done;
    return result;
}

namespace {

// The longest line taken for a heading, in code points.
constexpr std::size_t kHeadingLineMax = 40;
// A heading with a comma in it is a short title, never a clause.
constexpr std::size_t kHeadingWithCommaMax = 20;

// A heading's line: [begin, end) without its white space around.
struct HeadingLine {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The line a match opens, when the match begins its line (after white
// space only) and the line can be a heading.
std::optional<HeadingLine> headingLineOf(std::u32string_view text, const RegexMatch& match) {
    // The match may start with white space, such as a leading \s*, so the heading begins at its
    // first other character. A match of white space alone is no heading.
    std::size_t first = match.begin();
    while (first < match.end() && isRegexSpace(text[first])) {
        ++first;
    }
    if (first >= match.end()) {
        return std::nullopt;
    }
    // Walking back to the line's start allows only white space, so a match inside a sentence is
    // dropped.
    std::size_t lineStart = first;
    while (lineStart > 0 && text[lineStart - 1] != U'\n') {
        if (!isRegexSpace(text[lineStart - 1])) {
            return std::nullopt;  // the match begins inside a line
        }
        --lineStart;
    }
    std::size_t end = text.find(U'\n', first);
    end = end == std::u32string_view::npos ? text.size() : end;
    while (end > first && isRegexSpace(text[end - 1])) {
        --end;
    }
    if (!isHeadingLine(text.substr(first, end - first))) {
        return std::nullopt;
    }
    // The range covers the rest of the line from the match's start, not only what the expression
    // matched.
    return HeadingLine{first, end};
}

void collectHeadings(std::u32string_view text, const Regex& expression, HeadingLevel level,
                     bool ownLines, std::vector<ChapterHeading>& headings) {
    expression.forEachMatch(text, [&](const RegexMatch& match) {
        // Without ownLines the raw match range is kept; with it, only matches that open a heading
        // line are kept, as that line.
        if (!ownLines) {
            headings.push_back({match.begin(), match.end(), level});
        } else if (const auto line = headingLineOf(text, match)) {
            headings.push_back({line->begin, line->end, level});
        }
        return true;
    });
}

}  // namespace

// "第一章 风起" passes. Any line over 40 code points fails, and so does one holding 。, ； or ;, one with
// a colon right before an opening quote, one ending in a comma or 、, or one with more than one 、.
// A line with a comma passes only up to 20 code points.
bool isHeadingLine(std::u32string_view line) {
    constexpr auto npos = std::u32string_view::npos;
    if (line.empty() || line.size() > kHeadingLineMax) {
        return false;
    }
    // A full stop ends a sentence; a colon before a quote opens a speech.
    if (line.find_first_of(U"。；;") != npos || line.find(U"：“") != npos ||
        line.find(U":“") != npos) {
        return false;
    }
    // A clause that runs on, or a list (一、二、三).
    if (std::u32string_view(U"，、,").find(line.back()) != npos ||
        std::count(line.begin(), line.end(), U'、') > 1) {
        return false;
    }
    return line.find_first_of(U"，,") == npos || line.size() <= kHeadingWithCommaMax;
}

std::vector<ChapterHeading> findChapterHeadings(std::u32string_view text,
                                                const HeadingExpressions& expressions) {
    std::vector<ChapterHeading> headings;
    if (expressions.volume != nullptr) {
        collectHeadings(text, *expressions.volume, HeadingLevel::Volume, expressions.ownLines,
                        headings);
    }
    // Volumes go in first, so their position marks where chapter matches begin in the vector.
    const std::size_t volumes = headings.size();
    if (expressions.chapter != nullptr) {
        collectHeadings(text, *expressions.chapter, HeadingLevel::Chapter, expressions.ownLines,
                        headings);
    }
    if (volumes == 0) {
        return headings;  // one expression's matches: in text order already
    }
    // Volumes first at equal places, so that a line both find is a volume.
    std::stable_sort(
        headings.begin(), headings.end(),
        [](const ChapterHeading& a, const ChapterHeading& b) { return a.begin < b.begin; });
    std::vector<ChapterHeading> merged;
    for (const ChapterHeading& heading : headings) {
        // A heading is kept when it starts at or after the end of the last one kept. Without
        // ownLines, any later start is also kept, so only headings at the same start are dropped.
        // With ownLines, a chapter on a volume's line is dropped.
        if (merged.empty() || heading.begin >= merged.back().end ||
            (heading.begin > merged.back().begin && !expressions.ownLines)) {
            merged.push_back(heading);
        }
    }
    return merged;
}

namespace {

// A number in any of the ways novels write one.
const std::string kNumber =
    "[0-9０-９〇零一二三四五六七八九十百千万萬两兩壹贰貳叁參肆伍陆陸柒捌玖拾佰仟]{1,12}";
// White space, then an opening bracket (【第十三章】).
const std::string kLead = "^[ \\t\\x{3000}\\x{00A0}]*[【\\[〔［(（]?[ \\t\\x{3000}]*";
// What may follow a word that is a heading only on its own (序, 卷一).
const std::string kApart =
    "(?=$|[\\s:：、,，.．·・\\-—_~～【】\\[\\]〔〕［］()（）「」『』“”\"《》])";
// A chapter's numbered form, which a volume's line may hold too.
const std::string kNumberedChapter = "第[ \\t]*" + kNumber + "[ \\t]*[章回节節话話幕]";

}  // namespace

// Built once on first call. Besides "第N章" forms, the alternatives take "chapter" with Arabic or
// Roman numerals, bare numbers of up to four digits before an end, punctuation or spaces (not
// before more digits or date words), short Chinese numerals before punctuation, and a fixed set of
// front and back matter words that must stand apart.
const std::string& bookChapterExpression() {
    static const std::string expression =
        kLead + "(?:" + kNumberedChapter +
        "(?!(?<=章)节课|(?<=回)[合来去到家头]|(?<=[话話])说|(?<=幕)后)" +
        "|(?i:chapter)[ \\t]*(?:[0-9]+|[ivxlc]+)" + kApart +
        // 001, 1. 标题, (1)
        "|[0-9０-９]{1,4}(?:$|[、.．:：)）】\\]〕](?![0-9０-９])|[ "
        "\\t\\x{3000}]+(?![0-9０-９年月日号]))" +
        // 一、标题, （十）
        "|[一二三四五六七八九十百千〇零两]{1,6}(?:$|[、.．:：)）】\\]〕])" +
        "|(?:楔子|序章|序言|序幕|序曲|序|引子|引言|前言|尾声|尾聲|后记|後記|终章|終章|终曲|" +
        "外传|外傳|完本感言|内容简介|作品简介|简介|簡介|作者的话|大结局|结局|附录|尾章|跋)" +
        kApart + "|番外)";
    return expression;
}

// Matches "第N卷" and its kin, "卷N", "上卷" forms and English volume, book or part with a number.
// Lookaheads reject words such as "集团" or "部队" that only begin like a volume.
const std::string& bookVolumeExpression() {
    static const std::string expression =
        kLead + "(?:第[ \\t]*" + kNumber +
        "[ \\t]*[卷部篇集册冊](?!(?<=集)[团合中]|(?<=部)[队门手电车])" + "|卷[ \\t]*" + kNumber +
        kApart + "|[上中下][卷部篇]" + kApart + "|(?i:volume|book|part)[ \\t]*(?:[0-9]+|[ivxlc]+)" +
        kApart + ")" +
        // 第一卷 第三章: the chapter of a volume, not a volume
        "(?!.*" + kNumberedChapter + ")";
    return expression;
}

}  // namespace quillmark
