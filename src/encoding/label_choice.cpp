#include "encoding/label_choice.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <vector>

#include "encoding/encoding_label.h"
#include "encoding/plausibility.h"
#include "encoding/quick_check.h"
#include "encoding/text_codec.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

// The lead a candidate needs over the detector's own decoding, in nats. The
// detector's single-byte labels for a few Chinese characters are guesses
// among near-equals, while real Western, Cyrillic or Japanese text of a
// sentence or more is far more plausible in its own code page than as Chinese.
constexpr double kChineseMargin = 6.0;

// How far back from a cut window a character boundary is looked for.
constexpr std::size_t kBoundarySearch = 64;

// The window up to the last byte that cannot be inside a multi-byte
// character of the byte-oriented candidates (below '0': GB18030's four-byte
// forms hold digits, its two-byte forms and Big5's letters and symbols).
std::string_view wholeCharacters(std::string_view window, bool cut) {
    if (!cut) {
        return window;
    }
    const std::size_t from = window.size() > kBoundarySearch ? window.size() - kBoundarySearch : 0;
    for (std::size_t i = window.size(); i > from; --i) {
        if (static_cast<unsigned char>(window[i - 1]) < 0x30) {
            return window.substr(0, i);
        }
    }
    return window;
}

// The window in whole UTF-16 units, a surrogate pair not left open.
std::string_view wholeUnits(std::string_view window, bool cut, bool bigEndian) {
    if (!cut) {
        return window;
    }
    window = window.substr(0, window.size() & ~std::size_t{1});
    if (window.size() >= 2) {
        const auto high = static_cast<unsigned char>(window[window.size() - (bigEndian ? 2 : 1)]);
        if (high >= 0xD8 && high <= 0xDB) {
            window.remove_suffix(2);
        }
    }
    return window;
}

bool isMultiByteUtf8(std::string_view window, bool cut) {
    if (allAscii(window)) {
        return false;
    }
    return isWellFormedUtf8(cut ? window.substr(0, window.size() - utf8IncompleteTail(window))
                                : window);
}

}  // namespace

Plausibility::Reading readingOf(const std::optional<std::string>& label) {
    const LabelKind kind = labelKind(label);
    return kind == LabelKind::Chinese || kind == LabelKind::None
               ? Plausibility::Reading::ChineseCodePage
               : Plausibility::Reading::Generic;
}

namespace {

constexpr double kImpossible = std::numeric_limits<double>::infinity();

// The plausibility cost of the bytes decoded with their bad bytes dropped,
// each at a high cost (a stray byte must not rule a reading out); infinite
// when no codec reads the label. Costs only grow as the text goes on, so a
// reading that passes the ceiling, and so cannot win, stops there.
double droppingCost(std::string_view bytes, const std::optional<std::string>& label,
                    double ceiling = kImpossible) {
    constexpr std::size_t kStep = 4096;
    TextDecoder decoder(codecFor(label), DecodeMode::DropInvalid);
    if (!decoder.known()) {
        return kImpossible;
    }
    Plausibility plausibility(readingOf(label));
    std::u32string text;
    for (std::size_t at = 0;;) {
        const std::string_view piece = bytes.substr(at, kStep);
        at += piece.size();
        const bool last = at >= bytes.size();
        if (!decoder.decode(piece, last, text)) {
            return kImpossible;
        }
        plausibility.add(text);
        text.clear();
        Plausibility sofar = plausibility;
        sofar.addDropped(decoder.dropped());
        if (last) {
            return sofar.cost();
        }
        if (sofar.cost() > ceiling) {
            return kImpossible;
        }
    }
}

// Whether the window decodes strictly in the detector's label (a codec that
// cannot be tried is given the benefit of the doubt).
bool decodesInLabel(std::string_view window, bool cut, const std::optional<std::string>& label) {
    const Codec codec = codecFor(label);
    if (!canDecode(codec) || codec.unitBytes > 1) {
        return true;  // UTF-16 and -32 are named from their byte-order mark
    }
    if (codec.engine == Codec::Engine::Utf8) {
        return isWellFormedUtf8(
            cut ? window.substr(0, window.size() - utf8IncompleteTail(window)) : window);
    }
    QuickValidityCheck quick(codec);
    const std::string_view whole = wholeCharacters(window, cut);
    if (quick.applies() && quick.feed(whole) && quick.provedValid()) {
        return true;
    }
    return decodeBytes(whole, codec, DecodeMode::Strict).has_value();
}

struct Candidate {
    std::string label;
    double cost;
};

// Whether the window may be UTF-16 without a mark: some of its two-byte
// units hold one NUL byte (ASCII, and characters such as 一, U+4E00), none
// holds two (text has no U+0000; NUL padding does). Where the NULs sit says
// little of the byte order, since Chinese text holds both kinds: it is left
// to plausibility.
bool mayBeUtf16(std::string_view window) {
    bool oneNul = false;
    for (std::size_t i = 0; i + 1 < window.size(); i += 2) {
        const bool first = window[i] == '\0';
        const bool second = window[i + 1] == '\0';
        if (first && second) {
            return false;
        }
        oneNul = oneNul || first || second;
    }
    return oneNul;
}

}  // namespace

