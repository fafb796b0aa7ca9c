/*
 * Turns a Book into the members of an EPUB 3 archive and packs them into ZIP bytes in memory.
 * epubMembers first runs a ContentWriter over the sections, which builds the XHTML content files
 * and a list of table-of-contents entries. From these it builds the package document, the NCX and
 * navigation documents, the style sheet and the optional cover page. When no identifier is given,
 * it derives one from the finished content. Each XML-like member is passed to checkXml, and
 * zipEpub then writes the members in list order, mimetype first and uncompressed, each with a
 * fixed date and time.
 */
#include "epub/epub_writer.h"

#include <nettle/sha1.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "epub/xml_text.h"
#include "text/utf.h"

namespace quillmark {
namespace {

constexpr std::string_view kMimetype = "application/epub+zip";
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// Every member except mimetype and META-INF/container.xml starts with this folder, and
// containerDocument points at OEBPS/content.opf inside it; the hrefs in the package, nav and NCX
// are relative to it.
constexpr std::string_view kContentFolder = "OEBPS/";

// Named after the content's UUIDs: a book's identifier is the version 5
// UUID of its content in this namespace.
constexpr std::array<unsigned char, 16> kBookNamespace{
    0x5b, 0x0e, 0x3d, 0x6a, 0x91, 0x47, 0x4c, 0x2f, 0xa8, 0x1d, 0x73, 0xe2, 0x0c, 0x55, 0xb9, 0x84};

// A content file's start; the navigation document sits beside the style
// sheet, the content files a folder below it.
std::string documentHead(const EpubOptions& options, std::u32string_view title,
                         std::string_view bodyClass = {},
                         std::string_view styleSheet = "../style.css") {
    // Content files sit in text/, so the default style link is ../style.css; navDocument passes
    // style.css because nav.xhtml sits in OEBPS itself. The title is escaped through
    // appendXmlText, while the language and body class go in unchanged.
    std::string out(kXmlDeclaration);
    out +=
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"";
    out += options.language + "\" xml:lang=\"" + options.language + "\">\n<head>\n<title>";
    appendXmlText(out, title);
    out += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"" +
           std::string(styleSheet) + "\"/>\n</head>\n<body";
    if (!bodyClass.empty()) {
        out += " class=\"" + std::string(bodyClass) + "\"";
    }
    out += ">\n";
    return out;
}

constexpr std::string_view kDocumentEnd = "</body>\n</html>\n";

// Gives the prefix followed by the number, zero-padded to at least four digits: ('x', 7) gives
// "x0007" and ('x', 12345) gives "x12345". The 32-byte buffer holds any size_t.
std::string numbered(char prefix, std::size_t number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%c%04zu", prefix, number);
    return buffer;
}

// A content file of the book.
struct Content {
    // Set by ContentWriter::open to 'x' plus the file's number from 1; it serves as both the
    // manifest id and the spine idref.
    std::string id;
    std::string href;  // from the package's folder
    // The file's XHTML, which grows as paragraphs are added until close appends kDocumentEnd.
    std::string bytes;
};

// A table-of-contents entry: a section and the file it opens in.
struct TocEntry {
    // The section's own depth, before tocDepths clamps it.
    std::size_t depth = 0;
    std::u32string title;
    std::string href;
};

// Writes sections into content files in order. Each section opens a new file and adds one TOC
// entry pointing at it, then writes its heading and paragraphs, starting further files when
// kMaxContentBytes would be passed. The book and options are held by reference, so both must
// outlive the writer.
class ContentWriter {
  public:
    ContentWriter(const Book& book, const EpubOptions& options) : book_(book), options_(options) {}

    void section(const BookSection& section) {
        // Volume sections get body class volume, which the style sheet uses to push their h1 down
        // the page.
        open(section.title, section.level == HeadingLevel::Volume ? "volume" : "");
        // The entry is taken before paragraphs can open more files, so it points at the section's
        // first file.
        toc_.push_back({section.depth, section.title, contents_.back().href});
        // A chapter whose title was added gets no heading, while an added volume title is still
        // shown. For example, Chapter with titleAdded true writes nothing here; Volume with
        // titleAdded true writes an h1 with class added.
        if (!(section.titleAdded && section.level == HeadingLevel::Chapter)) {
            heading(section.level == HeadingLevel::Volume ? "h1" : "h2", section.title,
                    section.titleAdded);
        }
        paragraphs(section);
        close();
    }

