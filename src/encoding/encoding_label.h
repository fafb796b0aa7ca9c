#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// How the program reads and writes text under one encoding label. Labels
// match without regard to case or to "_" versus "-"; what is not one of the
// program's own names goes to iconv as it is.
struct Codec {
    enum class Engine { Utf8, Iconv };

    Engine engine = Engine::Iconv;
    std::string name;        // the label as messages name it ("GBK" for no label)
    std::string decodeName;  // iconv's name for reading
    std::string encodeName;  // iconv's name for writing
    // Byte-order mark written before the text; reading consumes a mark (for
    // UTF-16 and UTF-32 either byte order's).
    std::string_view signature;
    std::size_t unitBytes = 1;        // smallest character, for sizing the decode buffer
    bool euroInvalid = false;         // GBK: byte 0x80 is no character, € has no code
    bool holdsTagCharacters = false;  // U+E0000..E007F encode (glibc drops them elsewhere)
    // Checked lossless both ways and stateless: no read-back after encoding,
    // and its iconv descriptors are reused.
    bool trusted = false;
};

// A label as it is compared: upper case, "_" read as "-".
std::string normalizedLabel(std::string_view label);

// Whether a normalised label is one of the names.
bool labelIsOneOf(const std::string& key, std::initializer_list<std::string_view> names);

// Whether every byte is ASCII.
bool allAscii(std::string_view bytes);

// No label (or an empty one) means the system code page, code page 936 (GBK).
Codec codecFor(const std::optional<std::string>& label);

// The label uchardet gives a UTF-8 file that starts with a byte-order mark.
inline constexpr std::string_view kUtf8SigLabel = "UTF-8-SIG";
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace quillmark
