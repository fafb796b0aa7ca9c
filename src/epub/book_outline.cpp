/*
 * Finds a novel's title and author in its first non-blank lines, compiles the chapter and volume
 * expressions, and turns one file's text and its found headings into table-of-contents sections.
 * outlineOf gives an optional front entry, then one section per heading. For a merged book,
 * nestAsVolume is applied afterwards to put the whole file under a volume of its own. Each
 * section's body is a view into the text it was made from, so that text must outlive the sections.
 */
#include "epub/book_outline.h"

#include <algorithm>

#include "text/utf.h"

namespace quillmark {
namespace {

// The first lines looked at for a title and an author.
constexpr std::size_t kMetadataLines = 10;
// Longer is a sentence, not a name.
constexpr std::size_t kMetadataLengthMax = 60;

// White space is judged by isRegexSpace on both ends; an all-space view comes back empty.
std::u32string_view trimmed(std::u32string_view text) {
    while (!text.empty() && isRegexSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isRegexSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "书名：X" gives X when the line starts with one of the labels.
std::u32string_view labelled(std::u32string_view line,
                             std::initializer_list<std::u32string_view> labels) {
    // Each label is tried as a prefix, and white space may stand between the label and the
    // full-width or ASCII colon: "作者 ：张三" with label "作者" gives "张三". A label that is not followed
    // by a colon falls through to the next label. When nothing matches, the empty result is
    // ignored by takeIfShort.
    for (std::u32string_view label : labels) {
        if (line.substr(0, label.size()) != label) {
            continue;
        }
        std::u32string_view rest = trimmed(line.substr(label.size()));
        if (!rest.empty() && (rest.front() == U'：' || rest.front() == U':')) {
            return trimmed(rest.substr(1));
        }
    }
    return {};
}

std::u32string_view withoutBookQuotes(std::u32string_view title) {
    // The size check keeps a lone "《" from being treated as a pair. Only quotes at both ends are
    // removed, and the inside is trimmed again.
    if (title.size() >= 2 && title.front() == U'《' && title.back() == U'》') {
        return trimmed(title.substr(1, title.size() - 2));
    }
    return title;
}

void takeIfShort(std::u32string& target, std::u32string_view value) {
    // The first value found wins, and a filled field is never overwritten. A value longer than 60
    // code points is skipped, so a later line can still fill the field.
    if (target.empty() && !value.empty() && value.size() <= kMetadataLengthMax) {
        target = value;
    }
}

}  // namespace

bool hasText(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return !isRegexSpace(c); });
}

TextMetadata metadataFromText(std::u32string_view text) {
    TextMetadata metadata;
    std::size_t seen = 0;
    // Only non-blank lines count toward the ten, so blank lines before the title do not use them
    // up. On the last line end is text.size(), so at becomes size + 1 and the loop stops.
    for (std::size_t at = 0; at < text.size() && seen < kMetadataLines;) {
        std::size_t end = text.find(U'\n', at);
        end = end == std::u32string_view::npos ? text.size() : end;
        const std::u32string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            continue;
        }
        ++seen;
        takeIfShort(metadata.title, withoutBookQuotes(labelled(line, {U"书名", U"書名"})));
        takeIfShort(metadata.author, labelled(line, {U"作者", U"作　者", U"作 者"}));
        // line is non-empty here, so front() is valid.
        if (line.front() == U'《') {
            // 《书名》, perhaps with the author after it.
            const std::size_t close = line.find(U'》');
            if (close != std::u32string_view::npos) {
                // close is at least 1 because position 0 holds "《". "《》" gives an empty title,
                // which takeIfShort ignores.
                takeIfShort(metadata.title, trimmed(line.substr(1, close - 1)));
                const std::u32string_view rest = trimmed(line.substr(close + 1));
                // This covers a line such as "《X》作者：Y"; only the plain "作者" label is tried after
                // the closing quote.
                takeIfShort(metadata.author, labelled(rest, {U"作者"}));
            }
        }
    }
    return metadata;
}

// An empty expression falls back to the built-in one. Multiline mode lets line anchors match at
// every line. A bad expression throws here, which is how checkEpubSettings tests the settings.
HeadingFinder::HeadingFinder(const HeadingSettings& settings)
    : chapter_(utf8ToU32(settings.chapterExpression.empty() ? bookChapterExpression()
                                                            : settings.chapterExpression),
               RegexOptions{.multiline = true}),
      volume_(utf8ToU32(settings.volumeExpression.empty() ? bookVolumeExpression()
                                                          : settings.volumeExpression),
              RegexOptions{.multiline = true}) {}

std::vector<ChapterHeading> HeadingFinder::find(std::u32string_view text) const {
    return findChapterHeadings(text, {.chapter = &chapter_, .volume = &volume_, .ownLines = true});
}

std::vector<BookSection> outlineOf(std::u32string_view text,
                                   const std::vector<ChapterHeading>& headings, std::size_t file) {
    std::vector<BookSection> sections;
    // With no headings, the whole text is the front part, so a text without headings gives one 前言
    // entry or, if it is blank, no sections at all.
    const std::size_t first = headings.empty() ? text.size() : headings.front().begin;
    if (hasText(text.substr(0, first))) {
        sections.push_back({.title = std::u32string(kFrontTitle),
                            .titleAdded = true,
                            .file = file,
                            .length = first,
                            .body = text.substr(0, first)});
    }
    // Once a volume heading has been seen, every later chapter gets depth 1, while chapters before
    // the first volume stay at 0. Headings chapter, volume, chapter give depths 0, 0, 1.
    bool inVolume = false;
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const ChapterHeading& heading = headings[i];
        // length runs from this heading's start to the next heading's start. body starts after
        // heading.end, so it excludes the heading line.
        const std::size_t next = i + 1 < headings.size() ? headings[i + 1].begin : text.size();
        const bool volume = heading.level == HeadingLevel::Volume;
        inVolume = inVolume || volume;
        sections.push_back(
            {.level = heading.level,
             .depth = volume || !inVolume ? 0u : 1u,
             .title = std::u32string(text.substr(heading.begin, heading.end - heading.begin)),
             .file = file,
             .position = heading.begin,
             .length = next - heading.begin,
             .body = text.substr(heading.end, next - heading.end)});
    }
    return sections;
}

void nestAsVolume(std::vector<BookSection>& sections, std::u32string_view title,
                  std::u32string_view text, std::size_t file) {
    // A file with volumes of its own keeps its sections untouched.
    const bool hasVolumes = std::any_of(sections.begin(), sections.end(), [](const BookSection& s) {
        return s.level == HeadingLevel::Volume;
    });
    if (hasVolumes) {
        return;
    }
    // Every section moves to depth 1, including a front entry that is about to become the volume.
    for (BookSection& section : sections) {
        section.depth = 1;
    }
    BookSection volume{.level = HeadingLevel::Volume,
                       .title = std::u32string(title),
                       .titleAdded = true,
                       .file = file};
    // Only a front entry has titleAdded set, because heading sections keep the default false. The
    // volume then takes over the front entry's length and body and keeps position 0.
    if (!sections.empty() && sections.front().titleAdded) {
        // The text before the first heading.
        volume.length = sections.front().length;
        volume.body = sections.front().body;
        sections.front() = std::move(volume);
        return;
    }
    // With no front text, an empty volume is inserted at the top. substr(0, 0) gives an empty view
    // whose data still points into text.
    volume.body = text.substr(0, 0);
    sections.insert(sections.begin(), std::move(volume));
}

}  // namespace quillmark
