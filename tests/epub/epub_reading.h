/*
 * Reads a written EPUB back from its bytes in memory so the tests can check what a reader would
 * see. libzip lists the archive members in order with their bytes and compression method. readBook
 * indexes the members by name and resolves the package's spine through its manifest, and libxml2
 * parses each document. readingText, navToc and ncxToc then walk the spine pages, the navigation
 * document and the NCX into plain rows for comparison. Problems are reported as test failures, and
 * reading carries on with what was read.
 */
#pragma once

// Reading a book back as a reader would: its archive's members in order,
// the package's spine, and the text of its headings and paragraphs.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::testkit {

// method is the member's libzip compression method, such as ZIP_CM_STORE.
struct ZipMember {
    std::string name;
    std::string bytes;
    std::uint16_t method = 0;
};

inline std::vector<ZipMember> zipMembers(const std::string& archiveBytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 for freep means libzip does not own or free archiveBytes' buffer, so the string must
    // outlive the archive; it is closed before this function returns.
    zip_source_t* source =
        zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
    // ZIP_CHECKCONS asks for extra consistency checks of the archive structure.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::vector<ZipMember> members;
    if (archive == nullptr) {
        // On failure the archive has not taken the source, so it must be freed here. On success
        // zip_close frees it.
        zip_source_free(source);
        ADD_FAILURE() << "not a ZIP archive";
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // stat.size is the uncompressed size, so the buffer is sized up front and zip_fread fills
        // it in place.
        ZipMember member{stat.name, std::string(stat.size, '\0'), stat.comp_method};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, member.bytes.data(), member.bytes.size());
        zip_fclose(file);
        members.push_back(std::move(member));
    }
    zip_close(archive);
    return members;
}

struct XmlDocument {
    // Owns the parsed tree and frees it with xmlFreeDoc. It stays null when parsing fails, so
    // callers test doc before use.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc{nullptr, xmlFreeDoc};
    xmlNode* root() const { return xmlDocGetRootElement(doc.get()); }
};