LabelKind labelKind(const std::optional<std::string>& label) {
    if (!label || label->empty()) {
        return LabelKind::None;
    }
    const std::string key = normalizedLabel(*label);
    if (key.starts_with("UTF-") || key.starts_with("UTF1") || key.starts_with("UTF3") ||
        key.starts_with("UTF8") || key.starts_with("UCS-")) {
        return LabelKind::Unicode;
    }
    if (labelIsOneOf(key, {"GB18030", "GBK", "CP936", "MS936", "WINDOWS-936", "GB2312", "EUC-CN",
                      "EUCCN", "HZ", "HZ-GB-2312", "BIG5", "BIG-5", "BIG5-HKSCS", "BIG5HKSCS",
                      "CP950", "EUC-TW", "EUCTW"})) {
        return LabelKind::Chinese;
    }
    if (labelIsOneOf(key, {"SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS-KANJI",
                      "EUC-JP", "EUCJP", "EUC-KR", "EUCKR", "CP949", "UHC", "JOHAB"})) {
        return LabelKind::OtherMultiByte;
    }
    return LabelKind::Other;
}

std::optional<std::string> chooseLabel(std::string_view window, bool cut,
                                       const std::optional<std::string>& detected) {
    if (allAscii(window)) {
        return detected;
    }
    const LabelKind kind = labelKind(detected);
    if ((kind == LabelKind::Unicode || kind == LabelKind::Chinese) &&
        decodesInLabel(window, cut, detected)) {
        return detected;
    }
    // Multi-byte UTF-8 by chance is vanishingly rare in any other encoding.
    if (isMultiByteUtf8(window, cut)) {
        return std::string("UTF-8");
    }
    const std::string_view whole = wholeCharacters(window, cut);
    // The margin is for files that are mostly characters beyond ASCII, as
    // Chinese files are, and that the detector gave to another language: a
    // few stray letters in Western text are no hint, and a Chinese or
    // Unicode label that broke on a stray byte is already the prior's choice.
    std::size_t high = 0;
    std::size_t asciiInk = 0;
    for (const char c : whole) {
        const auto b = static_cast<unsigned char>(c);
        high += b >= 0x80;
        asciiInk += b > 0x20 && b < 0x80;
    }
    const bool foreign = kind != LabelKind::Chinese && kind != LabelKind::Unicode;
    const double margin = foreign && high >= asciiInk ? kChineseMargin : 0.0;
    const double own = droppingCost(whole, detected);
    const double ceiling = own + margin;
    const std::string ownKey = detected ? normalizedLabel(*detected) : std::string();
    std::vector<Candidate> candidates;
    for (const char* label : {"GB18030", "BIG5", "UTF-8"}) {
        const double cost = label == ownKey ? own : droppingCost(whole, std::string(label), ceiling);
        candidates.push_back({label, cost});
    }
    if (mayBeUtf16(window)) {
        for (const bool bigEndian : {false, true}) {
            const std::string label = bigEndian ? "UTF-16BE" : "UTF-16LE";
            candidates.push_back(
                {label, droppingCost(wholeUnits(window, cut, bigEndian), label, ceiling)});
        }
    }
    const auto best = std::min_element(candidates.begin(), candidates.end(),
                                       [](const auto& a, const auto& b) { return a.cost < b.cost; });
    if (best->cost != kImpossible && best->cost < own + margin) {
        return best->label;
    }
    return detected;
}

}  // namespace quillmark
