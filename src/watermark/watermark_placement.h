#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/notice.h"
#include "common/random.h"
#include "watermark/watermark_text.h"

#include "encoding/line_ends.h"

namespace quillmark {

class Regex;

inline constexpr std::string_view kWatermarkTitle = "文本水印";

// The file and line locations, by their position in the drop-downs.
enum WatermarkFileLocation : int {
    kFileStart = 0,
    kFileEnd = 1,
    kFirstLine = 2,
    kLastLine = 3,
    kFileStartAndEnd = 4,
    kEveryLine = 5,
    kMiddle = 6,
    kRandomLines = 7,
};

enum WatermarkLineLocation : int {
    kLineStart = 0,
    kLineEnd = 1,
    kFixedPosition = 2,
    kAfterFullStop = 3,
    kAfterPunctuation = 4,
    kRandomPosition = 5,
};

// Where watermarks go in each file and in each line.
struct WatermarkPlacement {
    int fileLocation = kFileStart;  // a WatermarkFileLocation
    long long count = 1;            // watermarks for the middle of a file (kMiddle)
    int lineLocation = kLineStart;  // a WatermarkLineLocation
    long long fixedPosition = 5;    // for kFixedPosition
};

struct WatermarkSettings {
    WatermarkText watermark;
    WatermarkPlacement placement;
    // How the files' line ends are written.
    LineEndStyle lineEnds = LineEndStyle::CrLf;
};

const std::vector<std::u32string>& watermarkFileLocationEntries();
const std::vector<std::u32string>& watermarkLineLocationEntries();

// What a file location does with the other controls: whether it places
// watermarks in lines, and whether it reads the count.
bool fileLocationUsesLines(int fileLocation);
bool fileLocationUsesCount(int fileLocation);

// The refusals before anything is generated or written: an empty text; a
// count below 1 where the middle insertion divides by it; a fixed position
// below 0 where a line placement cuts at it; a code length above the limit
// (the lengths are unsigned already). forInsertion: the count and the fixed
// position are checked only for the insertion, which uses them.
std::optional<Notice> checkWatermarkSettings(const WatermarkSettings& settings, bool forInsertion);
// The codes' lengths are read from typed text: above this they would not fit
// in memory, so they are refused rather than taken.
inline constexpr long long kMaxCodeLength = 1'000'000;
std::optional<Notice> checkCodeLength(std::string_view typed, long long length);

// The rows of the preview: 23 fresh watermarks.
inline constexpr std::size_t kWatermarkSamples = 23;
std::vector<std::u32string> watermarkSamples(const WatermarkText& watermark, Random& random);

// The lines of the middle insertion lie this far apart.
std::size_t middleUnit(std::size_t lines, long long count);

// The 32 marks line location 4 puts a watermark after, as one class.
Regex punctuationClass();

// One line (its line break included) with a fresh watermark at its line
// location. punctuation: punctuationClass() made once by the caller, or null
// to make it here.
std::u32string insertLineWatermark(std::u32string_view line, const WatermarkSettings& settings,
                                   const Regex* punctuation, Random& random);

struct PlacedText {
    std::u32string text;
    std::size_t watermarks = 0;
};

// A file's new text by its file location, with the number of watermarks in it.
PlacedText placeWatermarks(std::u32string_view text, const WatermarkSettings& settings,
                           Random& random);

// A watermark character that no text file can hold, whatever its label: a
// lone surrogate, the trace of a typed name or argument that was not UTF-8.
class UnwritableWatermarkError : public Error {
  public:
    explicit UnwritableWatermarkError(char32_t character);
    char32_t character() const { return character_; }

  private:
    char32_t character_;
};

struct PlacedUtf8 {
    std::string text;
    std::size_t watermarks = 0;
};

// The same over UTF-8 text, drawing the same numbers: the same new text, in
// UTF-8. Throws UnwritableWatermarkError for a watermark UTF-8 cannot hold.
PlacedUtf8 placeWatermarksUtf8(std::string_view text, const WatermarkSettings& settings,
                               Random& random);

// placeWatermarksUtf8 over a text that arrives in pieces, cut anywhere, for
// the file locations that need not know the number of lines (all but the
// middle): only the new text is held, never the old one whole.
class Utf8Placement {
  public:
    static bool streams(const WatermarkSettings& settings);

    // sizeHint: about how long the text is.
    Utf8Placement(const WatermarkSettings& settings, Random& random, std::size_t sizeHint);
    ~Utf8Placement();
    Utf8Placement(const Utf8Placement&) = delete;
    Utf8Placement& operator=(const Utf8Placement&) = delete;

    void feed(std::string_view piece);
    PlacedUtf8 finish();

  private:
    void takeLine(std::string_view line);
    void placeLine(std::string_view line);

    const WatermarkSettings& settings_;
    Random& random_;
    std::unique_ptr<Regex> punctuation_;
    PlacedUtf8 placed_;
    std::string partial_;  // a line whose end has not come yet
    std::string waiting_;  // the last complete line, for the last-line location
    std::size_t lines_ = 0;
};

}  // namespace quillmark
