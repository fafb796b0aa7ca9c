/*
 * Tests Regex, which compiles a Python-style pattern, rewritten by translatePattern into PCRE2
 * form, and matches it over UTF-32 text with offsets counted in code points. A refused pattern or
 * template throws RegexError, which holds the offending text and a Chinese reason; a search that
 * costs too much throws RegexTooCostlyError naming the pattern. A ReplacementTemplate is built
 * against the Regex it will serve, so its group references are checked before replaceAll runs.
 * Regex::PieceScanner takes text through feed and finish and reports, in order, the text between
 * matches and each match with its window and base offset. Its results must equal those of
 * forEachMatch over the whole text.
 */
#include <gtest/gtest.h>

// PCRE2 requires this width before pcre2.h; 32 makes PCRE2_UCHAR a 32-bit unit and selects the
// 32-bit pcre2_get_error_message, which is used below to read the engine's own messages.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <vector>

#include "text/regex.h"
#include "text/replacement_template.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// The template is built from the same Regex because it resolves group numbers and names against
// it; a reference the regex lacks throws here, before any matching.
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
    // \w, \s and \d take Unicode meanings: Chinese letters count as word characters, U+3000 counts
    // as space and a full-width digit counts as a digit; 章 is not in the last class, so that
    // search fails.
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
    // In "a1\nb2\n", plain "^" matches only at 0; multi-line mode adds position 3, after the first
    // line feed.
    EXPECT_EQ(Regex(U"^\\w").findAll(text).size(), 1u);
    EXPECT_EQ(Regex(U"^\\w", {.multiline = true}).findAll(text).size(), 2u);
    // Like Python: "$" also matches before a final line feed.
    EXPECT_EQ(Regex(U"\\d$").findAll(text).size(), 1u);
    // Plain "$" finds only the 2 before the final line feed; multi-line mode also finds the 1
    // before the first line feed.
    EXPECT_EQ(Regex(U"\\d$", {.multiline = true}).findAll(text).size(), 2u);
    // A "^" after the final line feed matches in multi-line mode, as in Python.
    EXPECT_EQ(Regex(U"^", {.multiline = true}).findAll(text).size(), 3u);
}

// Only the line feed is excluded from ".", so a carriage return matches.
TEST(Regex, DotDoesNotMatchLineFeed) {
    EXPECT_FALSE(Regex(U"a.b").search(U"a\nb"));
    EXPECT_TRUE(Regex(U"a.b").search(U"a\rb"));
}

TEST(Regex, FindAllGivesNonOverlappingMatchesWithCodePointOffsets) {
    // 𠀀 lies beyond the BMP yet counts as one position, so the first 第一章 spans 1 to 4; the second
    // starts where the first ends, since matches may touch but not overlap.
    const auto matches = Regex(U"第.章").findAll(U"𠀀第一章第二章x");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].begin(), 1u);
    EXPECT_EQ(matches[0].end(), 4u);
    EXPECT_EQ(matches[1].begin(), 4u);
}

TEST(Regex, EmptyMatchesAdvanceLikePython) {
    // After an empty match the search moves on one character, but an empty match may follow where
    // a nonempty one ended: in "abxd", x* matches empty at 0 and 1, then "x" at 2, then empty at 3
    // and at 4, giving "-a-b--d-".
    EXPECT_EQ(replaceAll(U"x*", U"abxd", U"-"), U"-a-b--d-");
    EXPECT_EQ(replaceAll(U"", U"ab", U"|"), U"|a|b|");
    EXPECT_EQ(replaceAll(U"(?=b)", U"abab", U"^"), U"a^ba^b");
}

TEST(Regex, LiteralEscapesEverySpecialCharacter) {
    const std::u32string text = U"a.b(c)[d]{1}*+?^$|\\ 第\n";
    // pattern() returns the text as passed, not an escaped form; "a_b(c)" is not found because "."
    // matches only itself.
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
        // The pattern stays available on the error, and the message quotes it ahead of the reason.
        Regex bad(U"第(");
        FAIL() << "accepted";
    } catch (const RegexError& e) {
        EXPECT_EQ(e.pattern(), U"第(");
        EXPECT_NE(std::string(e.what()).find("正则表达式“第(”有误："), std::string::npos)
            << e.what();
    }
}

