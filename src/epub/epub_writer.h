#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/book_outline.h"

namespace quillmark {

// A content file is closed at a paragraph's end before it grows past this:
// some readers refuse files of 300 KB and more.
inline constexpr std::size_t kMaxContentBytes = 250 * 1024;

// The time every book says it was made, and every member of its archive:
// the same text and options give the same bytes.
inline constexpr std::string_view kBookModified = "2000-01-01T00:00:00Z";

struct BookCover {
    std::string bytes;
    std::string mediaType;  // image/jpeg or image/png
    std::string extension;  // jpg or png
};

// A JPEG or PNG by its first bytes; nothing for anything else.
std::optional<BookCover> coverFromBytes(std::string bytes);

struct EpubOptions {
    std::string language = "zh-CN";
    bool vertical = false;   // top to bottom, pages from right to left
    bool indent = true;      // paragraphs begin 2em in
    std::string identifier;  // empty: a UUID derived from the book's content
    std::optional<BookCover> cover;
};

struct Book {
    std::u32string title;  // never empty
    std::u32string author;
    std::vector<BookSection> sections;  // in reading order
};

// One file of the archive, in its order.
struct EpubMember {
    std::string name;
    std::string bytes;
};

// The members of the EPUB 3 of the book: mimetype, container, package,
// navigation document and NCX, style sheet, cover, one content file per
// section (more for a long one, cut between paragraphs). Every XML member
// is checked by the XML parser; throws MalformedXmlError if one fails.
std::vector<EpubMember> epubMembers(const Book& book, const EpubOptions& options);

// The archive: mimetype first and stored, the rest compressed, every
// member dated kBookModified.
std::string zipEpub(const std::vector<EpubMember>& members);

inline std::string writeEpub(const Book& book, const EpubOptions& options) {
    return zipEpub(epubMembers(book, options));
}

// The paragraphs of a section's text: each line without the white space
// around it, blank lines dropped.
std::vector<std::u32string_view> paragraphsOf(std::u32string_view body);

}  // namespace quillmark
