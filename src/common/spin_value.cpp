#include "common/spin_value.h"

#include <charconv>

namespace quillmark {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<long long> parseSpinValue(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    const bool negative = i < text.size() && (text[i] == '-' || text[i] == '+') && text[i++] == '-';
    const std::size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    const std::string_view whole = text.substr(wholeStart, i - wholeStart);
    std::size_t fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++fractionDigits;
        }
    }
    constexpr std::size_t kMaxDigits = 15;
    if (i != text.size() || (whole.empty() && fractionDigits == 0) || whole.size() > kMaxDigits) {
        return std::nullopt;
    }
    long long value = 0;
    if (!whole.empty()) {
        const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
        if (error != std::errc() || end != whole.data() + whole.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

}  // namespace quillmark
