#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// Full-width to half-width: U+3000 becomes the space, U+FF01..U+FF5E become
// U+0021..U+007E. Every other code point is kept, so lengths and positions do
// not change.
std::u32string strQ2B(std::u32string_view text);

// Half-width to full-width: the space becomes U+3000, U+0021..U+007E become
// U+FF01..U+FF5E. Every other code point is kept.
std::u32string strB2Q(std::u32string_view text);

}  // namespace quillmark
