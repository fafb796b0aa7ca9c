/*
 * Maps an encoding label to a Codec. The label is normalised and then matched against fixed
 * groups: UTF-8 with or without a signature, UTF-16 and UTF-32, GBK and its aliases, GB2312,
 * GB18030, and Big5 and ASCII. Each group sets the iconv names, the signature, the unit size and
 * the flags. Any other label goes to iconv under its own spelling and is not trusted.
 */
#include "encoding/encoding_label.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace quillmark {
namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf32LeBom = std::string_view("\xFF\xFE\x00\x00", 4);

Codec iconvCodec(std::string name, std::string iconvName) {
    Codec codec;
    codec.name = std::move(name);
    // Copied, not moved, because the same name then fills encodeName.
    codec.decodeName = iconvName;
    codec.encodeName = std::move(iconvName);
    return codec;
}

Codec gbkCodec(std::string name) {
    Codec codec = iconvCodec(std::move(name), "GBK");
    codec.euroInvalid = true;
    codec.trusted = true;
    return codec;
}

Codec utf8Codec(std::string name, std::string_view signature) {
    Codec codec;
    codec.engine = Codec::Engine::Utf8;
    codec.name = std::move(name);
    codec.signature = signature;
    codec.holdsTagCharacters = true;
    codec.trusted = true;
    return codec;
}

// UTF-16 and UTF-32 with a byte-order mark: iconv reads either byte order;
// writing puts the little-endian mark first, even before an empty text.
Codec unicodeCodec(const std::string& label, const std::string& key) {
    // Any key containing 32 is a UTF-32 form with four-byte units; every other key that reaches
    // here is UTF-16, with two-byte units.
    const bool wide = key.find("32") != std::string::npos;
    // Only the names without a byte order carry a mark: reading lets iconv take the order from the
    // mark, and writing is always little-endian with its mark. LE and BE keys pass to iconv as
    // they are.
    const bool withMark = key == "UTF-16" || key == "UTF16" || key == "UTF-32" || key == "UTF32";
    Codec codec = iconvCodec(label, key);
    if (withMark) {
        codec.decodeName = wide ? "UTF-32" : "UTF-16";
        codec.encodeName = wide ? "UTF-32LE" : "UTF-16LE";
        codec.signature = wide ? kUtf32LeBom : kUtf16LeBom;
    }
    codec.unitBytes = wide ? 4 : 2;
    codec.holdsTagCharacters = true;
    codec.trusted = true;
    return codec;
}

}  // namespace

std::string normalizedLabel(std::string_view label) {
    std::string key(label);
    for (char& c : key) {
        // Example: "utf_8" becomes "UTF-8".
        c = c == '_' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

bool labelIsOneOf(const std::string& key, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

bool allAscii(std::string_view bytes) {
    // Four words of eight bytes a step, their high bits tested at once.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Example: 70 bytes take two 32-byte steps, and the last 6 bytes are checked one at a time.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t words[4];
        // memcpy reads the words whatever the data's alignment.
        std::memcpy(words, p + i, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
            return false;
        }
    }
    return std::all_of(p + i, p + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Codec codecFor(const std::optional<std::string>& label) {
    // uchardet's "" is no label too (iconv would take it for the locale's code).
    if (!label || label->empty()) {
        return gbkCodec("GBK");
    }
    const std::string key = normalizedLabel(*label);
    if (labelIsOneOf(key, {"UTF-8-SIG", "UTF8-SIG"})) {
        return utf8Codec(*label, kUtf8Bom);
    }
    if (labelIsOneOf(key, {"UTF-8", "UTF8"})) {
        return utf8Codec(*label, {});
    }
    if (labelIsOneOf(key, {"UTF-16", "UTF16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF32", "UTF-32LE",
                           "UTF-32BE"})) {
        return unicodeCodec(*label, key);
    }
    if (labelIsOneOf(key, {"GBK", "CP936", "MS936", "WINDOWS-936"})) {
        return gbkCodec(*label);
    }
    // Both iconv names start as the label as given, not the normalised key.
    Codec codec = iconvCodec(*label, *label);
    if (labelIsOneOf(key, {"GB2312", "EUC-CN", "EUCCN"})) {
        // All three spellings go to iconv as GB2312.
        codec.decodeName = codec.encodeName = "GB2312";
        codec.trusted = true;
    } else if (key == "GB18030") {
        codec.decodeName = codec.encodeName = "GB18030";
        codec.holdsTagCharacters = true;
        codec.trusted = true;
    } else if (labelIsOneOf(key, {"BIG5", "BIG-5", "ASCII", "US-ASCII"})) {
        codec.trusted = true;
    }
    return codec;
}

}  // namespace quillmark
