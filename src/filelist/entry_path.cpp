/*
 * Splits and joins file-list entries at a PathStyle's separator, cuts names at their last dot in
 * two ways, and turns an entry's bytes into readable text. The path helpers work on byte strings,
 * while splitName and splitStem work on UTF-32 names. readableEntry tries UTF-8 first, then strict
 * GBK, and finally shows the undecodable bytes in hex.
 */
#include "filelist/entry_path.h"

#include <algorithm>
#include <cstdio>

#include "encoding/encoding_label.h"
#include "encoding/text_codec.h"
#include "text/utf.h"

namespace quillmark {

EntryParts splitEntry(std::string_view entry, PathStyle style) {
    const std::size_t cut = entry.rfind(style.separator);
    // With no separator the folder is empty and the whole entry is the name. With '/' as the
    // separator, "a/b/c.txt" gives "a/b" and "c.txt".
    if (cut == std::string_view::npos) {
        return {std::string(), std::string(entry)};
    }
    return {std::string(entry.substr(0, cut)), std::string(entry.substr(cut + 1))};
}

NameParts splitName(std::u32string_view name) {
    const std::size_t dot = name.rfind(U'.');
    if (dot == std::u32string_view::npos) {
        return {std::u32string(name), std::u32string()};
    }
    // The dot itself goes into neither part: "a.tar.gz" gives "a.tar" and "gz", and ".bashrc"
    // gives an empty base with "bashrc".
    return {std::u32string(name.substr(0, dot)), std::u32string(name.substr(dot + 1))};
}

NameParts splitStem(std::u32string_view name) {
    const std::size_t dot = name.rfind(U'.');
    const std::size_t firstOther = name.find_first_not_of(U'.');
    // dot < firstOther means every dot leads the name. For "..cfg" the last dot is at 1 and the
    // first other character at 2, so there is no extension; a name made only of dots has none
    // either.
    if (dot == std::u32string_view::npos || firstOther == std::u32string_view::npos ||
        dot < firstOther) {
        return {std::u32string(name), std::u32string()};
    }
    return {std::u32string(name.substr(0, dot)), std::u32string(name.substr(dot))};
}

std::string folderAsShown(std::string_view folder, PathStyle style) {
    std::string shown(folder);
    // "C:" becomes "C:" plus the separator, so joinEntry adds no second separator to it.
    if (style.hasDrives && shown.size() == 2 && shown[1] == ':') {
        shown += style.separator;
    }
    return shown;
}

std::string joinEntry(std::string_view folder, std::string_view name, PathStyle style) {
    std::string path(folder);
    // An empty folder still gets a separator: with '/', joining "" and "a" gives "/a".
    if (path.empty() || path.back() != style.separator) {
        path += style.separator;
    }
    path += name;
    return path;
}

std::string toListSeparators(std::string path, PathStyle style) {
    std::replace(path.begin(), path.end(), '/', style.separator);
    return path;
}

std::u32string readableEntry(std::string_view entry) {
    std::u32string text = utf8ToU32(entry);
    bool escaped = false;
    for (char32_t c : text) {
        // Flags whether utf8ToU32 left any character that isEscapedByte marks. For each such
        // character, its value minus 0xDC00 is printed below as the original byte.
        escaped = escaped || isEscapedByte(c);
    }
    if (!escaped) {
        return text;
    }
    // The GBK reading is used only when the whole entry decodes in strict mode. A single bad
    // sequence falls through to the hex form.
    if (auto gbk = decodeBytes(entry, codecFor(std::string("GBK")), DecodeMode::Strict)) {
        return *gbk;
    }
    std::u32string shown;
    for (char32_t c : text) {
        if (isEscapedByte(c)) {
            char buffer[8];
            // For example, a marked U+DCB0 is shown as "\xB0", while the rest of the entry keeps
            // its UTF-8 reading.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c - 0xDC00));
            shown += utf8ToU32(buffer);
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace quillmark
