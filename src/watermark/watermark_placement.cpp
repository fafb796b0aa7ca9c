#include "watermark/watermark_placement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/spin_value.h"
#include "encoding/big_buffer.h"
#include "encoding/text_errors.h"
#include "encoding/utf8_codec.h"
#include "text/regex.h"

namespace quillmark {
namespace {

enum FileLocation {
    kFileStart = 0,
    kFileEnd = 1,
    kFirstLine = 2,
    kLastLine = 3,
    kFileStartAndEnd = 4,
    kEveryLine = 5,
    kMiddle = 6,
    kRandomLines = 7,
};

enum LineLocation {
    kLineStart = 0,
    kLineEnd = 1,
    kFixedPosition = 2,
    kAfterFullStop = 3,
    kAfterPunctuation = 4,
    kRandomPosition = 5,
};

Notice refusal(std::string text) {
    return Notice{NoticeKind::Information, std::string(kWatermarkTitle), std::move(text)};
}

struct LineSpan {
    std::size_t begin;
    std::size_t end;  // after its LF, if it has one
};

// The line with w after its first cut characters (all of them when cut is
// beyond its end).
std::u32string withAfter(std::u32string_view line, std::size_t cut, std::u32string_view w) {
    cut = std::min(cut, line.size());
    std::u32string result;
    result.reserve(line.size() + w.size());
    result.append(line.substr(0, cut)).append(w).append(line.substr(cut));
    return result;
}

std::size_t afterPunctuation(std::u32string_view line, const Regex* punctuation,
                             Random& random) {
    const std::vector<RegexMatch> marks =
        punctuation ? punctuation->findAll(line) : punctuationClass().findAll(line);
    if (marks.empty()) {
        return line.size();
    }
    return marks[randomBetween(random, 0, marks.size() - 1)].end();
}

}  // namespace

const std::vector<std::u32string>& watermarkFileLocationEntries() {
    static const std::vector<std::u32string> entries{
        U"文件最前面（忽略行位置）",       U"文件最后面（忽略行位置）",
        U"文件首行",                       U"文件末行",
        U"文件最前面+最后面（忽略行位置）", U"每行均插入",
        U"文件中间插入（可设数量）",       U"随机插入（可设数量）"};
    return entries;
}

const std::vector<std::u32string>& watermarkLineLocationEntries() {
    static const std::vector<std::u32string> entries{U"行最前面",     U"行最后面",
                                                     U"固定位置",     U"第一个句号后",
                                                     U"随机标点符号后", U"随机位置"};
    return entries;
}

bool fileLocationUsesLines(int fileLocation) {
    return fileLocation != kFileStart && fileLocation != kFileEnd &&
           fileLocation != kFileStartAndEnd;
}

bool fileLocationUsesCount(int fileLocation) {
    return fileLocation == kMiddle || fileLocation == kRandomLines;
}

std::optional<Notice> checkCodeLength(std::string_view typed, long long length) {
    if (length < 0) {
        return refusal(formatMessage("干扰码字符数“{}”不能小于0！", {typed}));
    }
    if (length > kMaxCodeLength) {
        return refusal(outOfRangeMessage(typed, "0", std::to_string(kMaxCodeLength)));
    }
    return std::nullopt;
}

std::optional<Notice> checkWatermarkSettings(const WatermarkSettings& settings,
                                             bool forInsertion) {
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
    if (fileLocationUsesLines(p.fileLocation) && p.lineLocation == kFixedPosition &&
        p.fixedPosition < 0) {
        return refusal(
            formatMessage("行中位置“{}”不能小于0！", {std::to_string(p.fixedPosition)}));
    }
    return std::nullopt;
}

std::vector<std::u32string> watermarkSamples(const WatermarkText& watermark, Random& random) {
    std::vector<std::u32string> samples;
    samples.reserve(kWatermarkSamples);
    for (std::size_t i = 0; i < kWatermarkSamples; ++i) {
        samples.push_back(creatWatermake(watermark, random));
    }
    return samples;
}

// The whole part of lines ÷ count + 0.5, in whole numbers.
std::size_t middleUnit(std::size_t lines, long long count) {
    const auto n = static_cast<unsigned long long>(count);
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
    const std::u32string w = creatWatermake(settings.watermark, random);
    switch (settings.placement.lineLocation) {
        case kLineStart:
            return withAfter(line, 0, w);
        case kFixedPosition:
            return withAfter(line, static_cast<std::size_t>(settings.placement.fixedPosition), w);
        case kAfterFullStop: {
            const std::size_t stop = line.find(U'。');
            return withAfter(line, stop == std::u32string_view::npos ? line.size() : stop + 1, w);
        }
        case kAfterPunctuation:
            return withAfter(line, afterPunctuation(line, punctuation, random), w);
        case kRandomPosition:
            // A line with no character has no offset to draw: the end.
            return withAfter(
                line, line.empty() ? 0 : randomBetween(random, 0, line.size() - 1) + 1, w);
        default:  // kLineEnd: after the line break
            return withAfter(line, line.size(), w);
    }
}

namespace {

// Whether line i of n gets a watermark by the file location.
class LineChooser {
  public:
    LineChooser(const WatermarkPlacement& placement, std::size_t lines)
        : location_(placement.fileLocation),
          lines_(lines),
          unit_(middleUnit(lines, placement.count)) {}

