/*
 * Builds single watermarks from a WatermarkText: the text is first transformed by its shift index,
 * then, when interference is on, codes drawn from a character set are put before, after or between
 * its characters. The entry lists give each drop-down's labels in index order, and the numbers in
 * the switches and constants below are those indices. Every random choice comes from the caller's
 * Random, one draw at a time, so the same sequence of numbers yields the same watermark and
 * changing the order or count of draws changes the output.
 */
#include "watermark/watermark_text.h"

#include <utility>

#include "text/case_mapping.h"
#include "text/width.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace {

// Indices into the drop-downs: shift 4 and 9 are the two random shifts, code sets 6 and 7 the two
// that change width, and -1 is what position() gives for typed code characters.
constexpr int kShiftRandomCase = 4;
constexpr int kShiftRandomEach = 9;
constexpr int kFullWidthSet = 6;
constexpr int kRandomSet = 7;
constexpr int kTypedSet = -1;

// Inclusive at both ends, so range(U'0', U'9') gives ten characters.
std::u32string range(char32_t first, char32_t last) {
    std::u32string characters;
    for (char32_t c = first; c <= last; ++c) {
        characters += c;
    }
    return characters;
}

// One draw per character over 0 to 100: the 50 values below 50 lower it, the other 51 raise it.
std::u32string randomCase(std::u32string_view text, Random& random) {
    std::u32string result;
    result.reserve(text.size());
    for (const char32_t c : text) {
        const std::u32string_view one(&c, 1);
        result += randomBetween(random, 0, 100) < 50 ? lowerCase(one) : upperCase(one);
    }
    return result;
}

// Each character of the code on its own, with a chance of 40 in 101.
void widenSome(std::u32string& code, Random& random) {
    // Values 61 to 100 widen the character; only the first character of the widened result is
    // kept, so the code's length does not change.
    for (char32_t& c : code) {
        if (randomBetween(random, 0, 100) > 60) {
            c = strB2Q(std::u32string_view(&c, 1)).front();
        }
    }
}

// W with a fresh code after every character but the last; with halfChance,
// each gap gets one only when a draw says so.
std::u32string codesBetween(std::u32string_view w, const InterferenceSettings& s, bool halfChance,
                            Random& random) {
    // An empty or one-character watermark gets no code. Without halfChance "abc" becomes a, code,
    // b, code, c; with it each of the two gaps draws 0 to 99 and takes a code on values below 50.
    std::u32string result;
    for (std::size_t i = 0; i < w.size(); ++i) {
        result += w[i];
        if (i + 1 == w.size()) {
            break;
        }
        if (!halfChance || randomBetween(random, 0, 99) < 50) {
            result +=
                creatInterfereCode(s.codeSet, s.minLength, s.maxLength, s.typedCharacters, random);
        }
    }
    return result;
}

}  // namespace

// The index of each entry is the shift number getWatermakeChar switches on; 9 is handled in
// creatWatermake.
const std::vector<std::u32string>& watermarkShiftEntries() {
    static const std::vector<std::u32string> entries{
        U"不进行转换",     U"转换为小写",     U"转换为大写",     U"单词首字母大写",
        U"随机大小写",     U"转换为全角水印", U"转换为半角水印", U"转换为简体水印",
        U"转换为繁体水印", U"全部随机转换"};
    return entries;
}

const std::vector<std::u32string>& interfereCodeEntries() {
    static const std::vector<std::u32string> entries{U"特殊字符", U"标点符号", U"连字符（含空格）",
                                                     U"数字",     U"字母",     U"特殊+标点符号",
                                                     U"全角字符", U"随机字符"};
    return entries;
}

const std::vector<std::u32string>& interfereCodeLocationEntries() {
    static const std::vector<std::u32string> entries{U"水印前面", U"水印后面", U"水印前面+后面",
                                                     U"水印字间", U"随机位置"};
    return entries;
}

