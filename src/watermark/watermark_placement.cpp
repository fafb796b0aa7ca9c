/*
 * Puts watermarks into a text held either as UTF-32 (placeWatermarks) or as UTF-8
 * (placeWatermarksUtf8 and the streaming Utf8Placement). A file location either treats the text as
 * a whole (start, end, or both) or picks lines; a line location then picks the spot within each
 * chosen line. Utf8Placement takes the text in pieces through feed and must then be finished with
 * finish; it cuts the pieces into lines and, for the last-line location, holds the newest line
 * back until the end. The middle location needs the line count first, so it never streams and goes
 * through placeOver over the whole text. UTF-8 watermarks are encoded strictly: a character that
 * cannot be encoded throws UnwritableWatermarkError naming it.
 */
#include "watermark/watermark_placement.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/spin_value.h"
#include "encoding/big_buffer.h"
#include "encoding/utf8_codec.h"
#include "text/regex.h"

namespace quillmark {
namespace {

// Every refusal is an information notice under the watermark title.
Notice refusal(std::string text) {
    return Notice{NoticeKind::Information, std::string(kWatermarkTitle), std::move(text)};
}

// Offsets into the text, begin inclusive and end exclusive.
struct LineSpan {
    std::size_t begin;
    std::size_t end;  // after its LF, if it has one
};

// The line with w after its first cut characters (all of them when cut is
// beyond its end).
std::u32string withAfter(std::u32string_view line, std::size_t cut, std::u32string_view w) {
    // Clamped, so a fixed position past the line puts w at its end: for "ab\n", a cut of 10
    // becomes 3, after the LF.
    cut = std::min(cut, line.size());
    std::u32string result;
    result.reserve(line.size() + w.size());
    result.append(line.substr(0, cut)).append(w).append(line.substr(cut));
    return result;
}

// Uses the regex compiled once per file when given, otherwise compiles one for this line. The
// result is the end of one randomly drawn mark; a line with no mark takes w at its end, and then
// no number is drawn.
std::size_t afterPunctuation(std::u32string_view line, const Regex* punctuation, Random& random) {
    const std::vector<RegexMatch> marks =
        punctuation ? punctuation->findAll(line) : punctuationClass().findAll(line);
    if (marks.empty()) {
        return line.size();
    }
    return marks[randomBetween(random, 0, marks.size() - 1)].end();
}

}  // namespace

const std::vector<std::u32string>& watermarkFileLocationEntries() {
    // Built on the first call and shared by every later call.
    static const std::vector<std::u32string> entries{U"文件最前面（忽略行位置）",
                                                     U"文件最后面（忽略行位置）",
                                                     U"文件首行",
                                                     U"文件末行",
                                                     U"文件最前面+最后面（忽略行位置）",
                                                     U"每行均插入",
                                                     U"文件中间插入（可设数量）",
                                                     U"随机插入（可设数量）"};
    return entries;
}

const std::vector<std::u32string>& watermarkLineLocationEntries() {
    static const std::vector<std::u32string> entries{
        U"行最前面", U"行最后面", U"固定位置", U"第一个句号后", U"随机标点符号后", U"随机位置"};
    return entries;
}

// The three whole-file locations ignore lines; every other location picks lines.
bool fileLocationUsesLines(int fileLocation) {
    return fileLocation != kFileStart && fileLocation != kFileEnd &&
           fileLocation != kFileStartAndEnd;
}

bool fileLocationUsesCount(int fileLocation) {
    return fileLocation == kMiddle || fileLocation == kRandomLines;
}

// typed is the length as the user entered it, so the messages quote it unchanged. A negative
// length is checked before the upper bound.
std::optional<Notice> checkCodeLength(std::string_view typed, long long length) {
    if (length < 0) {
        return refusal(formatMessage("干扰码字符数“{}”不能小于0！", {typed}));
    }
    if (length > kMaxCodeLength) {
        return refusal(outOfRangeMessage(typed, "0", std::to_string(kMaxCodeLength)));
    }
    return std::nullopt;
}

// An empty watermark text is refused in every case; the placement checks apply only when
// inserting.
std::optional<Notice> checkWatermarkSettings(const WatermarkSettings& settings, bool forInsertion) {
    if (settings.watermark.text.empty()) {
        return refusal("请输入要插入的文本水印！");
    }
    if (!forInsertion) {
        return std::nullopt;
    }
    const WatermarkPlacement& p = settings.placement;
    if (p.fileLocation == kMiddle && p.count < 1) {
        return refusal(formatMessage("中间位置数量“{}”不能小于1！", {std::to_string(p.count)}));
    }
    // A negative fixed position matters only when lines are used and the fixed-position line
    // location is chosen.
    if (fileLocationUsesLines(p.fileLocation) && p.lineLocation == kFixedPosition &&
        p.fixedPosition < 0) {
        return refusal(formatMessage("行中位置“{}”不能小于0！", {std::to_string(p.fixedPosition)}));
    }
    return std::nullopt;
}

std::vector<std::u32string> watermarkSamples(const WatermarkText& watermark, Random& random) {
    std::vector<std::u32string> samples;
    samples.reserve(kWatermarkSamples);
    // Each sample is a fresh watermark, so each one advances random.
    for (std::size_t i = 0; i < kWatermarkSamples; ++i) {
        samples.push_back(creatWatermake(watermark, random));
    }
    return samples;
}

// The whole part of lines ÷ count + 0.5, in whole numbers.
std::size_t middleUnit(std::size_t lines, long long count) {
    const auto n = static_cast<unsigned long long>(count);
    // A count below 1, or at least the line count, gives 1, which marks every line. The count < 1
    // test comes first, so a negative count's unsigned cast never decides anything.
    if (count < 1 || n >= lines) {
        return 1;
    }
    return static_cast<std::size_t>((2 * lines + n) / (2 * n));
}

Regex punctuationClass() {
    return Regex(U"[.,?!:;')\\]}>\"，。！？…”’：—》】、；）］｝〗〉」』]");
}

std::u32string insertLineWatermark(std::u32string_view line, const WatermarkSettings& settings,
                                   const Regex* punctuation, Random& random) {
    // The watermark is drawn before any position, the same order appendPlacedLine keeps.
    const std::u32string w = creatWatermake(settings.watermark, random);
    switch (settings.placement.lineLocation) {
        case kLineStart:
            return withAfter(line, 0, w);
        case kFixedPosition:
            // A negative fixed position is refused by checkWatermarkSettings before any placement.
            return withAfter(line, static_cast<std::size_t>(settings.placement.fixedPosition), w);
        case kAfterFullStop: {
            const std::size_t stop = line.find(U'。');
            return withAfter(line, stop == std::u32string_view::npos ? line.size() : stop + 1, w);
        }
        case kAfterPunctuation:
            return withAfter(line, afterPunctuation(line, punctuation, random), w);
        case kRandomPosition:
            // A line with no character has no offset to draw: the end.
            return withAfter(line, line.empty() ? 0 : randomBetween(random, 0, line.size() - 1) + 1,
                             w);
        default:  // kLineEnd: after the line break
            return withAfter(line, line.size(), w);
    }
}

namespace {

// Whether line i of n gets a watermark by the file location (n and unit
// matter only for the last line and the middle).
bool lineMarked(int location, std::size_t i, std::size_t n, std::size_t unit, Random& random) {
    switch (location) {
        case kFirstLine:
            return i == 0;
        case kLastLine:
            return i + 1 == n;
        case kEveryLine:
            return true;
        case kMiddle:
            return i % unit == 0;
        default:  // kRandomLines: the count is not used
            // Each line is marked on its own when a draw from 0 to 99 falls below 30.
            return randomBetween(random, 0, 99) < 30;
    }
}

// The file locations over a text of either kind: watermark() gives a fresh
// watermark in the text's kind, placeLine(line, out) appends a line with its
// watermark. Both kinds draw the same numbers in the same order.
template <typename Char, typename MakeWatermark, typename PlaceLine>
std::size_t placeOver(std::basic_string_view<Char> text, const WatermarkSettings& settings,
                      Random& random, std::basic_string<Char>& out, MakeWatermark&& watermark,
                      PlaceLine&& placeLine) {
    const int location = settings.placement.fileLocation;
    if (!fileLocationUsesLines(location)) {
        // The start watermark is drawn before the end one, so the UTF-32 and UTF-8 paths spend
        // random in the same order.
        const std::basic_string<Char> before =
            location == kFileEnd ? std::basic_string<Char>() : watermark();
        out.reserve(before.size() + text.size() + 64);
        out.append(before).append(text);
        if (location != kFileStart) {
            out += watermark();
        }
        // The count is the number of watermarks added: 2 for both start and end, otherwise 1.
        return location == kFileStartAndEnd ? 2 : 1;
    }
    std::vector<LineSpan> lines;
    std::size_t begin = 0;
    // A last line with no LF runs to the end of the text. An empty text has no lines, so it gets
    // no watermark from a line location.
    while (begin < text.size()) {
        const std::size_t lf = text.find(Char('\n'), begin);
        const std::size_t end = lf == std::basic_string_view<Char>::npos ? text.size() : lf + 1;
        lines.push_back({begin, end});
        begin = end;
    }
    const std::size_t unit = middleUnit(lines.size(), settings.placement.count);
    // Room for about one eighth more than the text, plus 64.
    reserveBig(out, text.size() + text.size() / 8 + 64);
    std::size_t watermarks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (lineMarked(location, i, lines.size(), unit, random)) {
            placeLine(line, out);
            ++watermarks;
        } else {
            out.append(line);
        }
    }
    return watermarks;
}

// Compiled once per file, and only for the placement that looks for marks.
std::optional<Regex> punctuationFor(const WatermarkSettings& settings) {
    std::optional<Regex> punctuation;
    if (settings.placement.lineLocation == kAfterPunctuation) {
        punctuation.emplace(punctuationClass());
    }
    return punctuation;
}

// encodeUtf8 gives the index of the first character it cannot encode, or npos when the whole text
// is encoded.
std::string strictUtf8(std::u32string_view text) {
    std::string out;
    if (const std::size_t bad = encodeUtf8(text, out, false); bad != std::u32string_view::npos) {
        throw UnwritableWatermarkError(text[bad]);
    }
    return out;
}

std::string utf8Watermark(const WatermarkSettings& settings, Random& random) {
    return strictUtf8(creatWatermake(settings.watermark, random));
}

// One UTF-8 line with its watermark, appended to out. The commonest
// placements need no code points: UTF-8 bytes do.
void appendPlacedLine(std::string_view line, const WatermarkSettings& settings,
                      const Regex* punctuation, Random& random, std::string& out) {
    // Start, end and after-full-stop work on the UTF-8 bytes directly. Each still draws the
    // watermark first, like insertLineWatermark, so both paths use the same random numbers.
    switch (settings.placement.lineLocation) {
        case kLineStart:
            out.append(utf8Watermark(settings, random)).append(line);
            return;
        case kLineEnd:
            out.append(line).append(utf8Watermark(settings, random));
            return;
        case kAfterFullStop: {
            const std::string w = utf8Watermark(settings, random);
            const std::size_t stop = line.find("。");
            // 。 takes 3 bytes in UTF-8, so the cut falls just after it.
            const std::size_t cut = stop == std::string_view::npos ? line.size() : stop + 3;
            out.append(line.substr(0, cut)).append(w).append(line.substr(cut));
            return;
        }
        default: {
            std::u32string decoded;
            // The other line locations need character offsets, so the line is decoded and then
            // re-encoded strictly after placing.
            decodeUtf8(line, decoded, false);
            out += strictUtf8(insertLineWatermark(decoded, settings, punctuation, random));
        }
    }
}

}  // namespace

