#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmark {

// One of the most frequent non-ASCII characters of Chinese prose and its
// cost, -ln(frequency) in eighths of a nat (see model/SOURCE.md).
struct HanFrequency {
    char32_t codePoint;
    std::uint8_t cost;
};

// Sorted by code point.
extern const HanFrequency kHanFrequencies[];
extern const std::size_t kHanFrequencyCount;

}  // namespace quillmark
