#include "common/temporary_name.h"

#include <climits>

namespace quillmark {
namespace {

constexpr std::string_view kPrefix = ".quillmark-";
constexpr std::string_view kSuffix = ".tmp";

// The decimal number at the front of text, up to the separator; moves past
// both. Nothing for no digits, a sign, or a number beyond a process id.
std::optional<long> number(std::string_view& text, std::string_view separator) {
    long value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (value > (LONG_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || text.substr(digits, separator.size()) != separator) {
        return std::nullopt;
    }
    text.remove_prefix(digits + separator.size());
    return value;
}

}  // namespace

std::string temporaryFileName(long processId, unsigned long count, unsigned long ticks) {
    return std::string(kPrefix) + std::to_string(processId) + "-" + std::to_string(count) + "-" +
           std::to_string(ticks) + std::string(kSuffix);
}

std::optional<long> temporaryNameProcess(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kPrefix.size());
    const std::optional<long> process = number(name, "-");
    if (!process || *process <= 0 || *process > INT_MAX || !number(name, "-") ||
        !number(name, kSuffix) || !name.empty()) {
        return std::nullopt;
    }
    return process;
}

}  // namespace quillmark
