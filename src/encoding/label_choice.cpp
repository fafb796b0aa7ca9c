#include "encoding/label_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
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

// Well-formed UTF-8 is taken for UTF-8 outright once it holds this many
// multi-byte sequences, or starts with a byte-order mark. One or two
// sequences are as often a Chinese character or two in GBK (乾隆 is valid
// UTF-8, "Ǭ¡"), and are weighed like any other reading.
constexpr std::size_t kUtf8Evidence = 3;

// Whether the bytes hold that many lead bytes of multi-byte sequences: eight
// bytes at a time, stopping once they are found, as a long window of ASCII
// must be looked through to its end.
bool hasUtf8Evidence(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t leads = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size() && leads < kUtf8Evidence; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        // A byte from 0xC0 up has both its top bits set.
        leads += static_cast<std::size_t>(std::popcount(word & (word << 1) & kHighBits));
    }
    for (; i < bytes.size() && leads < kUtf8Evidence; ++i) {
        leads += static_cast<unsigned char>(bytes[i]) >= 0xC0;
    }
    return leads >= kUtf8Evidence;
}

bool isConvincingUtf8(std::string_view window, bool cut, bool startsFile) {
    const std::string_view whole =
        cut ? window.substr(0, window.size() - utf8IncompleteTail(window)) : window;
    const bool marked = startsFile && whole.starts_with("\xEF\xBB\xBF");
    return (marked || hasUtf8Evidence(whole)) && isWellFormedUtf8(whole);
}

bool isUtf8Label(const std::optional<std::string>& label) {
    return codecFor(label).engine == Codec::Engine::Utf8;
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
        return isWellFormedUtf8(cut ? window.substr(0, window.size() - utf8IncompleteTail(window))
                                    : window);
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
    if (labelIsOneOf(key, {"SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS-KANJI", "EUC-JP",
                           "EUCJP", "EUC-KR", "EUCKR", "CP949", "UHC", "JOHAB"})) {
        return LabelKind::OtherMultiByte;
    }
    return LabelKind::Other;
}