TEST(Regex, RunawayPatternIsAnErrorNotAHang) {
    const Regex regex(U"(a+)+$");
    // Nested quantifiers over 40 a's followed by a b backtrack through exponentially many splits;
    // Regex stops and throws rather than trying them all.
    const std::u32string subject = std::u32string(40, U'a') + U"b";
    EXPECT_THROW(regex.search(subject), RegexError);
}

// Each row is one engine error code; the patterns are what users mistype.
TEST(Regex, RefusedPatternsExplainedInChinese) {
    struct Case {
        std::u32string pattern;
        const char* reason;
    };
    // 300 nested groups, deeper than the engine accepts.
    const std::u32string deepNest = std::u32string(300, U'(') + std::u32string(300, U')');
    // Each reason must match exactly, and what() must be a fixed lead-in, the pattern in UTF-8, a
    // fixed separator and the reason.
    const Case cases[] = {
        {U"a\\", "表达式末尾是单独的“\\”"},
        {U"\\c", "表达式末尾是不完整的“\\c”"},
        {U"\\i", "“\\”后面是无法识别的字符"},
        {U"a{3,2}", "量词“{}”中的数字前大后小"},
        {U"a{70000}", "量词“{}”中的数字太大"},
        {U"[a", "字符组缺少结尾的“]”"},
        {U"[\\B]", "字符组内不能用这个转义"},
        {U"[z-a]", "字符组中的范围前大后小"},
        {U"*a", "量词前面没有可重复的内容"},
        {U"(?%)", "“(?”后面是无法识别的字符"},
        {U"[:alpha:]", "POSIX 字符类只能写在字符组内，如“[[:alpha:]]”"},
        {U"第(章", "缺少右括号“)”"},
        {U"(a)\\2", "引用了不存在的分组"},
        {U"(?#abc", "注释“(?#”缺少右括号“)”"},
        {deepNest, "括号嵌套太深"},
        {U"章)", "多了一个右括号“)”"},
        {U"(?<=a+)b", "后行断言的长度不固定"},
        {U"(?+0)", "相对引用不能为 0"},
        {U"[[:foo:]]", "不认识的 POSIX 字符类名"},
        {U"\\x{110000}", "“\\x{}”或“\\o{}”中的码位太大"},
        {U"\\u12", "不支持“\\F”“\\L”“\\l”“\\N{名称}”以及不带 4 位或 8 位十六进制数的“\\u”“\\U”"},
        {U"(?Px)", "“(?P”后面是无法识别的字符"},
        {U"(?<a", "分组名写法有误（缺少结尾符号？）"},
        {U"(?<n>a)(?<n>b)", "两个分组同名"},
        {U"(?<1a>x)", "分组名不能以数字开头"},
        {U"\\p{", "“\\p”或“\\P”的写法有误"},
        {U"\\p{Foo}", "“\\p”或“\\P”后面是不认识的属性"},
        {U"[a-\\d]", "字符组中的范围无效"},
        {U"\\g", "“\\g”后面应为带括号或引号的组名、组号，或一个数字"},
        {U"\\g{99999}", "分组编号太大"},
        {U"(?&)", "此处应有分组名"},
        {U"\\x{zz}", "“\\x{}”中有非十六进制字符（缺少“}”？）"},
        {U"\\k", "“\\k”后面应为带括号或引号的组名"},
        {U"\\x{d800}", "不能使用代理区码位（U+D800 至 U+DFFF）"},
        {U"\\x{}", "“\\x{}”“\\o{}”或“\\N{U+}”中缺少数字"},
        {U"(?=a\\K)", "“\\K”不能用在前后断言中"},
        {U"(*MARK)", "“(*MARK)”必须带名称，如“(*MARK:名称)”"},
        {U"(*FOO)", "“(*…)”动词无法识别或写法有误"},
        {U"a(?R", "递归调用“(?R”后面应紧跟右括号“)”"},
        {U"(?(DEFINE)a|b)", "“(?(DEFINE)”分组中只能有一个分支"},
        {U"(?C256)", "“(?C”后面的数字不能大于 255"},
        {U"(?(?C)a)", "“(?(”或“(?(?C)”后面应为断言"},
        {U"[[.a.]]", "不支持 POSIX 排序元素（如“[[.a.]]”“[[=a=]]”）"},
        {U"\\o{8}", "“\\o{}”中有非八进制字符（缺少“}”？）"},
        {U"(?^-i)", "选项设置中的“-”位置不对"},
        // A byte that was not UTF-8 reaches the pattern as a lone surrogate.
        {std::u32string(U"第") + char32_t{0xDCB5} + U"章",
         "表达式中有代理区码位（U+D800 至 U+DFFF）的字符，它不是有效的文字"},
        {std::u32string(U"a") + char32_t{0x110000},
         "表达式中有大于 U+10FFFF 的码位，它不是有效的文字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u32ToUtf8(c.pattern));
        try {
            Regex refused(c.pattern);
            ADD_FAILURE() << "accepted";
        } catch (const RegexError& e) {
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(e.what(), "正则表达式“" + u32ToUtf8(c.pattern) + "”有误：" + c.reason);
        }
    }
}

// No code, however rare, shows the engine's English: one without a sentence
// of its own gets the general one with its number.
TEST(Regex, EveryCompileErrorCodeIsExplainedInChinese) {
    // True once any character falls in U+4E00 to U+9FFF, the main CJK ideograph block.
    const auto hasChinese = [](const std::string& text) {
        for (const char32_t c : utf8ToU32(text)) {
            if (c >= 0x4E00 && c <= 0x9FFF) {
                return true;
            }
        }
        return false;
    };
    // Besides the two UTF-32 check codes, every value from 100 to 220 is tried whether or not the
    // engine defines it, so unknown codes must also reach Chinese text.
    std::vector<int> codes{PCRE2_ERROR_UTF32_ERR1, PCRE2_ERROR_UTF32_ERR2};
    for (int code = 100; code <= 220; ++code) {
        codes.push_back(code);
    }
    for (const int code : codes) {
        SCOPED_TRACE(code);
        const std::string text = regexCompileErrorText(code);
        EXPECT_TRUE(hasChinese(text)) << text;
        PCRE2_UCHAR english[256];
        // pcre2_get_error_message writes the engine's English text into the buffer and returns its
        // length, or a negative value for a code it does not know; only real messages are checked
        // to be absent from the Chinese text.
        const int n = pcre2_get_error_message(code, english, 256);
        if (n > 1) {
            std::u32string words;
            for (int i = 0; i < n; ++i) {
                words += static_cast<char32_t>(english[i]);
            }
            EXPECT_EQ(text.find(u32ToUtf8(words)), std::string::npos) << text;
        }
    }
    EXPECT_EQ(regexCompileErrorText(PCRE2_ERROR_INTERNAL_CODE_OVERFLOW),
              "表达式有误，无法使用（正则表达式引擎的错误码 123）");
}

// Running out of effort is no fault of the pattern: the message says where.
TEST(Regex, RunawayMatchNamesTheSubject) {
    struct Case {
        const char* name;
        std::u32string subject;
        std::string message;
    };
    const std::u32string runaway = std::u32string(40, U'a') + U"b";
    const std::u32string longText = std::u32string(300, U'a') + U"b";
    // The subject is quoted only when short and on one line: the 41-character runaway text is
    // quoted, while the 301-character text and the two-line text are not.
    const Case cases[] = {
        {"a name is quoted", runaway,
         "正则表达式“(a+)+$”用于“" + u32ToUtf8(runaway) + "”时计算量过大，已停止匹配"},
        {"a long text is not", longText, "正则表达式“(a+)+$”用于这段文本时计算量过大，已停止匹配"},
        {"nor one of several lines", U"x\n" + runaway,
         "正则表达式“(a+)+$”用于这段文本时计算量过大，已停止匹配"},
    };
    const Regex regex(U"(a+)+$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            regex.search(c.subject);
            ADD_FAILURE() << "no error";
        } catch (const RegexTooCostlyError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.pattern(), U"(a+)+$");
        }
        // findAll stops with the same error type as search.
        EXPECT_THROW(regex.findAll(c.subject), RegexTooCostlyError);
    }
}

