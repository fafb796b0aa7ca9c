/*
 * Tests the helpers that turn typed text into numbers and build user-facing messages.
 * parseSpinValue gives an optional whole number. readSpinNumber, readWholeNumber and
 * readUnsignedNumber each give a TypedNumber whose kind separates a number from text that is no
 * number or is out of range. The two message functions build the strings shown to the user. Each
 * test is a table of inputs run through the function, with the input text attached to every failed
 * expectation.
 */
#include <gtest/gtest.h>

#include "common/notice.h"
#include "common/spin_value.h"

namespace quillmark {
namespace {

TEST(SpinValue, TypedTexts) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    // Spaces around the text and a leading plus are allowed, and a fraction is cut toward zero, so
    // "-2.5" gives -2 and ".5" gives 0. Text with no digits, a second dot, a full-width digit or
    // sixteen digits gives no value, while fifteen nines still parse.
    const Case cases[] = {
        {"1", 1},
        {"  42 ", 42},
        {"-3", -3},
        {"+7", 7},
        {"3.7", 3},
        {"-2.5", -2},
        {".5", 0},
        {"300", 300},
        {"5.", 5},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1a", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"１", std::nullopt},
        {"999999999999999", 999999999999999LL},
        {"9999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseSpinValue(c.text), c.value) << '"' << c.text << '"';
    }
}

// Where typed numbers stop being usable, for each kind of text.
TEST(TypedNumbers, Bounds) {
    using Signed = TypedNumber<long long>;
    using Unsigned = TypedNumber<std::uint64_t>;
    constexpr auto kNumber = Signed::Kind::Number;
    constexpr auto kNotANumber = Signed::Kind::NotANumber;
    constexpr auto kOutOfRange = Signed::Kind::OutOfRange;
    constexpr long long kMax = 9223372036854775807LL;
    constexpr long long kMin = -kMax - 1;
    const std::string hundredsOfDigits(300, '9');
    struct Case {
        std::string text;
        Signed spin;   // as a spin box reads it
        Signed whole;  // as a signed option reads it
    };
    // The two readings differ only on a fraction and on surrounding spaces. The spin reading cuts
    // "9223372036854775807.9" down to kMax, while the whole reading rejects it. Leading zeros do
    // not count toward the range, and hex or exponent forms are no number for either reading.
    const Case cases[] = {
        {"2000000000000000000", {kNumber, 2000000000000000000LL}, {kNumber, 2000000000000000000LL}},
        {"9223372036854775807", {kNumber, kMax}, {kNumber, kMax}},
        {"9223372036854775808", {kOutOfRange, 0}, {kOutOfRange, 0}},
        {"-9223372036854775808", {kNumber, kMin}, {kNumber, kMin}},
        {"-9223372036854775809", {kOutOfRange, 0}, {kOutOfRange, 0}},
        {"18446744073709551616", {kOutOfRange, 0}, {kOutOfRange, 0}},
        {hundredsOfDigits, {kOutOfRange, 0}, {kOutOfRange, 0}},
        {"9223372036854775807.9", {kNumber, kMax}, {kNotANumber, 0}},
        {"-9223372036854775808.9", {kNumber, kMin}, {kNotANumber, 0}},
        {"0009223372036854775807", {kNumber, kMax}, {kNumber, kMax}},
        {"-0", {kNumber, 0}, {kNumber, 0}},
        {"+12", {kNumber, 12}, {kNumber, 12}},
        {" 12 ", {kNumber, 12}, {kNotANumber, 0}},
        {"010", {kNumber, 10}, {kNumber, 10}},
        {"0x10", {kNotANumber, 0}, {kNotANumber, 0}},
        {"1e3", {kNotANumber, 0}, {kNotANumber, 0}},
        {"", {kNotANumber, 0}, {kNotANumber, 0}},
        {"--3", {kNotANumber, 0}, {kNotANumber, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readSpinNumber(c.text), c.spin) << '"' << c.text << '"';
        EXPECT_EQ(readWholeNumber(c.text), c.whole) << '"' << c.text << '"';
    }
    struct UnsignedCase {
        std::string text;
        Unsigned expected;
    };
    // For the unsigned reading, "-0" is still zero but "-1" is out of range rather than no number,
    // and one more digit past the maximum is out of range too.
    const UnsignedCase unsignedCases[] = {
        {"18446744073709551615", {Unsigned::Kind::Number, 18446744073709551615ULL}},
        {"18446744073709551616", {Unsigned::Kind::OutOfRange, 0}},
        {"184467440737095516150", {Unsigned::Kind::OutOfRange, 0}},
        {"0", {Unsigned::Kind::Number, 0}},
        {"-0", {Unsigned::Kind::Number, 0}},
        {"-1", {Unsigned::Kind::OutOfRange, 0}},
        {"1.5", {Unsigned::Kind::NotANumber, 0}},
    };
    for (const UnsignedCase& c : unsignedCases) {
        EXPECT_EQ(readUnsignedNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(TypedNumbers, MessagesNameTheText) {
    // An unreadable text's message quotes it, and an out-of-range message also gives the limits of
    // long long.
    EXPECT_EQ(typedNumberMessage("两", readSpinNumber("两")), "“两”不是有效的数字！");
    EXPECT_EQ(typedNumberMessage("9223372036854775808", readSpinNumber("9223372036854775808")),
              "“9223372036854775808”超出了可以处理的范围"
              "（-9223372036854775808到9223372036854775807）！");
}

TEST(FormatMessage, FillsPlaceholdersOnce) {
    EXPECT_EQ(formatMessage("找不到帮助文件“{}”！", {"正则表达式速查表.pdf"}),
              "找不到帮助文件“正则表达式速查表.pdf”！");
    // Inserted text is not scanned again, so an argument of "{}" stays literal and fills only its
    // own placeholder.
    EXPECT_EQ(formatMessage("{}-{}", {"{}", "b"}), "{}-b");
    // Placeholders beyond the supplied arguments are left as they are.
    EXPECT_EQ(formatMessage("{} {}", {"a"}), "a {}");
}

}  // namespace
}  // namespace quillmark