namespace {

// After an ASCII start the reading rule names no encoding, so the tail is
// read with the fallback, GBK (GB18030 reads its bytes alike); another
// reading must earn its place. For a short run of bytes beyond ASCII the
// detector has little to go on, and a GBK character whose second byte is
// ASCII reads in a single-byte code page as a letter and that byte, up to 9
// nats likelier than a rare Chinese character: each byte beyond ASCII leans
// to the fallback by more than that, up to a short run's worth. A longer
// tail speaks for itself.
constexpr double kLeadPerByte = 10.0;
constexpr std::size_t kShortRun = 16;

// Well-formed UTF-8 with too few sequences to be taken outright: one or two
// GBK characters valid as UTF-8 mostly read no more than 12 nats likelier
// so (乾隆 as "Ǭ¡": 6), while a UTF-8 character of three bytes, Chinese or a
// typographic quote or dash, reads far better than as GBK. An accented
// letter in UTF-8 does not, and goes to the fallback as the rule has it.
constexpr double kUtf8Lead = 12.0;

std::optional<std::string> chooseAfterAsciiStart(std::string_view window, bool cut,
                                                 const std::optional<std::string>& detected) {
    const std::string_view whole = wholeCharacters(window, cut);
    const auto high = static_cast<std::size_t>(std::count_if(
        whole.begin(), whole.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    const double lead = kLeadPerByte * static_cast<double>(std::min(high, kShortRun));
    const bool wellFormedUtf8 = decodesInLabel(window, cut, std::string("UTF-8"));
    Candidate best{"GB18030", droppingCost(whole, std::string("GB18030"))};
    const auto consider = [&](const std::string& label, std::string_view bytes, double itsLead) {
        const double cost = droppingCost(bytes, label, best.cost - itsLead);
        if (cost + itsLead < best.cost) {
            best = {label, cost + itsLead};
        }
    };
    if (detected && !labelIsOneOf(normalizedLabel(*detected), {"GB18030", "BIG5", "UTF-8"})) {
        consider(*detected, whole, lead);
    }
    consider("BIG5", whole, lead);
    consider("UTF-8", whole, wellFormedUtf8 ? kUtf8Lead : lead);
    if (mayBeUtf16(window)) {
        for (const bool bigEndian : {false, true}) {
            consider(bigEndian ? "UTF-16BE" : "UTF-16LE", wholeUnits(window, cut, bigEndian), lead);
        }
    }
    return best.label;
}

}  // namespace

std::optional<std::string> chooseLabel(std::string_view window, bool cut,
                                       const std::optional<std::string>& detected,
                                       WindowStart start) {
    if (allAscii(window)) {
        return detected;
    }
    // A few multi-byte UTF-8 sequences by chance are vanishingly rare in any
    // other encoding.
    if (start == WindowStart::AfterAsciiStart) {
        return isConvincingUtf8(window, cut, false) ? std::string("UTF-8")
                                                    : chooseAfterAsciiStart(window, cut, detected);
    }
    const LabelKind kind = labelKind(detected);
    if (kind == LabelKind::Chinese && decodesInLabel(window, cut, detected)) {
        return detected;
    }
    const bool utf8 = isConvincingUtf8(window, cut, true);
    if (kind == LabelKind::Unicode &&
        (isUtf8Label(detected) ? utf8 : decodesInLabel(window, cut, detected))) {
        return detected;
    }
    if (utf8) {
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
        const double cost =
            label == ownKey ? own : droppingCost(whole, std::string(label), ceiling);
        candidates.push_back({label, cost});
    }
    if (mayBeUtf16(window)) {
        for (const bool bigEndian : {false, true}) {
            const std::string label = bigEndian ? "UTF-16BE" : "UTF-16LE";
            candidates.push_back(
                {label, droppingCost(wholeUnits(window, cut, bigEndian), label, ceiling)});
        }
    }
    const auto best =
        std::min_element(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.cost < b.cost; });
    if (best->cost != kImpossible && best->cost < own + margin) {
        return best->label;
    }
    return detected;
}

namespace {

// What of a long window is decoded to see whether a Chinese code page reads
// it: UTF-8 text breaks in each within its first lines, and decoding the
// whole window would cost as much as the detector.
constexpr std::size_t kChineseProbe = 4096;

// The Chinese labels the detector can give bytes beyond ASCII.
constexpr std::array<const char*, 3> kDetectableChinese{"GB18030", "BIG5", "EUC-TW"};

// Whether the window may decode strictly in a Chinese label the detector can
// give. A long window is judged by a prefix that ends after a byte below
// '0': no character of these code pages holds one past its first byte, so
// what breaks the prefix breaks every text that starts with it.
bool mayReadAsChinese(std::string_view window, bool cut) {
    std::string_view probe = window;
    if (window.size() > 2 * kChineseProbe) {
        const std::string_view head = window.substr(0, kChineseProbe);
        const auto last = std::find_if(head.rbegin(), head.rend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x30; });
        if (last == head.rend()) {
            return true;
        }
        probe = head.substr(0, static_cast<std::size_t>(head.rend() - last));
        cut = false;
    }
    return std::any_of(
        kDetectableChinese.begin(), kDetectableChinese.end(),
        [&](const char* label) { return decodesInLabel(probe, cut, std::string(label)); });
}

// Whether the detector may have seen an escape sequence (HZ's "~{" among
// them, a label no codec reads and the choice keeps): it looks for them
// only in ASCII before the first byte beyond it.
bool mayBeEscaped(std::string_view window) {
    const auto high = std::find_if(window.begin(), window.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const std::string_view ascii =
        window.substr(0, static_cast<std::size_t>(high - window.begin()));
    return ascii.find('\x1B') != std::string_view::npos ||
           ascii.find("~{") != std::string_view::npos;
}

}  // namespace

bool isUtf8WhateverDetected(std::string_view window, bool cut, WindowStart start) {
    const bool startsFile = start == WindowStart::FileStart;
    if (!isConvincingUtf8(window, cut, startsFile)) {
        return false;
    }
    // After an ASCII start such UTF-8 is taken whatever the detector says;
    // at the file's start the detector names a marked window UTF-8 itself,
    // and other labels give way to UTF-8 but for a Chinese one that reads
    // the window, or an escape sequence's. The Unicode labels it gives
    // other windows come from marks that are not UTF-8.
    if (!startsFile || window.starts_with("\xEF\xBB\xBF")) {
        return true;
    }
    return !mayBeEscaped(window) && !mayReadAsChinese(window, cut);
}

}  // namespace quillmark