// Deep backtracking exhausts the JIT stack before the match limit.
TEST(Regex, ExhaustedStackIsTooCostlyToo) {
    // A million repetitions of a capturing group, with no c to end them; running out of stack is
    // reported as RegexTooCostlyError, the same as hitting the match limit.
    const Regex regex(U"(a|b)*c");
    const std::u32string subject(1'000'000, U'a');
    EXPECT_THROW(regex.search(subject), RegexTooCostlyError);
}

TEST(Regex, SubjectWithEscapedBytesKeepsOffsets) {
    // A file name whose bytes are not UTF-8 carries escaped bytes (U+DCxx).
    const std::u32string name = utf8ToU32("a\xff_\xfe.txt");
    // The two stray bytes become U+DCFF and U+DCFE, one code point each, so the underscore sits at
    // 2, and u32ToUtf8 restores the original bytes around the replacement.
    const auto match = Regex(U"_").search(name);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin(), 2u);
    EXPECT_EQ(u32ToUtf8(replaceAll(U"_", name, U"-")), "a\xff-\xfe.txt");
}

TEST(Regex, SearchFromAnOffsetSeesLookbehind) {
    const Regex regex(U"(?<=a)b");
    // Starting at 2 still lets the look-behind see the a at 1, so the start offset does not cut
    // the subject; the first b found is at 3.
    const auto match = regex.search(U"abab", 2);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin(), 3u);
}

