/*
 * Scores decoded text by adding up per-character costs. Han characters in the frequency model cost
 * their model value; other characters cost by script range and ICU general category. Lookup tables
 * over the BMP hold the model's costs and the finished generic and Chinese-reading costs, and each
 * is built once on first use. Combining marks, whose cost depends on the character before, and
 * characters beyond the BMP are computed on each call. Plausibility::add carries the last
 * character across calls so a mark at a piece's start is priced against the previous piece, and
 * cost() adds the dropped-byte charge.
 */
#include "encoding/plausibility.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "encoding/han_frequency.h"

namespace quillmark {
namespace {

// kStrayByte is the cost of the first dropped byte in a Chinese reading, and kDroppedByte is the
// cost of every other dropped byte (see cost()).
constexpr double kStrayByte = 6.0;
constexpr double kDroppedByte = 20.0;
constexpr double kAscii = 2.0;
constexpr double kLineBreak = 1.0;
constexpr double kRareHan = 14.5;  // above the model's rarest character
constexpr double kHangulSyllable = 7.5;
constexpr double kKana = 4.5;
constexpr double kBopomofo = 9.0;     // phonetic signs, hardly ever in running text
constexpr double kSmallLetter = 3.5;  // also unicase scripts' letters
constexpr double kCapital = 5.5;
constexpr double kModifierLetter = 6.0;
constexpr double kMarkAfterLetter = 4.0;
constexpr double kStrayMark = 10.0;
constexpr double kPunctuation = 6.0;
constexpr double kDigit = 7.0;
constexpr double kSymbol = 9.0;
constexpr double kControl = 16.0;

// The model's costs by BMP code point, in eighths of a nat; 0: not in it.
const std::array<std::uint8_t, 0x10000>& bmpCosts() {
    // Entries outside the model stay 0, which means absent. The model's code points above the BMP
    // are left to modelCost's search instead.
    static const auto table = [] {
        auto costs = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        costs->fill(0);
        for (std::size_t i = 0; i < kHanFrequencyCount; ++i) {
            if (kHanFrequencies[i].codePoint < 0x10000) {
                (*costs)[kHanFrequencies[i].codePoint] = kHanFrequencies[i].cost;
            }
        }
        return costs;
    }();
    return *table;
}

std::uint8_t modelCost(char32_t c) {
    if (c < 0x10000) {
        return bmpCosts()[c];
    }
    const HanFrequency* end = kHanFrequencies + kHanFrequencyCount;
    // The binary search needs kHanFrequencies sorted by code point.
    const HanFrequency* hit = std::lower_bound(
        kHanFrequencies, end, c, [](const HanFrequency& f, char32_t v) { return f.codePoint < v; });
    return hit != end && hit->codePoint == c ? hit->cost : 0;
}

bool isLetter(char32_t c) {
    // ASCII letters are found by folding to lowercase with | 0x20, and other characters by ICU's
    // alphabetic property.
    return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : u_isalpha(static_cast<UChar32>(c));
}

// A mark's cost depends on the character before it; the table below holds
// this in its place.
constexpr double kDependsOnPrevious = -1.0;

double computedCost(char32_t c, char32_t previous);

// Every BMP character's cost, worked out once: the model and ICU's
// properties cost far more per character than the lookup.
struct BmpCostTable {
    std::array<double, 0x10000> generic;
    // In a Chinese code page, characters outside the model cost at least
    // as much as a symbol.
    std::array<double, 0x10000> chinese;
};

const BmpCostTable& bmpCostTable() {
    static const auto table = [] {
        auto t = std::make_unique<BmpCostTable>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            // A character whose cost differs after a letter and after a space is a mark, and its
            // slot holds the sentinel: a nonspacing mark costs 4.0 after "a" but 10.0 after " ".
            const double generic = computedCost(c, U'a');
            const bool mark = generic != computedCost(c, U' ');
            t->generic[c] = mark ? kDependsOnPrevious : generic;
            // The Chinese table raises non-ASCII characters the model lacks to at least kSymbol: a
            // Latin lowercase letter goes from 3.5 to 9.0, while a rare Han character stays at
            // 14.5.
            t->chinese[c] = c >= 0x80 && modelCost(c) == 0 && !mark ? std::max(generic, kSymbol)
                                                                    : t->generic[c];
        }
        return t;
    }();
    return *table;
}

}  // namespace