    // A book without a section: one page with its title.
    void titlePage() {
        // Used only when the book has no sections, so the book still gets one content file and one
        // TOC entry.
        open(book_.title, "volume");
        toc_.push_back({0, book_.title, contents_.back().href});
        heading("h1", book_.title, true);
        close();
    }

    // Returned by non-const reference so that epubMembers can move each file's bytes into its
    // member.
    std::vector<Content>& contents() { return contents_; }
    const std::vector<TocEntry>& toc() const { return toc_; }

  private:
    void open(std::u32string_view title, std::string_view bodyClass) {
        // Numbers run from 1 over all files, including continuation files, so the third file
        // opened is x0003 whichever section it belongs to.
        const std::string id = numbered('x', contents_.size() + 1);
        contents_.push_back(
            {id, "text/" + id + ".xhtml", documentHead(options_, title, bodyClass)});
        // The count is reset so that a fresh file always takes its first paragraph, even one
        // larger than the limit.
        paragraphsInFile_ = 0;
    }

    void close() { contents_.back().bytes += kDocumentEnd; }

    void heading(std::string_view tag, std::u32string_view title, bool added) {
        std::string& out = contents_.back().bytes;
        out += "<" + std::string(tag) + (added ? " class=\"added\">" : ">");
        appendXmlText(out, title);
        out += "</" + std::string(tag) + ">\n";
    }

    void paragraphs(const BookSection& section) {
        std::string paragraph;
        // paragraphsOf trims each line and drops blank ones, so each remaining line becomes one p
        // element.
        for (std::u32string_view line : paragraphsOf(section.body)) {
            paragraph = "<p>";
            appendXmlText(paragraph, line);
            paragraph += "</p>\n";
            // A file is split only after it holds at least one paragraph. If this paragraph plus
            // the closing tags would pass kMaxContentBytes, the file is closed and a continuation
            // opens with the same title, no body class and no TOC entry. A single oversized
            // paragraph still goes into its file whole.
            if (paragraphsInFile_ > 0 &&
                contents_.back().bytes.size() + paragraph.size() + kDocumentEnd.size() >
                    kMaxContentBytes) {
                close();
                open(section.title, "");
            }
            contents_.back().bytes += paragraph;
            ++paragraphsInFile_;
        }
    }