TEST(Regex, NamedGroupsAreNumbered) {
    // Both the (?P<name>) and the (?<name>) spellings name a group; captureCount leaves out the
    // whole match, and groupNumber gives nothing for an unknown name.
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
    // Backslash digits name a group when that group exists, as \11 does with eleven groups, and \0
    // alone is the whole match, so \08 is the match followed by 8. A 0 followed by octal digits,
    // or three octal digits, is a character: \07 is 7, \012 is 10 (a line feed) and \101 is 65
    // ("A"). Backslashes before other characters stay, and "$1" has no meaning.
    const Case cases[] = {
        {"numbered groups", U"(\\w)(\\d)", U"a1", U"\\2\\1", U"1a"},
        {"whole match by g0", U"\\d+", U"x12y", U"[\\g<0>]", U"x[12]y"},
        {"named group", U"(?P<n>\\d)", U"7", U"<\\g<n>>", U"<7>"},
        {"group by number in g", U"(a)", U"a", U"\\g<1>\\g<1>", U"aa"},
        {"unmatched group is empty", U"(a)|b", U"b", U"[\\1]", U"[]"},
        {"two-digit group", U"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", U"abcdefghijk", U"\\11\\10",
         U"kj"},
        {"control escapes", U"a", U"a", U"\\n\\t\\r\\f\\v\\a\\b\\\\", U"\n\t\r\f\v\a\b\\"},
        {"zero is the whole match", U"(a)b", U"xaby", U"<\\0>", U"x<ab>y"},
        {"zero before a digit that is not octal", U"a", U"a", U"\\08", U"a8"},
        {"zero with one octal digit", U"a", U"a", U"\\07", U"\a"},
        {"zero with octal digits", U"a", U"a", U"\\012", U"\n"},
        {"three octal digits", U"a", U"a", U"\\101", U"A"},
        {"other characters kept with backslash", U"a", U"a", U"\\.\\第", U"\\.\\第"},
        {"literal text untouched", U"a", U"xay", U"第$1章", U"x第$1章y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u32ToUtf8(replaceAll(c.pattern, c.subject, c.replacement)), u32ToUtf8(c.expected))
            << c.name;
    }
}

TEST(ReplacementTemplate, RefusesWhatPythonRefuses) {
    const Regex regex(U"(a)(?P<n>b)");
    // Refused: group 3 in either form, an unknown or empty name, an unclosed or unbracketed \g,
    // the letter escape \q, \400 (which is 256), a trailing backslash and a name starting with a
    // digit.
    const std::u32string refused[] = {
        U"\\3",  U"\\g<3>", U"\\g<x>", U"\\g<>", U"\\g<1",
        U"\\g1", U"\\q",    U"\\400",  U"end\\", U"\\g<1a>",
    };
    for (const auto& t : refused) {
        EXPECT_THROW(ReplacementTemplate(t, regex), RegexError) << u32ToUtf8(t);
    }
    try {
        // The error's pattern() holds the template text, not the regex's.
        ReplacementTemplate(U"\\9", regex);
    } catch (const RegexError& e) {
        EXPECT_EQ(e.pattern(), U"\\9");
    }
}

// A text file never receives a NUL from a template.
TEST(ReplacementTemplate, RefusesAnEscapedNul) {
    const Regex regex(U"a");
    // "\00" and "\000" are octal zero, unlike "\0" alone, which is the whole match.
    for (const std::u32string t : {U"\\00", U"\\000", U"x\\00y"}) {
        SCOPED_TRACE(u32ToUtf8(t));
        try {
            ReplacementTemplate refused(t, regex);
            ADD_FAILURE() << "accepted";
        } catch (const RegexError& e) {
            EXPECT_NE(e.reason().find("空字符（NUL）"), std::string::npos) << e.reason();
        }
    }
}

TEST(ReplacementTemplate, LiteralKeepsBackslashes) {
    const Regex regex(U"a");
    // literal takes the text as it stands, so neither \n nor \1 is expanded.
    EXPECT_EQ(regex.replaceAll(U"a", ReplacementTemplate::literal(U"\\n\\1")), U"\\n\\1");
}

// The pieces' matches and passed text, joined: the whole text with every
// match marked, as the scanner saw it.
struct PieceRun {
    std::u32string rebuilt;               // passed text and "[match]" in order
    std::vector<std::size_t> offsets;     // each match's place in the whole text
    std::vector<std::u32string> groups1;  // group 1 of each match, "-" when unset
};

// Feeds the text in pieces of pieceSize, the last possibly shorter; match offsets are relative to
// window, so base is added to place each match in the whole text, and finish lets the scanner
// report whatever it still holds.
PieceRun scanInPieces(const Regex& regex, std::u32string_view text, std::size_t pieceSize) {
    PieceRun run;
    Regex::PieceScanner scanner(
        regex, {.passed = [&](std::u32string_view passed) { run.rebuilt.append(passed); },
                .matched =
                    [&](std::u32string_view window, const RegexMatch& match, std::size_t base) {
                        run.rebuilt += U'[';
                        run.rebuilt.append(window.substr(match.begin(), match.length()));
                        run.rebuilt += U']';
                        run.offsets.push_back(base + match.begin());
                        run.groups1.push_back(
                            match.matched(1) ? std::u32string(match.group(window, 1)) : U"-");
                    }});
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        scanner.feed(text.substr(at, pieceSize));
    }
    scanner.finish();
    return run;
}