inline XmlDocument parseXml(const std::string& bytes) {
    XmlDocument parsed;
    // NONET stops any network fetch for external resources. NOERROR and NOWARNING keep libxml2
    // from printing, so malformed input shows up only as a null document.
    parsed.doc.reset(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    return parsed;
}

inline std::string nameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// Returns an empty string when the attribute is absent, which callers cannot tell apart from an
// empty value.
inline std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// xmlNodeGetContent joins the text of all descendants, so markup inside the node is flattened.
inline std::string textOf(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Walks node and its following siblings depth-first in document order, calling visit on each
// element. If visit returns false, that element's subtree is skipped but its siblings are still
// walked.
template <typename Visit>
void forEachElement(xmlNode* node, Visit&& visit) {
    for (xmlNode* child = node; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (!visit(child)) {
                continue;  // its children are not visited
            }
            forEachElement(child->children, visit);
        }
    }
}

// A book read back: members by name, the content files in spine order.
struct ReadBook {
    std::vector<ZipMember> members;
    std::map<std::string, std::string> byName;
    std::vector<std::string> spine;  // member names
};

inline ReadBook readBook(const std::string& archiveBytes) {
    ReadBook book;
    book.members = zipMembers(archiveBytes);
    for (const ZipMember& member : book.members) {
        book.byName[member.name] = member.bytes;
    }
    // operator[] turns a missing package into an empty string, which fails to parse and is
    // reported below.
    const XmlDocument package = parseXml(book.byName["OEBPS/content.opf"]);
    if (!package.doc) {
        ADD_FAILURE() << "the package does not parse";
        return book;
    }
    std::map<std::string, std::string> hrefs;
    // Spine entries are resolved through hrefs as they are met, so manifest items must come before
    // the spine in the document. An unknown idref yields an empty name.
    forEachElement(package.root(), [&](xmlNode* node) {
        if (nameOf(node) == "item") {
            // Manifest hrefs are relative to the OEBPS folder, so they are prefixed to match
            // archive member names.
            hrefs[attribute(node, "id")] = "OEBPS/" + attribute(node, "href");
        } else if (nameOf(node) == "itemref") {
            book.spine.push_back(hrefs[attribute(node, "idref")]);
        }
        return true;
    });
    return book;
}

// The text of the headings and paragraphs of the spine, in reading order,
// one entry each; titles the program added (class "added") left out.
inline std::vector<std::string> readingText(const ReadBook& book) {
    std::vector<std::string> text;
    for (const std::string& name : book.spine) {
        // at throws if the spine names a member the archive lacks.
        const XmlDocument page = parseXml(book.byName.at(name));
        EXPECT_TRUE(page.doc) << name;
        if (!page.doc) {
            continue;
        }
        forEachElement(page.root(), [&](xmlNode* node) {
            const std::string tag = nameOf(node);
            // Each heading or paragraph becomes one entry. Returning false keeps inline children
            // from being counted again.
            if (tag == "h1" || tag == "h2" || tag == "p") {
                if (attribute(node, "class") != "added") {
                    text.push_back(textOf(node));
                }
                return false;
            }
            return true;
        });
    }
    return text;
}

// A table of contents as (depth, title, target) rows.
struct TocLine {
    // Depth 0 is the top level. Each nested list or navPoint adds one.
    int depth = 0;
    std::string title;
    std::string target;
    friend bool operator==(const TocLine&, const TocLine&) = default;
};

// Each li yields its a as a row at this depth, and any ol inside the li is read one level deeper.
// A row therefore always precedes its children.
inline void navLines(xmlNode* list, int depth, std::vector<TocLine>& out) {
    for (xmlNode* item = list->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || nameOf(item) != "li") {
            continue;
        }
        for (xmlNode* child = item->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (nameOf(child) == "a") {
                out.push_back({depth, textOf(child), attribute(child, "href")});
            } else if (nameOf(child) == "ol") {
                navLines(child, depth + 1, out);
            }
        }
    }
}

inline std::vector<TocLine> navToc(const ReadBook& book) {
    std::vector<TocLine> lines;
    const XmlDocument nav = parseXml(book.byName.at("OEBPS/nav.xhtml"));
    // Stops descending at an ol, so nested lists are read only through navLines. Every ol not
    // inside another ol becomes a top-level list.
    forEachElement(nav.root(), [&](xmlNode* node) {
        if (nameOf(node) == "ol") {
            navLines(node, 0, lines);
            return false;
        }
        return true;
    });
    return lines;
}

inline void ncxLines(xmlNode* parent, int depth, std::vector<TocLine>& out) {
    for (xmlNode* point = parent->children; point != nullptr; point = point->next) {
        if (point->type != XML_ELEMENT_NODE || nameOf(point) != "navPoint") {
            continue;
        }
        // Title and target stay empty if the navPoint lacks a label or content.
        TocLine line{depth, "", ""};
        for (xmlNode* child = point->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE && nameOf(child) == "navLabel") {
                line.title = textOf(child);
            } else if (child->type == XML_ELEMENT_NODE && nameOf(child) == "content") {
                line.target = attribute(child, "src");
            }
        }
        out.push_back(line);
        // The row is pushed before recursing, so parents precede their nested navPoints, the same
        // order navLines gives.
        ncxLines(point, depth + 1, out);
    }
}

inline std::vector<TocLine> ncxToc(const ReadBook& book) {
    std::vector<TocLine> lines;
    const XmlDocument ncx = parseXml(book.byName.at("OEBPS/toc.ncx"));
    forEachElement(ncx.root(), [&](xmlNode* node) {
        if (nameOf(node) == "navMap") {
            ncxLines(node, 0, lines);
            return false;
        }
        return true;
    });
    return lines;
}

}  // namespace quillmark::testkit
