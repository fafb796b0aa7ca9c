#include "text/case_mapping.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace quillmark {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

bool isCharacter(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}
bool isCased(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}
bool isCaseIgnorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}
bool changesWhenCaseMapped(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEMAPPED);
}
bool isCombiningMark(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

std::u16string toUtf16(std::u32string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return out;
}

void appendUtf16(std::u32string& out, const char16_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(text, i, length, c);
        out += static_cast<char32_t>(c);
    }
}

enum class Mapping { Upper, Lower, Title };

// One call of ICU's full mapping over a text of characters; the text is the
// whole context, which is what final sigma needs.
int32_t mapUtf16(Mapping mapping, const std::u16string& src, char16_t* dest, int32_t capacity,
                 UErrorCode& error) {
    const auto length = static_cast<int32_t>(src.size());
    switch (mapping) {
        case Mapping::Upper:
            return u_strToUpper(dest, capacity, src.data(), length, "", &error);
        case Mapping::Lower:
            return u_strToLower(dest, capacity, src.data(), length, "", &error);
        case Mapping::Title:
            return icu::CaseMap::toTitle(
                "", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr, src.data(),
                length, dest, capacity, nullptr, error);
    }
    return 0;
}

void appendMapped(std::u32string& out, Mapping mapping, std::u32string_view run) {
    const std::u16string src = toUtf16(run);
    std::vector<char16_t> dest(src.size() + 16);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = mapUtf16(mapping, src, dest.data(), static_cast<int32_t>(dest.size()), error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        dest.resize(static_cast<std::size_t>(length));
        error = U_ZERO_ERROR;
        length = mapUtf16(mapping, src, dest.data(), length, error);
    }
    if (U_FAILURE(error)) {
        out += run;  // cannot happen for valid characters; never lose the text
        return;
    }
    appendUtf16(out, dest.data(), static_cast<std::size_t>(length));
}

// ICU counts lengths in 32-bit integers: a longer run is mapped in chunks cut
// after a line feed, which is neither cased nor case-ignorable, so no mapping
// sees a difference.
constexpr std::size_t kLongestChunk = std::size_t{1} << 28;

void appendMappedInChunks(std::u32string& out, Mapping mapping, std::u32string_view run) {
    while (run.size() > kLongestChunk) {
        std::size_t cut = run.rfind(U'\n', kLongestChunk - 1);
        cut = cut == std::u32string_view::npos ? kLongestChunk : cut + 1;
        appendMapped(out, mapping, run.substr(0, cut));
        run.remove_prefix(cut);
    }
    appendMapped(out, mapping, run);
}

// Maps every run of characters through ICU and keeps the code points between
// them (lone surrogates, values past U+10FFFF) as they are.
std::u32string mapRuns(Mapping mapping, std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isCharacter(text[i])) {
            continue;
        }
        appendMappedInChunks(out, mapping, text.substr(start, i - start));
        if (i < text.size()) {
            out += text[i];
        }
        start = i + 1;
    }
    return out;
}

// Unicode's Final_Sigma context: a cased letter before (skipping
// case-ignorables), none after.
bool isFinalSigma(std::u32string_view text, std::size_t at) {
    std::size_t before = at;
    while (before > 0 && isCaseIgnorable(text[before - 1])) {
        --before;
    }
    if (before == 0 || !isCased(text[before - 1])) {
        return false;
    }
    std::size_t after = at + 1;
    while (after < text.size() && isCaseIgnorable(text[after])) {
        ++after;
    }
    return after == text.size() || !isCased(text[after]);
}

void appendLowerInContext(std::u32string& out, std::u32string_view text, std::size_t at) {
    if (text[at] == kCapitalSigma) {
        out += isFinalSigma(text, at) ? kFinalSigma : kSmallSigma;
    } else {
        appendMapped(out, Mapping::Lower, text.substr(at, 1));
    }
}

}  // namespace

std::u32string upperCase(std::u32string_view text) {
    return mapRuns(Mapping::Upper, text);
}

std::u32string lowerCase(std::u32string_view text) {
    return mapRuns(Mapping::Lower, text);
}

std::u32string titleCase(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    bool afterCased = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            const bool upper = c >= U'A' && c <= U'Z';
            const bool lower = c >= U'a' && c <= U'z';
            if (upper && afterCased) {
                out += c + 0x20;
            } else if (lower && !afterCased) {
                out += c - 0x20;
            } else {
                out += c;
            }
            afterCased = upper || lower;
            continue;
        }
        if (!changesWhenCaseMapped(c)) {
            out += c;
        } else if (afterCased) {
            appendLowerInContext(out, text, i);
        } else {
            appendMapped(out, Mapping::Title, text.substr(i, 1));
        }
        if (!isCombiningMark(c) || isCased(c)) {
            afterCased = isCased(c);
        }
    }
    return out;
}

}  // namespace quillmark
