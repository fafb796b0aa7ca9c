/*
 * Escapes text so that it prints on one line: tsvField for tab-separated fields and messageText
 * for messages, both using one escaper. Control bytes, DEL and UTF-8 encoded C1 characters become
 * \xNN. tsvField also writes backslash, tab, newline and CR as \\, \t, \n and \r, while
 * messageText leaves backslash and newline as they are.
 */
#include "cli/tsv.h"

namespace quillmark::cli {
namespace {

void appendHex(std::string& out, unsigned code) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[(code >> 4) & 0xF];
    out += kDigits[code & 0xF];
}

std::string escaped(std::string_view text, bool keepForReading) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F in UTF-8: C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                appendHex(out, next);
                ++i;
                continue;
            }
        }
        // Messages keep their own line breaks and backslashes. Tab and CR are still escaped.
        if (keepForReading && (byte == '\\' || byte == '\n')) {
            out += static_cast<char>(byte);
            continue;
        }
        switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    appendHex(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    return out;
}

}  // namespace

std::string tsvField(std::string_view text) {
    return escaped(text, false);
}

std::string messageText(std::string_view text) {
    return escaped(text, true);
}

}  // namespace quillmark::cli