// Reference result: one forEachMatch over the whole text, returning true to keep going; copied
// marks the end of the last match, so the gap before each match and the tail after the last are
// appended.
PieceRun scanWhole(const Regex& regex, std::u32string_view text) {
    PieceRun run;
    std::size_t copied = 0;
    regex.forEachMatch(text, [&](const RegexMatch& match) {
        run.rebuilt.append(text.substr(copied, match.begin() - copied));
        run.rebuilt += U'[';
        run.rebuilt.append(text.substr(match.begin(), match.length()));
        run.rebuilt += U']';
        run.offsets.push_back(match.begin());
        run.groups1.push_back(match.matched(1) ? std::u32string(match.group(text, 1)) : U"-");
        copied = match.end();
        return true;
    });
    run.rebuilt.append(text.substr(copied));
    return run;
}

// Whatever the pieces, the scanner finds what a search of the whole text
// finds: matches across a piece's end, anchors, look-behinds, empty matches.
TEST(RegexPieceScanner, FindsTheMatchesOfTheWholeText) {
    struct Case {
        const char* name;
        std::u32string pattern;
        RegexOptions options;
        std::u32string text;
    };
    const std::u32string novel =
        U"序言\n第一章 夜雨\n这是第一章的正文。\n\n第二章 晴\n正文abc ABC\n第十章 尾声";
    // Patterns are chosen so that a match, an anchor's line feed or a look-around context can span
    // a piece boundary; the last case has a lone surrogate in the text.
    const Case cases[] = {
        {"literal", U"正文", {}, novel},
        {"heading line", U"^\\s*第[一二十]+章.*", {.multiline = true}, novel},
        {"start of text only", U"^第", {}, U"第一\n第二"},
        {"end of text", U"声$", {}, novel},
        {"end before a last line feed", U"a$", {}, U"xa\n"},
        {"end of each line", U".$", {.multiline = true}, novel},
        {"look-behind", U"(?<=第)[一二十]+", {}, novel},
        {"long look-behind", U"(?<=这是第一)章", {}, novel},
        {"look-ahead", U"第(?=二)", {}, novel},
        {"word boundary", U"\\b[a-c]+\\b", {.caseless = true}, novel},
        {"empty matches", U"x*", {}, U"abxd"},
        {"empty alternative", U"(a|)", {}, U"baab"},
        {"greedy run", U"(\\n\\s*)+", {}, U"a\n \n\n  b\n"},
        {"group that may not take part", U"(A)?B", {}, U"BAB"},
        {"whole text", U"[\\s\\S]+", {}, novel},
        {"nothing", U"zzz", {}, novel},
        {"non-characters in the text",
         U"b",
         {},
         std::u32string{U'a', char32_t{0xD800}, U'b', U'c'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Regex regex(c.pattern, c.options);
        const PieceRun whole = scanWhole(regex, c.text);
        // Sizes run from 1 to one past the text length, so the smallest feeds one character at a
        // time and the last two feed the text as one piece.
        for (std::size_t size = 1; size <= c.text.size() + 1; ++size) {
            SCOPED_TRACE(size);
            const PieceRun pieces = scanInPieces(regex, c.text, size);
            EXPECT_EQ(pieces.rebuilt, whole.rebuilt);
            EXPECT_EQ(pieces.offsets, whole.offsets);
            EXPECT_EQ(pieces.groups1, whole.groups1);
        }
    }
}

// Between matches the scanner holds what a match under way needs, not the
// text read so far.
TEST(RegexPieceScanner, HoldsLittleOfALongText) {
    const Regex regex(U"第[一二]章");
    std::size_t found = 0;
    std::size_t mostHeld = 0;
    Regex::PieceScanner scanner(
        regex, {.passed = [](std::u32string_view) {},
                .matched = [&](std::u32string_view, const RegexMatch&, std::size_t) { ++found; }});
    // Each 13-character piece holds one 第一章 and ends with 第二, a partial match that the next
    // piece's 夜 ends; found is therefore one per piece, and the scanner must carry that tail
    // without keeping all 130,000 characters fed.
    const std::u32string piece = U"夜雨第一章正文正文正文第二";
    for (int i = 0; i < 10000; ++i) {
        scanner.feed(piece);
        mostHeld = std::max(mostHeld, scanner.held());
    }
    scanner.finish();
    EXPECT_EQ(found, 10000u);
    // Held text stays within two pieces, 26 characters, however much has passed.
    EXPECT_LE(mostHeld, 2 * piece.size());
}

}  // namespace
}  // namespace quillmark
