#include <gtest/gtest.h>

#include "text/regex.h"
#include "text/replacement_template.h"
#include "text/utf.h"

namespace quillmark {
namespace {

std::u32string replaceAll(std::u32string_view pattern, std::u32string_view subject,
                          std::u32string_view replacement, RegexOptions options = {}) {
    const Regex regex(pattern, options);
    return regex.replaceAll(subject, ReplacementTemplate(replacement, regex));
}

TEST(TranslatePattern, PythonFormsBecomePcre2Forms) {
    struct Case {
        const char* name;
        std::u32string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"end of subject", U"abc\\Z", U"abc\\z"},
        {"open lower bound", U"a{,3}", U"a{0,3}"},
        {"open both bounds", U"a{,}", U"a{0,}"},
        {"unicode escape", U"\\u7b2c", U"\\x{7b2c}"},
        {"long unicode escape", U"\\U0001F600", U"\\x{0001F600}"},
        {"escaped backslash before Z", U"\\\\Z", U"\\\\Z"},
        {"Z inside a class untouched", U"[\\Z]", U"[\\Z]"},
        {"brace inside a class untouched", U"[{,3}]", U"[{,3}]"},
        {"class starting with bracket", U"[]{,2}]{,2}", U"[]{,2}]{0,2}"},
        {"negated class starting with bracket", U"[^]{,2}]", U"[^]{,2}]"},
        {"posix class inside a class", U"[[:alpha:]]{,2}", U"[[:alpha:]]{0,2}"},
        {"quoted run untouched", U"\\Q{,3}\\Z\\E{,1}", U"\\Q{,3}\\Z\\E{0,1}"},
        {"short u is not translated", U"\\u12", U"\\u12"},
        {"ordinary braces kept", U"a{2,3}", U"a{2,3}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translatePattern(c.in), c.out) << c.name;
    }
}

TEST(Regex, UnicodeClassesCoverChinese) {
    EXPECT_TRUE(Regex(U"^\\w+$").search(U"第一章abc_9"));
    EXPECT_TRUE(Regex(U"^\\s$").search(U"\u3000"));
    EXPECT_TRUE(Regex(U"^\\d$").search(U"\uFF11"));  // full-width digit one
    EXPECT_FALSE(Regex(U"^[\\d \\-_\\.]+$").search(U"12章"));
}

TEST(Regex, CaselessCoversNonAsciiLetters) {
    EXPECT_TRUE(Regex(U"straße", {.caseless = true}).search(U"STRAßE"));
    EXPECT_TRUE(Regex(U"δ", {.caseless = true}).search(U"Δ"));
    EXPECT_FALSE(Regex(U"abc").search(U"ABC"));
}

TEST(Regex, DollarAndCaretFollowMultiline) {
    const std::u32string text = U"a1\nb2\n";
    EXPECT_EQ(Regex(U"^\\w").findAll(text).size(), 1u);
    EXPECT_EQ(Regex(U"^\\w", {.multiline = true}).findAll(text).size(), 2u);
    // Like Python: "$" also matches before a final line feed.
    EXPECT_EQ(Regex(U"\\d$").findAll(text).size(), 1u);
    EXPECT_EQ(Regex(U"\\d$", {.multiline = true}).findAll(text).size(), 2u);
    // A "^" after the final line feed matches in multi-line mode, as in Python.
    EXPECT_EQ(Regex(U"^", {.multiline = true}).findAll(text).size(), 3u);
}

TEST(Regex, DotDoesNotMatchLineFeed) {
    EXPECT_FALSE(Regex(U"a.b").search(U"a\nb"));
    EXPECT_TRUE(Regex(U"a.b").search(U"a\rb"));
}

TEST(Regex, FindAllGivesNonOverlappingMatchesWithCodePointOffsets) {
    const auto matches = Regex(U"第.章").findAll(U"𠀀第一章第二章x");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].begin(), 1u);
    EXPECT_EQ(matches[0].end(), 4u);
    EXPECT_EQ(matches[1].begin(), 4u);
}

TEST(Regex, EmptyMatchesAdvanceLikePython) {
    EXPECT_EQ(replaceAll(U"x*", U"abxd", U"-"), U"-a-b--d-");
    EXPECT_EQ(replaceAll(U"", U"ab", U"|"), U"|a|b|");
    EXPECT_EQ(replaceAll(U"(?=b)", U"abab", U"^"), U"a^ba^b");
}

