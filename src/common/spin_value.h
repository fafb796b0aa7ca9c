#pragma once

#include <optional>
#include <string_view>

namespace quillmark {

// The whole number a spin box's text stands for. The program's spin boxes
// take typed values outside their ranges, so any size is accepted here; a
// fractional part is dropped ("3.7" gives 3, "-2.5" gives -2). Text that is
// not a number gives nothing, and so does a number of more than 15 digits,
// which no setting needs and which could overflow the arithmetic on it.
std::optional<long long> parseSpinValue(std::string_view text);

}  // namespace quillmark
