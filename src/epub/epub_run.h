#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "epub/book_outline.h"
#include "output/output_batch.h"

namespace quillmark {

inline constexpr std::string_view kEpubTitle = "制作电子书";

enum class ScriptConversion { Keep, Traditional, Simplified };

struct EpubSettings {
    std::vector<std::string> files;  // list entries, in list order
    std::string outputFolder;        // empty: beside each file (a merged book: beside the first)
    bool merge = false;              // one book, each file a volume unless it has volumes
    std::string title;               // empty: from the first lines, else the file's name
    std::string author;              // empty: from the first lines
    HeadingSettings headings;
    ScriptConversion script = ScriptConversion::Keep;
    bool vertical = false;
    bool indent = true;
    std::string coverPath;   // JPEG or PNG; empty: none
    std::string language;    // empty: zh-TW for traditional output or a Big5 file, else zh-CN
    std::string identifier;  // empty: derived from the content
};

// One entry of a book's table of contents, as the preview shows it.
struct TocRow {
    std::size_t book = 0;  // the book's number, from 0
    std::size_t file = 0;  // list position of its source
    HeadingLevel level = HeadingLevel::Chapter;
    std::size_t depth = 0;
    std::u32string title;
    std::size_t position = 0;  // in its source's decoded text
    std::size_t length = 0;

    friend bool operator==(const TocRow&, const TocRow&) = default;
};

// A book as it will be written.
struct PlannedBook {
    std::string path;
    std::u32string title;
    std::u32string author;
    std::vector<std::size_t> files;  // its sources
};

enum class EpubStatus { Refused, Cancelled, Done, Failed };

struct EpubRun {
    EpubStatus status = EpubStatus::Refused;
    std::optional<Notice> notice;      // refusal or the run's message
    std::vector<PlannedBook> books;    // in list order
    std::vector<TocRow> rows;          // every book's entries, in book order
    std::vector<std::string> written;  // paths of the books written
    std::vector<std::string> failed;   // "path：reason" of each file or book not made
    std::vector<std::string> notKept;  // written, but owner, mode or folder flush not kept
};

// The checks before anything is read: files listed, the output folder,
// the expressions, the cover, the language tag. Nothing when all is well.
std::optional<Notice> checkEpubSettings(const EpubSettings& settings);

// Reads every listed file and gives its books' tables of contents and
// paths; writes nothing. The runner's progress and cancel between files.
EpubRun previewEpubs(const EpubSettings& settings, const RunSettings& run = {});

// Makes the books: one per listed file, or one of all with merge, each a new
// file at its name written through the batch (a link there is refused, never
// followed). Refuses, before writing anything, a book that would land on a
// listed file or two books of one path.
EpubRun makeEpubs(const EpubSettings& settings, const RunSettings& run, OutputBatch& batch);
EpubRun makeEpubs(const EpubSettings& settings, const RunSettings& run = {});

// The level as the preview and the command line name it.
std::string_view levelName(HeadingLevel level);

}  // namespace quillmark
