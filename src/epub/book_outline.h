#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "split/split_plan.h"
#include "text/regex.h"

namespace quillmark {

// The title of the text before a book's first heading.
inline constexpr std::u32string_view kFrontTitle = U"前言";

// One entry of a book's table of contents and the text it holds.
struct BookSection {
    HeadingLevel level = HeadingLevel::Chapter;  // a volume has a page of its own
    std::size_t depth = 0;                       // 0 at the top, 1 inside a volume
    std::u32string title;
    // The title is ours (前言, a merged file's own volume), not a line of the text.
    bool titleAdded = false;
    std::size_t file = 0;      // list position of the file it comes from
    std::size_t position = 0;  // where it starts in its file's text
    std::size_t length = 0;    // code points up to the next section
    std::u32string_view body;  // the text after its heading line, up to the next section
};

// What the first lines of a novel tell: "书名：…", "作者：…", "《…》".
struct TextMetadata {
    std::u32string title;
    std::u32string author;
};
TextMetadata metadataFromText(std::u32string_view text);

// The user's own expressions; empty: the book's built-in ones.
struct HeadingSettings {
    std::string chapterExpression;
    std::string volumeExpression;
};

// The two expressions compiled once for one thread. Throws RegexError.
class HeadingFinder {
  public:
    explicit HeadingFinder(const HeadingSettings& settings);
    std::vector<ChapterHeading> find(std::u32string_view text) const;

  private:
    Regex chapter_;
    Regex volume_;
};

// The sections of one file's text (which the views point into): the text
// before the first heading as a 前言 entry when it holds more than white
// space, then one per heading, chapters inside the volume before them.
std::vector<BookSection> outlineOf(std::u32string_view text,
                                   const std::vector<ChapterHeading>& headings, std::size_t file);

// A file of a merged book under a volume of its own titled title, unless
// it has volumes; the text before its first heading is then that volume's
// page, not a 前言 entry.
void nestAsVolume(std::vector<BookSection>& sections, std::u32string_view title,
                  std::u32string_view text, std::size_t file);

// Whether the text holds anything but white space.
bool hasText(std::u32string_view text);

}  // namespace quillmark