double characterCost(char32_t c, char32_t previous) {
    // Marks, whose slot holds the sentinel, and characters beyond the BMP are computed on each
    // call.
    if (c < 0x10000) {
        const double cost = bmpCostTable().generic[c];
        return cost != kDependsOnPrevious ? cost : computedCost(c, previous);
    }
    return computedCost(c, previous);
}

namespace {

double computedCost(char32_t c, char32_t previous) {
    if (c < 0x80) {
        // Tab, LF and CR count as line breaks, while other C0 controls and DEL cost kControl.
        if (c == U'\n' || c == U'\r' || c == U'\t') {
            return kLineBreak;
        }
        return c < 0x20 || c == 0x7F ? kControl : kAscii;
    }
    if (const std::uint8_t cost = modelCost(c); cost != 0) {
        return cost / 8.0;
    }
    const auto cp = static_cast<UChar32>(c);
    // An ideograph the model lacks costs more than its rarest entry, so it ranks below every known
    // character.
    if (u_hasBinaryProperty(cp, UCHAR_IDEOGRAPHIC)) {
        return kRareHan;
    }
    // Hangul, kana and bopomofo are priced by range before the category switch, so their letters
    // never reach the letter cases.
    if (c >= 0xAC00 && c <= 0xD7A3) {
        return kHangulSyllable;
    }
    if (c >= 0x3040 && c <= 0x30FF) {
        return kKana;
    }
    if ((c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF)) {
        return kBopomofo;
    }
    switch (u_charType(cp)) {
        case U_LOWERCASE_LETTER:
        case U_OTHER_LETTER:
            return kSmallLetter;
        case U_UPPERCASE_LETTER:
        case U_TITLECASE_LETTER:
            return kCapital;
        case U_MODIFIER_LETTER:
            return kModifierLetter;
        case U_NON_SPACING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_ENCLOSING_MARK:
            // A mark after a letter reads as an accent, while after anything else it is stray.
            return isLetter(previous) ? kMarkAfterLetter : kStrayMark;
        case U_DECIMAL_DIGIT_NUMBER:
            return kDigit;
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_CONNECTOR_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_SPACE_SEPARATOR:
            return kPunctuation;
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
        case U_MATH_SYMBOL:
        case U_CURRENCY_SYMBOL:
        case U_MODIFIER_SYMBOL:
        case U_OTHER_SYMBOL:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return kSymbol;
        default:
            return kControl;  // controls, format characters, private use, unassigned
    }
}

}  // namespace

void Plausibility::add(std::u32string_view text) {
    const bool chinese = reading_ == Reading::ChineseCodePage;
    const BmpCostTable& table = bmpCostTable();
    const std::array<double, 0x10000>& costs = chinese ? table.chinese : table.generic;
    double cost = 0;
    // previous_ starts as LF, so a text that opens with a mark is priced as a stray mark.
    char32_t previous = previous_;
    for (const char32_t c : text) {
        // Characters beyond the BMP take the sentinel so they go through the computed path as
        // well.
        double charCost = c < 0x10000 ? costs[c] : kDependsOnPrevious;
        if (charCost == kDependsOnPrevious) {
            const double generic = computedCost(c, previous);
            charCost =
                chinese && c >= 0x80 && modelCost(c) == 0 ? std::max(generic, kSymbol) : generic;
        }
        cost += charCost;
        previous = c;
    }
    cost_ += cost;
    previous_ = previous;
}

void Plausibility::addDropped(std::size_t bytes) {
    dropped_ += bytes;
}

double Plausibility::cost() const {
    if (dropped_ == 0) {
        return cost_;
    }
    // Three dropped bytes add 6 + 2 × 20 = 46 in a Chinese reading and 20 + 2 × 20 = 60 in a
    // generic one.
    const double first = reading_ == Reading::ChineseCodePage ? kStrayByte : kDroppedByte;
    return cost_ + first + kDroppedByte * static_cast<double>(dropped_ - 1);
}

}  // namespace quillmark
