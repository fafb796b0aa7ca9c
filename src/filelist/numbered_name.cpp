/*
 * Builds names from a numbering style by replacing "[!SELF]" with a base name and each "#" with an
 * index, zero-filled and computed exactly in decimal.
 */
#include "filelist/numbered_name.h"

#include <cstdint>

#include "text/utf.h"

namespace quillmark {
namespace {

// start + offset in decimal, exactly, also beyond the end of long long.
std::string decimalSum(long long start, std::size_t offset) {
    const auto add = static_cast<std::uint64_t>(offset);
    if (start >= 0) {
        return std::to_string(static_cast<std::uint64_t>(start) + add);
    }
    // Subtracting the unsigned cast from 0 yields the magnitude even for the lowest long long,
    // whose negation would not fit. Example: start -5, offset 3 gives below 5 and add 3, so "-2".
    const std::uint64_t below = 0 - static_cast<std::uint64_t>(start);  // |start|
    if (add >= below) {
        return std::to_string(add - below);
    }
    std::string text(1, '-');
    text += std::to_string(below - add);
    return text;
}

}  // namespace

std::u32string indexedName(std::u32string_view style, std::u32string_view base, long long start,
                           std::size_t offset, std::size_t width) {
    std::string digits = decimalSum(start, offset);
    const bool negative = digits.front() == '-';
    if (digits.size() < width) {
        // Zeros go after the sign, and the sign counts toward width: "-2" at width 4 becomes
        // "-002".
        digits.insert(negative ? 1 : 0, width - digits.size(), '0');
    }
    const std::u32string number = utf8ToU32(digits);
    constexpr std::u32string_view kSelf = U"[!SELF]";
    std::u32string out;
    for (std::size_t i = 0; i < style.size();) {
        if (style.substr(i, kSelf.size()) == kSelf) {
            out.append(base);
            i += kSelf.size();
        } else if (style[i] == U'#') {
            out.append(number);
            ++i;
        } else {
            out += style[i++];
        }
    }
    return out;
}

}  // namespace quillmark