    bool marks(std::size_t i, Random& random) const {
        switch (location_) {
            case kFirstLine:
                return i == 0;
            case kLastLine:
                return i + 1 == lines_;
            case kEveryLine:
                return true;
            case kMiddle:
                return i % unit_ == 0;
            default:  // kRandomLines: the count is not used
                return randomBetween(random, 0, 99) < 30;
        }
    }

  private:
    int location_;
    std::size_t lines_;
    std::size_t unit_;
};

// The file locations over a text of either kind: watermark() gives a fresh
// watermark in the text's kind, placeLine(line, out) appends a line with its
// watermark. Both kinds draw the same numbers in the same order.
template <typename Char, typename MakeWatermark, typename PlaceLine>
std::size_t placeOver(std::basic_string_view<Char> text, const WatermarkSettings& settings,
                      Random& random, std::basic_string<Char>& out, MakeWatermark&& watermark,
                      PlaceLine&& placeLine) {
    const int location = settings.placement.fileLocation;
    if (!fileLocationUsesLines(location)) {
        const std::basic_string<Char> before =
            location == kFileEnd ? std::basic_string<Char>() : watermark();
        out.reserve(before.size() + text.size() + 64);
        out.append(before).append(text);
        if (location != kFileStart) {
            out += watermark();
        }
        return location == kFileStartAndEnd ? 2 : 1;
    }
    std::vector<LineSpan> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find(Char('\n'), begin);
        const std::size_t end = lf == std::basic_string_view<Char>::npos ? text.size() : lf + 1;
        lines.push_back({begin, end});
        begin = end;
    }
    const LineChooser chooser(settings.placement, lines.size());
    reserveBig(out, text.size() + text.size() / 8 + 64);
    std::size_t watermarks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (chooser.marks(i, random)) {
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

std::string strictUtf8(std::u32string_view text) {
    std::string out;
    if (const std::size_t bad = encodeUtf8(text, out, false); bad != std::u32string_view::npos) {
        throw UnencodableTextError({}, "UTF-8", text[bad], bad);
    }
    return out;
}

}  // namespace

PlacedText placeWatermarks(std::u32string_view text, const WatermarkSettings& settings,
                           Random& random) {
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

PlacedUtf8 placeWatermarksUtf8(std::string_view text, const WatermarkSettings& settings,
                               Random& random) {
    const std::optional<Regex> punctuation = punctuationFor(settings);
    const Regex* marks = punctuation ? &*punctuation : nullptr;
    const auto watermark = [&] { return strictUtf8(creatWatermake(settings.watermark, random)); };
    const int lineLocation = settings.placement.lineLocation;
    PlacedUtf8 placed;
    placed.watermarks = placeOver<char>(
        text, settings, random, placed.text, watermark,
        [&](std::string_view line, std::string& out) {
            // The commonest placements need no code points: UTF-8 bytes do.
            if (lineLocation == kLineStart) {
                out.append(watermark()).append(line);
            } else if (lineLocation == kLineEnd) {
                out.append(line).append(watermark());
            } else if (lineLocation == kAfterFullStop) {
                const std::size_t stop = line.find("。");
                const std::size_t cut = stop == std::string_view::npos ? line.size() : stop + 3;
                out.append(line.substr(0, cut)).append(watermark()).append(line.substr(cut));
            } else {
                std::u32string decoded;
                decodeUtf8(line, decoded, false);
                out += strictUtf8(insertLineWatermark(decoded, settings, marks, random));
            }
        });
    return placed;
}

}  // namespace quillmark