TEST(Regex, LiteralEscapesEverySpecialCharacter) {
    const std::u32string text = U"a.b(c)[d]{1}*+?^$|\\ 第\n";
    const Regex regex = Regex::literal(text);
    EXPECT_EQ(regex.pattern(), text);
    const auto match = regex.search(U"xx" + text + U"yy");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin(), 2u);
    EXPECT_EQ(match->length(), text.size());
    EXPECT_FALSE(regex.search(U"a_b(c)"));
}

TEST(Regex, RejectedPatternNamesItself) {
    try {
        Regex bad(U"第(");
        FAIL() << "accepted";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.pattern(), U"第(");
        EXPECT_NE(std::string(e.what()).find("正则表达式“第(”有误："), std::string::npos) << e.what();
    }
}

TEST(Regex, RunawayPatternIsAnErrorNotAHang) {
    const Regex regex(U"(a+)+$");
    const std::u32string subject = std::u32string(40, U'a') + U"b";
    EXPECT_THROW(regex.search(subject), RegexError);
}

TEST(Regex, SubjectWithEscapedBytesKeepsOffsets) {
    // A file name whose bytes are not UTF-8 carries escaped bytes (U+DCxx).
    const std::u32string name = utf8ToU32("a\xff_\xfe.txt");
    const auto match = Regex(U"_").search(name);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin(), 2u);
    EXPECT_EQ(u32ToUtf8(replaceAll(U"_", name, U"-")), "a\xff-\xfe.txt");
}

TEST(Regex, SearchFromAnOffsetSeesLookbehind) {
    const Regex regex(U"(?<=a)b");
    const auto match = regex.search(U"abab", 2);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin(), 3u);
}

TEST(Regex, NamedGroupsAreNumbered) {
    const Regex regex(U"(?P<num>\\d+)(?<unit>章)");
    EXPECT_EQ(regex.captureCount(), 2u);
    EXPECT_EQ(regex.groupNumber(U"unit"), 2u);
    EXPECT_FALSE(regex.groupNumber(U"missing"));
}

TEST(ReplacementTemplate, ExpandsLikePythonSub) {
    struct Case {
        const char* name;
        std::u32string pattern;
        std::u32string subject;
        std::u32string replacement;
        std::u32string expected;
    };
    const Case cases[] = {
        {"numbered groups", U"(\\w)(\\d)", U"a1", U"\\2\\1", U"1a"},
        {"whole match by g0", U"\\d+", U"x12y", U"[\\g<0>]", U"x[12]y"},
        {"named group", U"(?P<n>\\d)", U"7", U"<\\g<n>>", U"<7>"},
        {"group by number in g", U"(a)", U"a", U"\\g<1>\\g<1>", U"aa"},
        {"unmatched group is empty", U"(a)|b", U"b", U"[\\1]", U"[]"},
        {"two-digit group", U"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", U"abcdefghijk", U"\\11\\10",
         U"kj"},
        {"control escapes", U"a", U"a", U"\\n\\t\\r\\f\\v\\a\\b\\\\", U"\n\t\r\f\v\a\b\\"},
        {"zero is NUL", U"a", U"a", U"\\0", std::u32string(1, U'\0')},
        {"zero with octal digits", U"a", U"a", U"\\012", U"\n"},
        {"three octal digits", U"a", U"a", U"\\101", U"A"},
        {"other characters kept with backslash", U"a", U"a", U"\\.\\第", U"\\.\\第"},
        {"literal text untouched", U"a", U"xay", U"第$1章", U"x第$1章y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u32ToUtf8(replaceAll(c.pattern, c.subject, c.replacement)),
                  u32ToUtf8(c.expected))
            << c.name;
    }
}

TEST(ReplacementTemplate, RefusesWhatPythonRefuses) {
    const Regex regex(U"(a)(?P<n>b)");
    const std::u32string refused[] = {
        U"\\3",       U"\\g<3>", U"\\g<x>",  U"\\g<>", U"\\g<1",
        U"\\g1",      U"\\q",    U"\\400",   U"end\\", U"\\g<1a>",
    };
    for (const auto& t : refused) {
        EXPECT_THROW(ReplacementTemplate(t, regex), RegexError) << u32ToUtf8(t);
    }
    try {
        ReplacementTemplate(U"\\9", regex);
    } catch (const RegexError& e) {
        EXPECT_EQ(e.pattern(), U"\\9");
    }
}

TEST(ReplacementTemplate, LiteralKeepsBackslashes) {
    const Regex regex(U"a");
    EXPECT_EQ(regex.replaceAll(U"a", ReplacementTemplate::literal(U"\\n\\1")), U"\\n\\1");
}

}  // namespace
}  // namespace quillmark