    const Book& book_;
    const EpubOptions& options_;
    std::vector<Content> contents_;
    std::vector<TocEntry> toc_;
    std::size_t paragraphsInFile_ = 0;
};

// Depths that grow by one level at most.
std::vector<std::size_t> tocDepths(const std::vector<TocEntry>& toc) {
    std::vector<std::size_t> depths;
    for (const TocEntry& entry : toc) {
        // The first entry is always 0, and each later one is cut to at most one more than the
        // entry before. Example: depths 0, 3, 1 become 0, 1, 1.
        depths.push_back(depths.empty() ? 0 : std::min(entry.depth, depths.back() + 1));
    }
    return depths;
}

// Writes nested entries: open(i) writes entry i's start, closes its end;
// children sit in between, each list between listOpen and listClose.
template <typename Open>
void nested(std::string& out, const std::vector<TocEntry>& toc, Open open,
            std::string_view itemClose, std::string_view listOpen, std::string_view listClose) {
    // Walk for depths 0, 1, 1, 0: entry 0 sees a deeper next entry, writes listOpen and leaves its
    // item open. Entries 1 and 2 each close their item. After entry 2 the next depth is 0, so one
    // listClose and one itemClose end entry 0. The last entry counts the next depth as 0, which
    // closes every open level.
    const std::vector<std::size_t> depths = tocDepths(toc);
    for (std::size_t i = 0; i < toc.size(); ++i) {
        open(i);
        const std::size_t next = i + 1 < toc.size() ? depths[i + 1] : 0;
        if (next > depths[i]) {
            out += listOpen;
            continue;
        }
        out += itemClose;
        for (std::size_t d = depths[i]; d > next; --d) {
            out += listClose;
            out += itemClose;
        }
    }
}

std::string navDocument(const EpubOptions& options, const std::vector<TocEntry>& toc) {
    // The nav document sits beside style.css in OEBPS, so its entry hrefs such as text/x0001.xhtml
    // resolve from there.
    std::string out = documentHead(options, U"目录", {}, "style.css");
    out += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n";
    nested(
        out, toc,
        [&](std::size_t i) {
            out += "<li><a href=\"" + toc[i].href + "\">";
            appendXmlText(out, toc[i].title);
            out += "</a>";
        },
        "</li>\n", "\n<ol>\n", "</ol>\n");
    out += "</ol>\n</nav>\n";
    out += kDocumentEnd;
    return out;
}

std::string ncxDocument(const Book& book, const EpubOptions& options, const std::string& id,
                        const std::vector<TocEntry>& toc) {
    const std::vector<std::size_t> depths = tocDepths(toc);
    // dtb:depth is the deepest clamped level plus one: clamped depths 0, 1, 2 give 3, and an empty
    // list gives 1.
    const std::size_t depth =
        depths.empty() ? 1 : *std::max_element(depths.begin(), depths.end()) + 1;
    std::string out(kXmlDeclaration);
    out += "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
           options.language + "\">\n<head>\n<meta name=\"dtb:uid\" content=\"";
    appendXmlText(out, utf8ToU32(id));
    out += "\"/>\n<meta name=\"dtb:depth\" content=\"" + std::to_string(depth) +
           "\"/>\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
           "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n<docTitle><text>";
    appendXmlText(out, book.title);
    out += "</text></docTitle>\n<navMap>\n";
    nested(
        out, toc,
        [&](std::size_t i) {
            // Both the navPoint id and playOrder count entries from 1 in TOC order, so the third
            // entry is n3 with playOrder 3.
            const std::string order = std::to_string(i + 1);
            out += "<navPoint id=\"n" + order + "\" playOrder=\"" + order + "\"><navLabel><text>";
            appendXmlText(out, toc[i].title);
            out += "</text></navLabel><content src=\"" + toc[i].href + "\"/>";
        },
        "</navPoint>\n", "\n", "");
    out += "</navMap>\n</ncx>\n";
    return out;
}

std::string styleSheet(const EpubOptions& options) {
    std::string css;
    // Vertical books get the vertical-rl writing mode in both its plain and -epub- prefixed forms;
    // packageDocument adds rtl page progression for the same option.
    if (options.vertical) {
        css += "html{writing-mode:vertical-rl;-epub-writing-mode:vertical-rl}\n";
    }
    css += "body{margin:0 4%;line-height:1.75;text-align:justify}\n";
    // With indent, paragraphs have no gap and a 2em first-line indent. Without it, they have no
    // indent and a .6em gap below each one.
    css += options.indent ? "p{margin:0;text-indent:2em}\n" : "p{margin:0 0 .6em;text-indent:0}\n";
    css +=
        "h1{font-size:1.6em;text-align:center;margin:2em 0 1em}\n"
        "h2{font-size:1.3em;text-align:center;margin:1em 0}\n"
        "body.volume h1{margin-top:30%}\n"
        "body.cover{margin:0;padding:0;text-align:center}\n"
        "body.cover img{max-width:100%;max-height:100%}\n";
    return css;
}

// The cover page lives in text/ like the other content files, hence the ../images path; the
// extension comes from the BookCover, as coverFromBytes sets it.
std::string coverDocument(const EpubOptions& options, const BookCover& cover) {
    std::string out = documentHead(options, U"封面", "cover");
    out += "<div><img src=\"../images/cover." + cover.extension + "\" alt=\"封面\"/></div>\n";
    out += kDocumentEnd;
    return out;
}

std::string containerDocument() {
    std::string out(kXmlDeclaration);
    out +=
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/>\n</rootfiles>\n</container>\n";
    return out;
}

// Feeds bytes into nettle's SHA-1 context; derivedIdentifier makes one per book.
class Sha1 {
  public:
    Sha1() { sha1_init(&context_); }
    void add(std::string_view bytes) {
        sha1_update(&context_, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    }
    // Each field with its length first, so that no two books' fields run together alike.
    void field(std::string_view bytes) {
        // "ab" is added as "2:ab", so title "ab" with author "c" hashes "2:ab1:c", which differs
        // from title "a" with author "bc" ("1:a2:bc").
        add(std::to_string(bytes.size()) + ":");
        add(bytes);
    }
    std::array<unsigned char, SHA1_DIGEST_SIZE> digest() {
        std::array<unsigned char, SHA1_DIGEST_SIZE> out{};
        sha1_digest(&context_, out.size(), out.data());
        return out;
    }

  private:
    sha1_ctx context_{};
};

std::string derivedIdentifier(const Book& book, const EpubOptions& options,
                              const std::vector<Content>& contents) {
    // Hashes the namespace bytes, then the title, author, language, style sheet, cover bytes and
    // every content file, in that order. The same book and options therefore always give the same
    // identifier.
    Sha1 hash;
    hash.add(std::string_view(reinterpret_cast<const char*>(kBookNamespace.data()),
                              kBookNamespace.size()));
    hash.field(u32ToUtf8(book.title));
    hash.field(u32ToUtf8(book.author));
    hash.field(options.language);
    hash.field(styleSheet(options));
    // A book without a cover still hashes a field, "0:", so the fields that follow stay in place.
    hash.field(options.cover ? options.cover->bytes : std::string());
    for (const Content& content : contents) {
        hash.field(content.bytes);
    }
    std::array<unsigned char, SHA1_DIGEST_SIZE> d = hash.digest();
    // Only bytes 6 and 8 are altered, and only the first 16 of the 20 digest bytes are printed
    // below.
    d[6] = static_cast<unsigned char>((d[6] & 0x0F) | 0x50);  // version 5
    d[8] = static_cast<unsigned char>((d[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string uuid = "urn:uuid:";
    constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            uuid += '-';
        }
        uuid += kHex[d[i] >> 4];
        uuid += kHex[d[i] & 0x0F];
    }
    return uuid;
}

std::string packageDocument(const Book& book, const EpubOptions& options, const std::string& id,
                            const std::vector<Content>& contents) {
    std::string out(kXmlDeclaration);
    out +=
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"bookid\" xml:lang=\"" +
        options.language +
        "\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"bookid\">";
    appendXmlText(out, utf8ToU32(id));
    out += "</dc:identifier>\n<dc:title>";
    appendXmlText(out, book.title);
    out += "</dc:title>\n";
    // The check uses the escaped form of the author rather than the raw text.
    if (!xmlText(book.author).empty()) {
        out += "<dc:creator>";
        appendXmlText(out, book.author);
        out += "</dc:creator>\n";
    }
    out += "<dc:language>" + options.language + "</dc:language>\n";
    out += "<meta property=\"dcterms:modified\">" + std::string(kBookModified) + "</meta>\n";
    if (options.cover) {
        out += "<meta name=\"cover\" content=\"cover-image\"/>\n";
    }
    out +=
        "</metadata>\n<manifest>\n"
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"nav\"/>\n"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
    // The cover image and its page appear only with a cover. The image's manifest id is the one
    // the meta element above names.
    if (options.cover) {
        out += "<item id=\"cover-image\" href=\"images/cover." + options.cover->extension +
               "\" media-type=\"" + options.cover->mediaType +
               "\" properties=\"cover-image\"/>\n"
               "<item id=\"cover\" href=\"text/cover.xhtml\" "
               "media-type=\"application/xhtml+xml\"/>\n";
    }
    for (const Content& content : contents) {
        out += "<item id=\"" + content.id + "\" href=\"" + content.href +
               "\" media-type=\"application/xhtml+xml\"/>\n";
    }
    // The spine names toc.ncx by its manifest id. The reading order is the cover page first, then
    // the content files in the order they were written.
    out += "</manifest>\n<spine toc=\"ncx\"";
    if (options.vertical) {
        out += " page-progression-direction=\"rtl\"";
    }
    out += ">\n";
    if (options.cover) {
        out += "<itemref idref=\"cover\"/>\n";
    }
    for (const Content& content : contents) {
        out += "<itemref idref=\"" + content.id + "\"/>\n";
    }
    out += "</spine>\n</package>\n";
    return out;
}

// Trims isRegexSpace characters at both ends, so a line made only of them becomes empty and
// paragraphsOf drops it.
std::u32string_view trimmedLine(std::u32string_view line) {
    while (!line.empty() && isRegexSpace(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isRegexSpace(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

struct ArchiveDeleter {
    // Discards the archive without writing it; zipEpub releases the pointer once zip_close
    // succeeds, so this runs only on the failing paths.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Throws Error with libzip's message for the error, or a fixed text when there is no error object.
[[noreturn]] void zipFailure(zip_error_t* error) {
    throw Error(std::string("无法生成电子书压缩包：") +
                (error != nullptr ? zip_error_strerror(error) : "未知错误"));
}

// 2000-01-01 00:00:00 as a ZIP member's date and time.
constexpr zip_uint16_t kDosDate = (20 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

}  // namespace

// Splits on \n only and keeps non-empty trimmed lines as views into body, so body must outlive the
// result. Example: U"  第一段\n\n第二段 " gives 第一段 and 第二段. A trailing \n ends the loop without adding
// an empty entry.
std::vector<std::u32string_view> paragraphsOf(std::u32string_view body) {
    std::vector<std::u32string_view> paragraphs;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find(U'\n', at);
        end = end == std::u32string_view::npos ? body.size() : end;
        const std::u32string_view line = trimmedLine(body.substr(at, end - at));
        if (!line.empty()) {
            paragraphs.push_back(line);
        }
        at = end + 1;
    }
    return paragraphs;
}

// Takes the bytes by value and moves them into the cover. The format is chosen from the leading
// bytes alone, JPEG or PNG; anything else gives no cover.
std::optional<BookCover> coverFromBytes(std::string bytes) {
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 &&
        static_cast<unsigned char>(bytes[2]) == 0xFF) {
        return BookCover{std::move(bytes), "image/jpeg", "jpg"};
    }
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return BookCover{std::move(bytes), "image/png", "png"};
    }
    return std::nullopt;
}

// Sections are written first so that the identifier can be derived from the finished content
// files, which the package and NCX both need. The order of members here is the order zipEpub
// writes.
std::vector<EpubMember> epubMembers(const Book& book, const EpubOptions& options) {
    ContentWriter writer(book, options);
    for (const BookSection& section : book.sections) {
        writer.section(section);
    }
    if (book.sections.empty()) {
        writer.titlePage();
    }
    std::vector<Content>& contents = writer.contents();
    const std::string id = options.identifier.empty() ? derivedIdentifier(book, options, contents)
                                                      : options.identifier;
    const std::string folder(kContentFolder);
    std::vector<EpubMember> members;
    members.push_back({"mimetype", std::string(kMimetype)});
    members.push_back({"META-INF/container.xml", containerDocument()});
    members.push_back({folder + "content.opf", packageDocument(book, options, id, contents)});
    members.push_back({folder + "toc.ncx", ncxDocument(book, options, id, writer.toc())});
    members.push_back({folder + "nav.xhtml", navDocument(options, writer.toc())});
    members.push_back({folder + "style.css", styleSheet(options)});
    if (options.cover) {
        members.push_back(
            {folder + "images/cover." + options.cover->extension, options.cover->bytes});
        members.push_back({folder + "text/cover.xhtml", coverDocument(options, *options.cover)});
    }
    // Moves each content file's bytes out, so contents is not read after this loop.
    for (Content& content : contents) {
        members.push_back({folder + content.href, std::move(content.bytes)});
    }
    // Each .xml, .opf, .ncx and .xhtml member goes to checkXml; the mimetype, style sheet and
    // cover image do not.
    for (const EpubMember& member : members) {
        const bool xml = member.name.ends_with(".xml") || member.name.ends_with(".opf") ||
                         member.name.ends_with(".ncx") || member.name.ends_with(".xhtml");
        if (xml) {
            checkXml(member.name, member.bytes);
        }
    }
    return members;
}

// Builds the archive in an in-memory buffer source and returns its bytes; each libzip failure
// throws through zipFailure.
std::string zipEpub(const std::vector<EpubMember>& members) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> target(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target) {
        zipFailure(&error);
    }
    // Kept past the archive's close, which writes into it.
    zip_source_keep(target.get());
    std::unique_ptr<zip_t, ArchiveDeleter> archive(
        zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(target.get());
        zipFailure(&error);
    }
    for (const EpubMember& member : members) {
        // The last argument 0 tells libzip not to free the data, and it is not copied here, so
        // members must stay alive until zip_close reads them.
        zip_source_t* source =
            zip_source_buffer(archive.get(), member.bytes.data(), member.bytes.size(), 0);
        if (source == nullptr) {
            zipFailure(zip_get_error(archive.get()));
        }
        const zip_int64_t index =
            zip_file_add(archive.get(), member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Freed here only because zip_file_add failed and so did not take the source.
            zip_source_free(source);
            zipFailure(zip_get_error(archive.get()));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // mimetype is stored with compression level 0, while every other member is deflated at
        // level 6.
        const bool stored = member.name == "mimetype";
        if (zip_set_file_compression(archive.get(), at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     stored ? 0 : 6) != 0 ||
            zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0) {
            zipFailure(zip_get_error(archive.get()));
        }
    }
    if (zip_close(archive.get()) != 0) {
        zipFailure(zip_get_error(archive.get()));
    }
    // A successful zip_close has already freed the archive, so the pointer is released to keep
    // ArchiveDeleter from discarding it again.
    archive.release();
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The buffer source is opened again to read the finished archive out, with its size taken from
    // stat.
    if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0) {
        zipFailure(zip_source_error(target.get()));
    }
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip_source_read(target.get(), bytes.data(), bytes.size());
    zip_source_close(target.get());
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        zipFailure(zip_source_error(target.get()));
    }
    return bytes;
}

}  // namespace quillmark