PlacedText placeWatermarks(std::u32string_view text, const WatermarkSettings& settings,
                           Random& random) {
    // Compiled once here rather than once per line in afterPunctuation.
    const std::optional<Regex> punctuation = punctuationFor(settings);
    const Regex* marks = punctuation ? &*punctuation : nullptr;
    PlacedText placed;
    placed.watermarks = placeOver<char32_t>(
        text, settings, random, placed.text,
        [&] { return creatWatermake(settings.watermark, random); },
        [&](std::u32string_view line, std::u32string& out) {
            out += insertLineWatermark(line, settings, marks, random);
        });
    return placed;
}

UnwritableWatermarkError::UnwritableWatermarkError(char32_t character)
    : Error("水印中有无法写入文本文件的字符"), character_(character) {}

bool Utf8Placement::streams(const WatermarkSettings& settings) {
    // Only the middle location needs the whole line count before it can choose its unit, so it
    // alone cannot stream.
    return settings.placement.fileLocation != kMiddle;
}

Utf8Placement::Utf8Placement(const WatermarkSettings& settings, Random& random,
                             std::size_t sizeHint)
    : settings_(settings), random_(random) {
    // The regex is compiled once for the whole file and kept for every line.
    if (settings.placement.lineLocation == kAfterPunctuation) {
        punctuation_ = std::make_unique<Regex>(punctuationClass());
    }
    reserveBig(placed_.text, sizeHint + sizeHint / 8 + 64);
    const int location = settings.placement.fileLocation;
    // For the start and start-plus-end locations, the start watermark is written before any text
    // arrives, as placeOver's order requires.
    if (!fileLocationUsesLines(location) && location != kFileEnd) {
        placed_.text += utf8Watermark(settings_, random_);
        ++placed_.watermarks;
    }
}

