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
    const Case cases[] = {
        {"1", 1},          {"  42 ", 42},     {"-3", -3},      {"+7", 7},
        {"3.7", 3},        {"-2.5", -2},      {".5", 0},       {"300", 300},
        {"5.", 5},         {"", std::nullopt}, {"abc", std::nullopt}, {"1a", std::nullopt},
        {"-", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt},
        {"１", std::nullopt}, {"999999999999999", 999999999999999LL},
        {"9999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseSpinValue(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(FormatMessage, FillsPlaceholdersOnce) {
    EXPECT_EQ(formatMessage("找不到帮助文件“{}”！", {"正则表达式速查表.pdf"}),
              "找不到帮助文件“正则表达式速查表.pdf”！");
    EXPECT_EQ(formatMessage("{}-{}", {"{}", "b"}), "{}-b");
    EXPECT_EQ(formatMessage("{} {}", {"a"}), "a {}");
}

}  // namespace
}  // namespace quillmark
