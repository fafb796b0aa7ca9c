#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "encoding/text_file.h"
#include "output/file_stamp.h"

#include "encoding/line_ends.h"

namespace quillmark {

inline constexpr std::string_view kSplitTitle = "文件分割";
inline constexpr std::string_view kSplitDoneTitle = "分割文件";

// The longest name, in bytes, a file system holds: a piece's name must fit.
inline constexpr std::size_t kMaxNameBytes = 255;

enum class SplitRule { Chapters = 0, Lines = 1, Characters = 2 };

// The drop-downs of the split tab, in order.
const std::vector<std::string>& splitRuleEntries();
const std::vector<std::string>& splitNamingEntries();
const std::vector<std::string>& chapterExpressionPresets();
const std::vector<std::string>& charRatioEntries();
inline constexpr int kDefaultSplitNaming = 5;
inline constexpr int kDefaultCharRatio = 2;  // "100"

// The tab's values when "开始分割" is pressed, numbers as typed.
struct SplitSettings {
    std::vector<std::string> files;  // list entries, in list order
    SplitRule rule = SplitRule::Chapters;
    bool outputToSourceFolder = true;  // "按原目录输出"
    std::string outputFolder;
    // The fewest characters an output folder's text may have. The window's
    // field names a folder by its whole path, so a single character there is
    // a slip; on a command line "." or "o" is a folder.
    std::size_t shortestOutputFolder = 1;
    std::string expression = chapterExpressionPresets().front();
    std::string chapterCount = "1";
    std::string lineCount = "1";
    bool ignoreBlankLines = true;  // "忽略空行": blank lines kept but not counted
    std::string charCount = "100";
    std::string charRatio = "100";
    int naming = kDefaultSplitNaming;
    std::string indexStart = "1";
    std::string indexWidth = "2";
    // How the pieces' line ends are written; keep: as at their place in the source.
    LineEndStyle lineEnds = LineEndStyle::CrLf;
};

// The widest index a name is given: no name holds more characters.
inline constexpr long long kMaxSplitIndexWidth = 255;

struct SplitNaming {
    int rule = kDefaultSplitNaming;
    long long start = 1;  // S: the first piece's number
    long long width = 2;  // W: zero-filled to this many characters, never cut
};

// One piece: [start, end) of its source's decoded text, in code points.
struct SplitPiece {
    std::size_t file = 0;  // list position of its source
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t unit = 0;  // piece number
    std::string name;      // new file name, as bytes
    std::string path;      // where it is written
    // The earlier piece of the same path and the same stretch of the same
    // file (a file listed twice): that one writes it.
    std::optional<std::size_t> repeats;
};

// What planning found out about one listed file.
struct PlannedFile {
    FileStamp stamp;         // taken before it was read
    std::size_t length = 0;  // of its decoded text
    std::string problem;     // why it could not be read or cut; empty when it was
    // The reading made for planning, kept for the writing while the texts
    // kept stay within kKeptTextBytes; the writing reads the others again.
    std::shared_ptr<const DecodedFile> text;
};

inline constexpr std::size_t kKeptTextBytes = std::size_t{256} << 20;

struct SplitPlan {
    std::vector<SplitPiece> pieces;              // in plan order; the running count is their number
    std::vector<PlannedFile> files;              // one per listed file
    LineEndStyle lineEnds = LineEndStyle::CrLf;  // of the pieces, as the settings say
};

enum class SplitStatus { Refused, Cancelled, Done, Failed };

struct SplitPlanResult {
    SplitStatus status = SplitStatus::Refused;
    std::optional<Notice> notice;  // why it was refused
    SplitPlan plan;
};

// The start checks in their order, then the numbers and the expression;
// then every listed file read and cut, in list order (run on the runner's
// threads, numbered in list order). Nothing is written.
SplitPlanResult planSplit(const SplitSettings& settings, const RunSettings& run = {});

// Building blocks, exposed for their own tests. Each gives the pieces of
// one text as [start, end) with, for chapters, the title of each.
struct TextPiece {
    std::size_t start = 0;
    std::size_t end = 0;
    std::u32string title;

    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};
class Regex;
std::vector<TextPiece> chapterPieces(std::u32string_view text, const Regex& expression,
                                     std::size_t perPiece);

// The chapter planner's two levels: a volume holds the chapters after it.
enum class HeadingLevel { Volume = 1, Chapter = 2 };

// A heading found: where it stands in the text, in code points.
struct ChapterHeading {
    std::size_t begin = 0;
    std::size_t end = 0;
    HeadingLevel level = HeadingLevel::Chapter;

    friend bool operator==(const ChapterHeading&, const ChapterHeading&) = default;
};

struct HeadingExpressions {
    const Regex* chapter = nullptr;  // multi-line, as the split compiles it
    const Regex* volume = nullptr;   // none: chapters only
    // Only a short line of its own is a heading, which then spans that line
    // without its surrounding white space; a line both find is a volume.
    // Off: every match is a heading, as the split cuts.
    bool ownLines = false;
};

// Every heading in text order.
std::vector<ChapterHeading> findChapterHeadings(std::u32string_view text,
                                                const HeadingExpressions& expressions);

// The expressions a book's headings are found by when the user gives none:
// the split's numbered forms and more (formal and full-width numerals,
// 楔子, 番外, numbered and bracketed headings), volumes apart.
const std::string& bookChapterExpression();
const std::string& bookVolumeExpression();

// Whether a line, without its line feed, can be a heading: short, and not
// a sentence (no full stop, no clause that runs on).
bool isHeadingLine(std::u32string_view line);
std::vector<TextPiece> linePieces(std::u32string_view text, std::size_t perPiece,
                                  bool ignoreBlankLines);
std::vector<TextPiece> charPieces(std::size_t length, std::size_t perPiece);

// A heading's text with line feeds, double quotes and < > / \ | : * ?
// removed.
std::u32string chapterTitle(std::u32string_view heading);

// White space as the expressions' "\s" reads it.
bool isRegexSpace(char32_t c);

// The piece size: decimal × ratio in double precision, truncated; nothing
// when either is no finite number or the size is below 1.
std::optional<std::size_t> charPieceSize(std::string_view count, std::string_view ratio);

// The new file name for a piece of the source entry. A title that gives no
// usable name (empty under rule 4, a control character, too long a name)
// is replaced by the piece number.
std::string getNewFileName(const SplitNaming& naming, std::string_view entry,
                           std::size_t runningCount, std::size_t unit, std::u32string_view title);

}  // namespace quillmark