// Built once on first use. Any codeSet outside 0 to 7, -1 included, gets the empty string, which
// makes creatInterfereCode return an empty code.
const std::u32string& interfereCodeSet(int codeSet) {
    static const std::vector<std::u32string> sets{
        U"#$%&*+-/<=>@{|}~",
        U"!\"',.:;?",
        U" -./\\_|~",
        range(U'0', U'9'),
        range(U'A', U'Y') + range(U'a', U'y'),
        range(U' ', U'.') + range(U'[', U'_') + range(U'{', U'}'),
        range(U'!', U'}'),
        range(U' ', U'}'),
    };
    static const std::u32string none;
    return codeSet >= 0 && codeSet < static_cast<int>(sets.size())
               ? sets[static_cast<std::size_t>(codeSet)]
               : none;
}

// Shift 4 consumes one draw per character; all others consume none. Shifts 0, 9 and any other
// number fall to the default and return the text unchanged.
std::u32string getWatermakeChar(int shift, std::u32string_view text, Random& random) {
    switch (shift) {
        case 1:
            return lowerCase(text);
        case 2:
            return upperCase(text);
        case 3:
            return titleCase(text);
        case kShiftRandomCase:
            return randomCase(text, random);
        case 5:
            return strB2Q(text);
        case 6:
            return strQ2B(text);
        case 7:
            return strT2S(text);
        case 8:
            return strS2T(text);
        default:
            return std::u32string(text);
    }
}

// The length is drawn before the source is checked, so a draw is used even when the code comes out
// empty. Bounds 3 and 1 are swapped to 1 and 3, then each character takes one more draw for its
// index in the source.
std::u32string creatInterfereCode(int codeSet, std::size_t minLength, std::size_t maxLength,
                                  std::u32string_view typed, Random& random) {
    if (maxLength < minLength) {
        std::swap(minLength, maxLength);
    }
    const std::size_t length = randomBetween(random, minLength, maxLength);
    const std::u32string_view from = codeSet == kTypedSet ? typed : interfereCodeSet(codeSet);
    // Typed nothing, or a set that does not exist: nothing to draw from.
    if (from.empty()) {
        return {};
    }
    std::u32string code(length, U'\0');
    for (char32_t& c : code) {
        c = from[randomBetween(random, 0, from.size() - 1)];
    }
    // Set 6 is widened whole; set 7 keeps each character narrow or widens it on its own draw.
    if (codeSet == kFullWidthSet) {
        return strB2Q(code);
    }
    if (codeSet == kRandomSet) {
        widenSome(code, random);
    }
    return code;
}

// With shift 9 each character draws its own shift from 0 to 8, so a character can land on shift 4
// and draw again.
std::u32string creatWatermake(const WatermarkText& watermark, Random& random) {
    std::u32string w;
    if (watermark.shift == kShiftRandomEach) {
        for (const char32_t c : watermark.text) {
            const int shift = static_cast<int>(randomBetween(random, 0, 8));
            w += getWatermakeChar(shift, std::u32string_view(&c, 1), random);
        }
    } else {
        w = getWatermakeChar(watermark.shift, watermark.text, random);
    }
    const InterferenceSettings& s = watermark.interference;
    if (!s.enabled) {
        return w;
    }
    const auto code = [&] {
        return creatInterfereCode(s.codeSet, s.minLength, s.maxLength, s.typedCharacters, random);
    };
    switch (s.placement) {
        case 0:
            return code() + w;
        case 1:
            return w + code();
        case 2: {
            // The first code is drawn into its own variable because the order in which the
            // operands of one expression are evaluated is unspecified; naming it fixes that the
            // code before is drawn before the code after.
            std::u32string before = code();
            return before + w + code();
        }
        case 3:
            return codesBetween(w, s, false, random);
        case 4:
            return codesBetween(w, s, true, random);
        default:
            return w;  // typed text in the placement drop-down
    }
}

}  // namespace quillmark
