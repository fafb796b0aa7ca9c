/*
 * Checks the reasons ReplacementTemplate gives for a reference to a missing or badly named group
 * in a two-group regex. The group must be named exactly as the template wrote it, leading zeros
 * and any number of digits included. what() must be a fixed lead-in, the template text and the
 * reason.
 */
#include <gtest/gtest.h>

#include "text/regex.h"
#include "text/replacement_template.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// A refusal names the group as the template wrote it, however long.
TEST(ReplacementTemplateErrors, NameTheGroupAsWritten) {
    const Regex regex(U"(a)(?P<n>b)");  // two groups
    struct Case {
        std::u32string replacement;
        std::string reason;
    };
    // "003" and the thirty-digit number come back as written, even beyond what any integer type
    // holds; "\1\9" fails on the 9 alone.
    const Case cases[] = {
        {U"\\g<99>", "没有第99组"},
        {U"\\g<35>", "没有第35组"},
        {U"\\g<3>", "没有第3组"},
        {U"x\\g<003>", "没有第003组"},
        {U"\\g<123456789012345678901234567890>", "没有第123456789012345678901234567890组"},
        {U"\\3", "没有第3组"},
        {U"\\35", "没有第35组"},
        {U"\\1\\9", "没有第9组"},
        {U"\\g<x>", "没有名为“x”的组"},
        {U"\\g<第一>", "没有名为“第一”的组"},
        {U"\\g<1a>", "组名“1a”不正确"},
    };
    for (const Case& c : cases) {
        try {
            ReplacementTemplate(c.replacement, regex);
            ADD_FAILURE() << u32ToUtf8(c.replacement) << " was taken";
        } catch (const RegexError& e) {
            EXPECT_EQ(e.reason(), c.reason) << u32ToUtf8(c.replacement);
            EXPECT_EQ(std::string(e.what()),
                      "替换内容“" + u32ToUtf8(c.replacement) + "”有误：" + c.reason);
        }
    }
}

TEST(ReplacementTemplateErrors, LeadingZerosStillNameAnExistingGroup) {
    const Regex regex(U"(a)(b)");
    // Leading zeros do not change the group: 002 is b and 0001 is a, so "ab" becomes "ba".
    EXPECT_EQ(regex.replaceAll(U"ab", ReplacementTemplate(U"\\g<002>\\g<0001>", regex)), U"ba");
}

}  // namespace
}  // namespace quillmark