Utf8Placement::~Utf8Placement() = default;

void Utf8Placement::placeLine(std::string_view line) {
    appendPlacedLine(line, settings_, punctuation_.get(), random_, placed_.text);
    ++placed_.watermarks;
}

// Lines in order; the last line is known only at the end, so it waits.
void Utf8Placement::takeLine(std::string_view line) {
    const int location = settings_.placement.fileLocation;
    if (location == kLastLine) {
        placed_.text += waiting_;
        waiting_.assign(line);
        return;
    }
    // n = 0 and unit = 1 never matter here: the last-line location returned above, and the middle
    // location never streams.
    if (lineMarked(location, lines_++, 0, 1, random_)) {
        placeLine(line);
    } else {
        placed_.text += line;
    }
}

void Utf8Placement::feed(std::string_view piece) {
    // For whole-file locations the text passes through unchanged; finish adds the end watermark.
    if (!fileLocationUsesLines(settings_.placement.fileLocation)) {
        placed_.text += piece;
        return;
    }
    while (!piece.empty()) {
        const std::size_t lf = piece.find('\n');
        if (lf == std::string_view::npos) {
            // The rest of a line with no LF yet waits in partial_ for the next piece or for
            // finish.
            partial_ += piece;
            return;
        }
        if (partial_.empty()) {
            takeLine(piece.substr(0, lf + 1));
        } else {
            partial_ += piece.substr(0, lf + 1);
            // A line split across pieces is joined in partial_ first, so takeLine always gets one
            // whole line.
            takeLine(partial_);
            partial_.clear();
        }
        piece.remove_prefix(lf + 1);
    }
}

