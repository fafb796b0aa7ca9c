/*
 * Turns UTF-32 text into escaped UTF-8 for the book's XML members, and parses each finished member
 * with libxml2 so that a malformed one is refused. appendXmlText does the escaping: it writes the
 * five markup characters as entities, copies printable ASCII as single bytes, and passes other
 * characters to appendUtf8 only when isXmlCharacter admits them. xmlText wraps it to return a new
 * string. checkXml initialises libxml2 once per process, and its deleters free the parser context
 * and document on every path out, including throws.
 */
#include "epub/xml_text.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <mutex>
#include <new>

#include "common/notice.h"

namespace quillmark {
namespace {

// Encodes by range; for example U+4E2D, being below 0x10000, becomes 0xE4 0xB8 0xAD. Its one
// caller passes only characters that isXmlCharacter admits, so no surrogate and nothing above
// 0x10FFFF reaches it.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

bool isXmlCharacter(char32_t c) {
    // Below 0x20 only tab and line feed pass, so a carriage return is dropped as well.
    if (c < 0x20) {
        return c == 0x09 || c == 0x0A;
    }
    if (c >= 0x7F && c <= 0x9F) {
        return false;  // XML allows them, but readers choke on them
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF)) {
        return false;
    }
    // The mask catches the last two code points of every plane, such as U+FFFE, U+FFFF and
    // U+1FFFE, and the bound drops values that are no Unicode code point.
    return (c & 0xFFFE) != 0xFFFE && c <= 0x10FFFF;
}

void appendXmlText(std::string& out, std::u32string_view text) {
    for (const char32_t c : text) {
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&#39;";
                break;
            default:
                // Printable ASCII is copied byte for byte. Anything isXmlCharacter refuses is
                // dropped silently, so the output may hold fewer characters than the input.
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else if (isXmlCharacter(c)) {
                    appendUtf8(out, c);
                }
        }
    }
}

std::string xmlText(std::u32string_view text) {
    std::string out;
    appendXmlText(out, text);
    return out;
}

void checkXml(std::string_view name, std::string_view document) {
    static std::once_flag initialised;
    // std::call_once runs the libxml2 initialisation once, even when several threads check
    // documents at the same time.
    std::call_once(initialised, [] { xmlInitParser(); });
    const std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        throw std::bad_alloc();
    }
    // The flags keep libxml2's errors and warnings off its default output. They are still recorded
    // on the context and read back below.
    const std::unique_ptr<xmlDoc, DocumentDeleter> parsed(xmlCtxtReadMemory(
        context.get(), document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A returned document alone is not enough: the well-formedness flag and the namespace flag
    // must both be set.
    if (parsed && context->wellFormed != 0 && context->nsWellFormed != 0) {
        return;
    }
    std::string reason = "无法解析";
    if (const xmlError* error = xmlCtxtGetLastError(context.get());
        error != nullptr && error->message != nullptr) {
        reason = formatMessage("第{}行：{}", {std::to_string(error->line), error->message});
        // libxml2 messages end in a newline. Trimming it keeps the reason inside one line of the
        // thrown message.
        while (!reason.empty() && reason.back() == '\n') {
            reason.pop_back();
        }
    }
    throw MalformedXmlError(
        formatMessage("生成的XML文件有误，未写入：{}：{}", {std::string(name), reason}));
}

}  // namespace quillmark
