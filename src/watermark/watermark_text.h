#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/random.h"

namespace quillmark {

// The interference codes put into every watermark: which characters, how
// long, and where.
struct InterferenceSettings {
    bool enabled = false;
    int codeSet = 7;                 // 0 to 7; -1: draw from typedCharacters
    std::u32string typedCharacters;  // the code-set drop-down's text
    std::size_t minLength = 1;
    std::size_t maxLength = 2;
    int placement = 3;  // 0 to 4; any other value puts no code
};

// What every watermark is made from.
struct WatermarkText {
    std::u32string text;
    int shift = 0;  // transformation 0 to 9
    InterferenceSettings interference;
};

// The drop-downs' entries, in their order.
const std::vector<std::u32string>& watermarkShiftEntries();
const std::vector<std::u32string>& interfereCodeEntries();
const std::vector<std::u32string>& interfereCodeLocationEntries();

// The characters code set 0 to 7 draws from (before any width change).
const std::u32string& interfereCodeSet(int codeSet);

// Transformation 0 to 8 applied to the text; 4 draws for every character.
// Any other shift returns the text unchanged.
std::u32string getWatermakeChar(int shift, std::u32string_view text, Random& random);

// One interference code: its length drawn between the bounds (swapped when
// the maximum is the smaller), its characters drawn from the code set, or
// from typed for code set -1 (nothing to draw from gives an empty code).
std::u32string creatInterfereCode(int codeSet, std::size_t minLength, std::size_t maxLength,
                                  std::u32string_view typed, Random& random);

// One fresh watermark: the text transformed, then the codes put in.
std::u32string creatWatermake(const WatermarkText& watermark, Random& random);

}  // namespace quillmark
