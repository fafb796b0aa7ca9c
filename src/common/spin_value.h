#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A typed whole number: what the text stands for, or why it stands for none
// the program can use.
template <typename T>
struct TypedNumber {
    enum class Kind { Number, NotANumber, OutOfRange };
    Kind kind = Kind::NotANumber;
    T value = 0;  // when a Number

    friend bool operator==(const TypedNumber&, const TypedNumber&) = default;
};

// A spin box's text: blanks around it ignored, a sign, decimal digits and a
// fractional part that is dropped ("3.7" gives 3, "-2.5" gives -2). Any
// number that long long holds is taken exactly; a larger one is OutOfRange.
TypedNumber<long long> readSpinNumber(std::string_view text);

// An option's value: a sign and decimal digits, nothing else (no blanks, no
// fraction, no other base), taken exactly or OutOfRange.
TypedNumber<long long> readWholeNumber(std::string_view text);
TypedNumber<std::uint64_t> readUnsignedNumber(std::string_view text);

// The messages for a text that gives no number to use, naming the text.
std::string notANumberMessage(std::string_view text);
std::string outOfRangeMessage(std::string_view text, std::string_view lowest,
                              std::string_view highest);
// The message for readSpinNumber's and readWholeNumber's refusals.
std::string typedNumberMessage(std::string_view text, const TypedNumber<long long>& number);

// The spin box's own stepping uses numbers of at most 15 digits: far beyond
// any range of its arrows, and safe to add a step to. Anything else gives
// nothing.
std::optional<long long> parseSpinValue(std::string_view text);

}  // namespace quillmark