PlacedUtf8 Utf8Placement::finish() {
    const int location = settings_.placement.fileLocation;
    if (!fileLocationUsesLines(location)) {
        if (location != kFileStart) {
            placed_.text += utf8Watermark(settings_, random_);
            ++placed_.watermarks;
        }
        return std::move(placed_);
    }
    // What remains in partial_ is a final line with no LF.
    if (!partial_.empty()) {
        takeLine(partial_);
        partial_.clear();
    }
    // The held line is the file's last one; an empty text leaves waiting_ empty and adds no
    // watermark.
    if (location == kLastLine && !waiting_.empty()) {
        placeLine(waiting_);
    }
    return std::move(placed_);
}

PlacedUtf8 placeWatermarksUtf8(std::string_view text, const WatermarkSettings& settings,
                               Random& random) {
    // Feeds the whole text as a single piece, so an in-memory text is placed exactly as a streamed
    // one would be.
    if (Utf8Placement::streams(settings)) {
        Utf8Placement placement(settings, random, text.size());
        placement.feed(text);
        return placement.finish();
    }
    const std::optional<Regex> punctuation = punctuationFor(settings);
    const Regex* marks = punctuation ? &*punctuation : nullptr;
    PlacedUtf8 placed;
    placed.watermarks = placeOver<char>(
        text, settings, random, placed.text, [&] { return utf8Watermark(settings, random); },
        [&](std::string_view line, std::string& out) {
            appendPlacedLine(line, settings, marks, random, out);
        });
    return placed;
}

}  // namespace quillmark
