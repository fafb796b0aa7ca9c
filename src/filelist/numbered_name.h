#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// A name made from a numbering style, as the rename's index rule and the
// split's piece names make it: "#" becomes the index start + offset (exactly, also beyond long
// long), zero-filled to width after its sign; "[!SELF]" the old base name.
std::u32string indexedName(std::u32string_view style, std::u32string_view base, long long start,
                           std::size_t offset, std::size_t width);

}  // namespace quillmark
