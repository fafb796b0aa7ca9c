/*
 * Reads numbers by hand, without locale or strtol. readMagnitude checks the form and builds the
 * whole part in 64 bits, marking overflow rather than wrapping. asSigned and readUnsignedNumber
 * turn the result into a TypedNumber that is a number, out of range, or empty when the form is
 * wrong. readSpinNumber alone trims spaces and tabs and accepts a fraction, whose digits are
 * dropped, so "12.7" reads as 12 and "-12.7" as -12.
 */
#include "common/spin_value.h"

#include <limits>

#include "common/notice.h"

namespace quillmark {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed, and blank text gives an empty view, which has no digits
    // and is rejected.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A sign and the magnitude of the whole part, as far as 64 bits hold it.
struct Magnitude {
    bool negative = false;
    bool overflow = false;
    std::uint64_t value = 0;
};

// Reads [sign] digits [. digits] (the fraction only when allowed); nothing
// when the text is not of that form.
std::optional<Magnitude> readMagnitude(std::string_view text, bool allowFraction) {
    Magnitude m;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        m.negative = text[i++] == '-';
    }
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
        // value*10 + digit fits exactly when value <= (max - digit) / 10. After an overflow value
        // stays as it was, but the digits are still checked for form.
        if (m.value > (kMax - digit) / 10) {
            m.overflow = true;
        } else {
            m.value = m.value * 10 + digit;
        }
    }
    if (allowFraction && i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            // Fraction digits count toward digits, so ".5" reads as 0 and "5." as 5, while "." and
            // a lone sign are rejected.
            ++digits;
        }
    }
    if (i != text.size() || digits == 0) {
        return std::nullopt;
    }
    return m;
}

TypedNumber<long long> asSigned(const std::optional<Magnitude>& m) {
    using Number = TypedNumber<long long>;
    if (!m) {
        return {};
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    // A negative magnitude may be one larger: 9223372036854775808 with a minus sign passes here.
    if (m->overflow || m->value > kMax + (m->negative ? 1 : 0)) {
        return {Number::Kind::OutOfRange, 0};
    }
    if (!m->negative) {
        return {Number::Kind::Number, static_cast<long long>(m->value)};
    }
    // -(2^63) has no positive counterpart: negate one less, then step down.
    return {Number::Kind::Number, m->value == 0 ? 0 : -static_cast<long long>(m->value - 1) - 1};
}

}  // namespace

TypedNumber<long long> readSpinNumber(std::string_view text) {
    return asSigned(readMagnitude(trimmed(text), true));
}

TypedNumber<long long> readWholeNumber(std::string_view text) {
    return asSigned(readMagnitude(text, false));
}

TypedNumber<std::uint64_t> readUnsignedNumber(std::string_view text) {
    using Number = TypedNumber<std::uint64_t>;
    const auto m = readMagnitude(text, false);
    if (!m) {
        return {};
    }
    // "-0" is accepted as 0; any other negative value is out of range.
    if (m->overflow || (m->negative && m->value != 0)) {
        return {Number::Kind::OutOfRange, 0};
    }
    return {Number::Kind::Number, m->value};
}

std::string notANumberMessage(std::string_view text) {
    return formatMessage("“{}”不是有效的数字！", {text});
}

std::string outOfRangeMessage(std::string_view text, std::string_view lowest,
                              std::string_view highest) {
    return formatMessage("“{}”超出了可以处理的范围（{}到{}）！", {text, lowest, highest});
}

std::string typedNumberMessage(std::string_view text, const TypedNumber<long long>& number) {
    if (number.kind == TypedNumber<long long>::Kind::OutOfRange) {
        // The bounds quoted are those of long long, the range readSpinNumber and readWholeNumber
        // can give.
        return outOfRangeMessage(text, std::to_string(std::numeric_limits<long long>::min()),
                                 std::to_string(std::numeric_limits<long long>::max()));
    }
    return notANumberMessage(text);
}

std::optional<long long> parseSpinValue(std::string_view text) {
    constexpr long long kStepLimit = 999'999'999'999'999;
    const TypedNumber<long long> number = readSpinNumber(text);
    // Text that is not a number, text out of range and values beyond fifteen nines either way all
    // give nullopt.
    if (number.kind != TypedNumber<long long>::Kind::Number || number.value > kStepLimit ||
        number.value < -kStepLimit) {
        return std::nullopt;
    }
    return number.value;
}

}  // namespace quillmark
