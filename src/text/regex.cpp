/*
 * Wraps the PCRE2 32-bit engine for code-point text. Each pattern is translated from its
 * Perl/Python forms and compiled once, with effort limits and with JIT where the platform has it.
 * It is then matched in one of three ways: firstMatch runs a single search, Scanner walks every
 * match of one subject, and PieceScanner walks every match of a text that arrives in pieces. On
 * every path, non-characters in the subject are first replaced by U+FFFD at the same offsets, so
 * the engine accepts the text and each offset still indexes the caller's text. Engine error codes
 * become RegexError messages, and failures caused by the effort limits become RegexTooCostlyError.
 */
#include "text/regex.h"

// The width must be defined before pcre2.h is included; it makes the unsuffixed names such as
// pcre2_compile refer to the 32-bit API, whose code units are the char32_t values of a
// std::u32string.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include "text/replacement_template.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Bounds the effort of one search, so a runaway pattern ends in an error
// message instead of a hang.
constexpr uint32_t kMatchLimit = 10'000'000;
// pcre2_set_heap_limit counts kibibytes, so this allows 256 MiB.
constexpr uint32_t kHeapLimitKiB = 256 * 1024;  // the interpreter's, should JIT be unavailable
// The JIT stack starts at 32 KiB and may grow to 8 MiB. A match that needs more fails with
// PCRE2_ERROR_JIT_STACKLIMIT, which isEffortLimit reports as too costly.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

// The free function is a template argument, so each unique_ptr below has a stateless deleter and
// stays the size of a plain pointer.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};
using CodePtr = std::unique_ptr<pcre2_code, Deleter<pcre2_code_free>>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, Deleter<pcre2_match_context_free>>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, Deleter<pcre2_jit_stack_free>>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, Deleter<pcre2_match_data_free>>;

// Reinterprets char32_t code points as PCRE2's 32-bit code units; both are 32 bits wide, so
// lengths and offsets are the same in both views.
PCRE2_SPTR units(std::u32string_view s) {
    return reinterpret_cast<PCRE2_SPTR>(s.data());
}

// These four codes are the engine's reports of its match, depth, heap and JIT stack limits being
// reached. Impl::fail turns them into RegexTooCostlyError rather than a general matching error.
bool isEffortLimit(int code) {
    return code == PCRE2_ERROR_MATCHLIMIT || code == PCRE2_ERROR_DEPTHLIMIT ||
           code == PCRE2_ERROR_HEAPLIMIT || code == PCRE2_ERROR_JIT_STACKLIMIT;
}

// A subject worth quoting in a message: what a file name can be.
bool quotable(std::u32string_view subject) {
    // A subject longer than 255 code points, or one holding a control character such as a newline
    // or DEL, gets the general wording. For example, "a.txt" is quoted, while a 300-code-point
    // paragraph is not.
    constexpr std::size_t kLongestName = 255;
    if (subject.size() > kLongestName) {
        return false;
    }
    for (const char32_t c : subject) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// What each compile error means, in the words of our users. Errors that
// only a broken build or a bug of ours can cause keep the general sentence
// with their number.
const char* compileErrorSentence(int code) {
    // Returns nullptr for any code not listed, which makes regexCompileErrorText fall back to the
    // general sentence with the number.
    switch (code) {
        case PCRE2_ERROR_END_BACKSLASH:
            return "表达式末尾是单独的“\\”";
        case PCRE2_ERROR_END_BACKSLASH_C:
            return "表达式末尾是不完整的“\\c”";
        case PCRE2_ERROR_UNKNOWN_ESCAPE:
            return "“\\”后面是无法识别的字符";
        case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
            return "量词“{}”中的数字前大后小";
        case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
            return "量词“{}”中的数字太大";
        case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
            return "字符组缺少结尾的“]”";
        case PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS:
            return "字符组内不能用这个转义";
        case PCRE2_ERROR_CLASS_RANGE_ORDER:
            return "字符组中的范围前大后小";
        case PCRE2_ERROR_QUANTIFIER_INVALID:
            return "量词前面没有可重复的内容";
        case PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY:
            return "“(?”后面是无法识别的字符";
        case PCRE2_ERROR_POSIX_CLASS_NOT_IN_CLASS:
            return "POSIX 字符类只能写在字符组内，如“[[:alpha:]]”";
        case PCRE2_ERROR_POSIX_NO_SUPPORT_COLLATING:
            return "不支持 POSIX 排序元素（如“[[.a.]]”“[[=a=]]”）";
        case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
            return "缺少右括号“)”";
        case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE:
            return "引用了不存在的分组";
        case PCRE2_ERROR_MISSING_COMMENT_CLOSING:
            return "注释“(?#”缺少右括号“)”";
        case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
        case PCRE2_ERROR_PARENTHESES_STACK_CHECK:
            return "括号嵌套太深";
        case PCRE2_ERROR_PATTERN_TOO_LARGE:
            return "表达式太长，编译后超出引擎的上限";
        case PCRE2_ERROR_HEAP_FAILED:
            return "内存不足，无法编译表达式";
        case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
            return "多了一个右括号“)”";
        case PCRE2_ERROR_MISSING_CONDITION_CLOSING:
            return "条件分组“(?(”的条件缺少右括号“)”";
        case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
            return "后行断言的长度不固定";
        case PCRE2_ERROR_ZERO_RELATIVE_REFERENCE:
            return "相对引用不能为 0";
        case PCRE2_ERROR_TOO_MANY_CONDITION_BRANCHES:
            return "条件分组中的分支多于两个";
        case PCRE2_ERROR_CONDITION_ASSERTION_EXPECTED:
            return "“(?(”或“(?(?C)”后面应为断言";
        case PCRE2_ERROR_BAD_RELATIVE_REFERENCE:
            return "“(?+”或“(?-”后面应为数字";
        case PCRE2_ERROR_UNKNOWN_POSIX_CLASS:
            return "不认识的 POSIX 字符类名";
        case PCRE2_ERROR_CODE_POINT_TOO_BIG:
            return "“\\x{}”或“\\o{}”中的码位太大";
        case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
            return "后行断言太复杂";
        case PCRE2_ERROR_LOOKBEHIND_INVALID_BACKSLASH_C:
            return "后行断言中不能用“\\C”";
        case PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE:
            return "不支持“\\F”“\\L”“\\l”“\\N{名称}”以及不带 4 位或 8 位十六进制数的“\\u”“\\U”";
        case PCRE2_ERROR_CALLOUT_NUMBER_TOO_BIG:
            return "“(?C”后面的数字不能大于 255";
        case PCRE2_ERROR_MISSING_CALLOUT_CLOSING:
            return "“(?C”缺少右括号“)”";
        case PCRE2_ERROR_ESCAPE_INVALID_IN_VERB:
            return "“(*…)”的名称中不能有这个转义";
        case PCRE2_ERROR_UNRECOGNIZED_AFTER_QUERY_P:
            return "“(?P”后面是无法识别的字符";
        case PCRE2_ERROR_MISSING_NAME_TERMINATOR:
            return "分组名写法有误（缺少结尾符号？）";
        case PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME:
            return "两个分组同名";
        case PCRE2_ERROR_INVALID_SUBPATTERN_NAME:
            return "分组名不能以数字开头";
        case PCRE2_ERROR_MALFORMED_UNICODE_PROPERTY:
            return "“\\p”或“\\P”的写法有误";
        case PCRE2_ERROR_UNKNOWN_UNICODE_PROPERTY:
            return "“\\p”或“\\P”后面是不认识的属性";
        case PCRE2_ERROR_SUBPATTERN_NAME_TOO_LONG:
            return "分组名太长（最多 32 个字符）";
        case PCRE2_ERROR_TOO_MANY_NAMED_SUBPATTERNS:
            return "命名分组太多（最多 10000 个）";
        case PCRE2_ERROR_CLASS_INVALID_RANGE:
            return "字符组中的范围无效";
        case PCRE2_ERROR_OCTAL_BYTE_TOO_BIG:
            return "八进制数大于 \\377";
        case PCRE2_ERROR_DEFINE_TOO_MANY_BRANCHES:
            return "“(?(DEFINE)”分组中只能有一个分支";
        case PCRE2_ERROR_BACKSLASH_O_MISSING_BRACE:
            return "“\\o”后面缺少“{”";
        case PCRE2_ERROR_BACKSLASH_G_SYNTAX:
            return "“\\g”后面应为带括号或引号的组名、组号，或一个数字";
        case PCRE2_ERROR_PARENS_QUERY_R_MISSING_CLOSING:
            return "递归调用“(?R”后面应紧跟右括号“)”";
        case PCRE2_ERROR_VERB_UNKNOWN:
            return "“(*…)”动词无法识别或写法有误";
        case PCRE2_ERROR_SUBPATTERN_NUMBER_TOO_BIG:
            return "分组编号太大";
        case PCRE2_ERROR_SUBPATTERN_NAME_EXPECTED:
            return "此处应有分组名";
        case PCRE2_ERROR_INVALID_OCTAL:
            return "“\\o{}”中有非八进制字符（缺少“}”？）";
        case PCRE2_ERROR_SUBPATTERN_NAMES_MISMATCH:
            return "同一编号的分组不能有不同的名字";
        case PCRE2_ERROR_MARK_MISSING_ARGUMENT:
            return "“(*MARK)”必须带名称，如“(*MARK:名称)”";
        case PCRE2_ERROR_INVALID_HEXADECIMAL:
            return "“\\x{}”中有非十六进制字符（缺少“}”？）";
        case PCRE2_ERROR_BACKSLASH_C_SYNTAX:
            return "“\\c”后面应为可打印的 ASCII 字符";
        case PCRE2_ERROR_BACKSLASH_K_SYNTAX:
            return "“\\k”后面应为带括号或引号的组名";
        case PCRE2_ERROR_BACKSLASH_N_IN_CLASS:
            return "字符组内不能用“\\N”";
        case PCRE2_ERROR_CALLOUT_STRING_TOO_LONG:
            return "“(?C”中的字符串太长";
        case PCRE2_ERROR_UNICODE_DISALLOWED_CODE_POINT:
            return "不能使用代理区码位（U+D800 至 U+DFFF）";
        case PCRE2_ERROR_VERB_NAME_TOO_LONG:
            return "“(*MARK)”“(*PRUNE)”“(*SKIP)”或“(*THEN)”中的名称太长";
        case PCRE2_ERROR_BACKSLASH_U_CODE_POINT_TOO_BIG:
            return "“\\u”中的码位太大";
        case PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS:
            return "“\\x{}”“\\o{}”或“\\N{U+}”中缺少数字";
        case PCRE2_ERROR_VERSION_CONDITION_SYNTAX:
            return "条件“(?(VERSION”写法有误或数字太大";
        case PCRE2_ERROR_CALLOUT_NO_STRING_DELIMITER:
            return "“(?C”的字符串参数缺少结尾的定界符";
        case PCRE2_ERROR_CALLOUT_BAD_STRING_DELIMITER:
            return "“(?C”后面是无法识别的字符串定界符";
        case PCRE2_ERROR_QUERY_BARJX_NEST_TOO_DEEP:
            return "“(?|”“(?J:”或“(?x:”括号嵌套太深";
        case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
            return "表达式太复杂";
        case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
            return "后行断言太长";
        case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
            return "表达式太长";
        case PCRE2_ERROR_SUPPORTED_ONLY_IN_UNICODE:
            return "“\\N{U+…}”只能在 Unicode 模式下使用";
        case PCRE2_ERROR_INVALID_HYPHEN_IN_OPTIONS:
            return "选项设置中的“-”位置不对";
        case PCRE2_ERROR_ALPHA_ASSERTION_UNKNOWN:
            return "“(*…:”字母断言无法识别";
        case PCRE2_ERROR_TOO_MANY_CAPTURES:
            return "捕获分组太多（最多 65535 个）";
        case PCRE2_ERROR_CONDITION_ATOMIC_ASSERTION_EXPECTED:
            return "“(?(”或“(?(?C)”后面应为原子断言";
        case PCRE2_ERROR_BACKSLASH_K_IN_LOOKAROUND:
            return "“\\K”不能用在前后断言中";
        // A pattern holding such a code point (a byte that was not UTF-8 in
        // a command-line argument) is refused before it is compiled.
        case PCRE2_ERROR_UTF32_ERR1:
            return "表达式中有代理区码位（U+D800 至 U+DFFF）的字符，它不是有效的文字";
        case PCRE2_ERROR_UTF32_ERR2:
            return "表达式中有大于 U+10FFFF 的码位，它不是有效的文字";
        default:
            return nullptr;
    }
}

}  // namespace

// The sentence from compileErrorSentence when there is one; otherwise the general text ending in
// the engine's numeric code.
std::string regexCompileErrorText(int code) {
    if (const char* sentence = compileErrorSentence(code)) {
        return sentence;
    }
    return "表达式有误，无法使用（正则表达式引擎的错误码 " + std::to_string(code) + "）";
}

namespace {

std::string tooCostlyMessage(const std::u32string& pattern, std::u32string_view subject) {
    // The subject is converted to UTF-8 only when quotable accepts it, so a long or multi-line
    // text never ends up inside the message.
    const std::string where =
        quotable(subject) ? "用于“" + u32ToUtf8(std::u32string(subject)) + "”时" : "用于这段文本时";
    return "正则表达式“" + u32ToUtf8(pattern) + "”" + where + "计算量过大，已停止匹配";
}

bool isHex(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

bool hexRun(std::u32string_view s, std::size_t from, std::size_t count) {
    if (from + count > s.size()) {
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!isHex(s[from + k])) {
            return false;
        }
    }
    return true;
}

// PCRE2 refuses a subject holding non-characters (the escaped bytes of a file
// name that is not UTF-8). A same-length stand-in keeps every offset valid.
std::u32string_view matchableSubject(std::u32string_view subject, std::u32string& storage) {
    for (std::size_t k = 0; k < subject.size(); ++k) {
        if (!isCharacter(subject[k])) {
            storage.assign(subject);
            for (std::size_t j = k; j < storage.size(); ++j) {
                if (!isCharacter(storage[j])) {
                    storage[j] = 0xFFFD;
                }
            }
            return storage;
        }
    }
    return subject;
}

}  // namespace

// The message prefix names a pattern or a replacement depending on source; pattern() keeps the
// text exactly as given, while reason() keeps only the explanation.
RegexError::RegexError(std::u32string pattern, std::string reason, Source source)
    : Error((source == Source::Pattern ? "正则表达式“" : "替换内容“") + u32ToUtf8(pattern) +
            "”有误：" + reason),
      pattern_(std::move(pattern)),
      reason_(std::move(reason)) {}

// For subclasses that build their whole message themselves, as RegexTooCostlyError does.
RegexError::RegexError(std::string message, std::u32string pattern, std::string reason)
    : Error(message), pattern_(std::move(pattern)), reason_(std::move(reason)) {}

// The reason is fixed, and the message quotes the subject only when quotable allows it.
RegexTooCostlyError::RegexTooCostlyError(std::u32string pattern, std::u32string_view subject)
    : RegexError(tooCostlyMessage(pattern, subject), pattern, "计算量过大") {}

// matched() also checks the group number against groupCount, so an out-of-range group gives an
// empty view as well.
std::u32string_view RegexMatch::group(std::u32string_view subject, std::size_t g) const {
    if (!matched(g)) {
        return {};
    }
    return subject.substr(begin(g), length(g));
}

// Works in one left-to-right pass. A backslash pair is always consumed as a unit before anything
// else, so an escaped bracket never opens or closes a class, and an escaped brace never starts a
// {,n} rewrite. A lone backslash at the very end falls through and is copied as a plain character.
std::u32string translatePattern(std::u32string_view p) {
    std::u32string out;
    out.reserve(p.size() + 8);
    bool inClass = false;
    std::size_t classBody = 0;  // first position where "]" closes the class
    std::size_t i = 0;
    while (i < p.size()) {
        const char32_t c = p[i];
        if (c == U'\\' && i + 1 < p.size()) {
            const char32_t d = p[i + 1];
            if (d == U'Q') {  // quoted run: copied untouched up to \E
                const std::size_t close = p.find(U"\\E", i + 2);
                // Without a closing \E, the rest of the pattern is copied verbatim.
                const std::size_t stop = close == std::u32string_view::npos ? p.size() : close + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
            } else if (d == U'Z' && !inClass) {
                out += U"\\z";
                i += 2;
            } else if ((d == U'u' && hexRun(p, i + 2, 4)) || (d == U'U' && hexRun(p, i + 2, 8))) {
                const std::size_t digits = d == U'u' ? 4 : 8;
                out += U"\\x{";
                out.append(p.substr(i + 2, digits));
                out += U'}';
                i += 2 + digits;
            } else {
                out += c;
                out += d;
                i += 2;
            }
            continue;
        }
        if (inClass) {
            // A POSIX class inside a character class is copied through its ":]", so that bracket
            // does not end the outer class. Without ":]", only the "[" is copied and scanning goes
            // on.
            if (c == U'[' && i + 1 < p.size() && p[i + 1] == U':') {  // [:alpha:]
                const std::size_t close = p.find(U":]", i + 2);
                const std::size_t stop = close == std::u32string_view::npos ? i + 1 : close + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
            // For example, in "[]a]" classBody is 2: the "]" at index 1 is literal, and the one at
            // index 3 closes the class. In "[^]a]", classBody is 3, so the "]" at 2 is literal.
            if (c == U']' && i >= classBody) {
                inClass = false;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == U'[') {
            inClass = true;
            out += c;
            ++i;
            if (i < p.size() && p[i] == U'^') {
                out += p[i++];
            }
            // One past the first body position, so only a "]" after at least one body character
            // can close the class.
            classBody = i + 1;  // a "]" right at the start is literal
            continue;
        }
        // Only "{," followed by ASCII digits and "}" is rewritten: "{,5}" becomes "{0,5}".
        // Anything else, such as "{,x}", is copied unchanged.
        if (c == U'{' && i + 1 < p.size() && p[i + 1] == U',') {
            std::size_t j = i + 2;
            while (j < p.size() && isAsciiDigit(p[j])) {
                ++j;
            }
            if (j < p.size() && p[j] == U'}') {
                out += U"{0,";
                out.append(p.substr(i + 2, j - (i + 2)));
                out += U'}';
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::u32string escapePattern(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size() * 2);
    for (const char32_t c : text) {
        const bool plain = c >= 0x80 || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') ||
                           (c >= U'A' && c <= U'Z') || c == U'_';
        if (!plain) {
            out += U'\\';
        }
        out += c;
    }
    return out;
}

// pattern is the user's text, used in messages. code, context and jitStack are the compiled form,
// the limits and the JIT stack shared by every match through this Regex. captureCount sizes every
// offset copy.
struct Regex::Impl {
    std::u32string pattern;
    CodePtr code;
    MatchContextPtr context;
    JitStackPtr jitStack;
    uint32_t captureCount = 0;

    // The UTF check is skipped because every caller here hands in a subject that has already been
    // passed through matchableSubject, either always or whenever its window holds non-characters.
    int match(std::u32string_view subject, std::size_t start, uint32_t options,
              pcre2_match_data* data) const {
        return pcre2_match(code.get(), units(subject), subject.size(), start,
                           options | PCRE2_NO_UTF_CHECK, data, context.get());
    }

    // Negative codes other than the effort limits become a general RegexError carrying the
    // engine's number.
    [[noreturn]] void fail(int rc, std::u32string_view subject) const {
        if (isEffortLimit(rc)) {
            throw RegexTooCostlyError(pattern, subject);
        }
        throw RegexError(pattern,
                         "匹配时出错（正则表达式引擎的错误码 " + std::to_string(rc) + "）");
    }
};

Regex::Regex(std::u32string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::u32string(pattern);
    const std::u32string translated = translatePattern(pattern);
    // UCP makes \w, \d, \s and \b follow Unicode properties. ALT_CIRCUMFLEX lets "^" in multiline
    // mode also match after a newline at the very end of the subject.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX;
    if (options.caseless) {
        flags |= PCRE2_CASELESS;
    }
    if (options.multiline) {
        flags |= PCRE2_MULTILINE;
    }
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    impl_->code.reset(
        pcre2_compile(units(translated), translated.size(), flags, &error, &errorOffset, nullptr));
    if (!impl_->code) {
        // The message quotes the user's pattern rather than the translated one, so the text
        // matches what the user typed.
        throw RegexError(impl_->pattern, regexCompileErrorText(error));
    }
    // The capture count is read once here; every match later copies 2 × (captureCount + 1) offsets
    // from the ovector.
    pcre2_pattern_info(impl_->code.get(), PCRE2_INFO_CAPTURECOUNT, &impl_->captureCount);

    impl_->context.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(impl_->context.get(), kMatchLimit);
    pcre2_set_heap_limit(impl_->context.get(), kHeapLimitKiB);
    // Without JIT (unsupported platform) the interpreter serves, only slower.
    if (pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0) {
        impl_->jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (impl_->jitStack) {
            pcre2_jit_stack_assign(impl_->context.get(), nullptr, impl_->jitStack.get());
        }
    }
}

Regex Regex::literal(std::u32string_view text, RegexOptions options) {
    Regex regex(escapePattern(text), options);
    // Overwrites the escaped pattern the constructor stored, so pattern() and every error message
    // show the literal text itself.
    regex.impl_->pattern = std::u32string(text);
    return regex;
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

const std::u32string& Regex::pattern() const {
    return impl_->pattern;
}

std::size_t Regex::captureCount() const {
    return impl_->captureCount;
}

std::optional<std::size_t> Regex::groupNumber(std::u32string_view name) const {
    // The copy gives the name the terminating zero that pcre2_substring_number_from_name needs,
    // since it takes no length.
    std::u32string terminated(name);
    const int n = pcre2_substring_number_from_name(impl_->code.get(), units(terminated));
    // Any negative result from the engine is treated as having no usable group of that name.
    if (n < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(n);
}

std::optional<RegexMatch> Regex::search(std::u32string_view subject, std::size_t start) const {
    return firstMatch(subject, start, 0);
}

std::optional<RegexMatch> Regex::matchAt(std::u32string_view subject, std::size_t start) const {
    return firstMatch(subject, start, PCRE2_ANCHORED);
}

std::optional<RegexMatch> Regex::firstMatch(std::u32string_view subject, std::size_t start,
                                            uint32_t options) const {
    // start equal to the subject's size is allowed, so an empty match at the very end can still be
    // found.
    if (start > subject.size()) {
        return std::nullopt;
    }
    std::u32string storage;
    const std::u32string_view target = matchableSubject(subject, storage);
    // Match data is created for each call, sized from the pattern's capture count.
    MatchDataPtr data(pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
    const int rc = impl_->match(target, start, options, data.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    if (rc < 0) {
        impl_->fail(rc, target);
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    // Groups that took no part hold PCRE2_UNSET, the all-ones PCRE2_SIZE value. This equals
    // RegexMatch::npos, which is what matched() tests for. The offsets index the cleaned view,
    // which has the same length as the caller's subject.
    return RegexMatch(std::vector<std::size_t>(ov, ov + 2 * (impl_->captureCount + 1)));
}

std::vector<RegexMatch> Regex::findAll(std::u32string_view subject) const {
    std::vector<RegexMatch> matches;
    forEachMatch(subject, [&](const RegexMatch& m) {
        matches.push_back(m);
        return true;
    });
    return matches;
}

// copied marks the end of the previous match. For example, pattern \d+ with template "#" on
// "a1b22" appends "a", then "#", then "b", then "#", giving "a#b#".
std::u32string Regex::replaceAll(std::u32string_view subject,
                                 const ReplacementTemplate& replacement) const {
    std::u32string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    forEachMatch(subject, [&](const RegexMatch& m) {
        out.append(subject.substr(copied, m.begin() - copied));
        replacement.appendExpansion(out, subject, m);
        copied = m.end();
        return true;
    });
    out.append(subject.substr(copied));
    return out;
}

struct Regex::Scanner::State {
    MatchDataPtr data;
    std::size_t position = 0;
    // done becomes true once no match remains, and every later next() returns nothing.
    bool retryNonEmpty = false;  // the last match was empty at position
    bool done = false;
};

Regex::Scanner::Scanner(const Regex& regex, std::u32string_view subject)
    : regex_(regex), subject_(subject), state_(std::make_unique<State>()) {
    // Match data is created once per Scanner and reused by every next() call. subject_ switches to
    // the cleaned copy in cleaned_ when needed, so it stays valid for as long as the Scanner
    // lives.
    state_->data.reset(pcre2_match_data_create_from_pattern(regex.impl_->code.get(), nullptr));
    subject_ = matchableSubject(subject, cleaned_);
}

Regex::Scanner::~Scanner() = default;

std::optional<RegexMatch> Regex::Scanner::next() {
    State& s = *state_;
    const Impl& impl = *regex_.impl_;
    while (!s.done) {
        // After an empty match, a non-empty match starting at the same position is tried first,
        // anchored there. Only if that fails does the search move one code point on. For example,
        // "x*" on "ab" gives empty matches at 0, 1 and 2, so replaceAll with "-" yields "-a-b-".
        const uint32_t options = s.retryNonEmpty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        const int rc = impl.match(subject_, s.position, options, s.data.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            // At the subject's end there is no code point left to step over, so the walk ends.
            if (s.retryNonEmpty && s.position < subject_.size()) {
                s.retryNonEmpty = false;
                ++s.position;
                continue;
            }
            s.done = true;
            break;
        }
        if (rc < 0) {
            impl.fail(rc, subject_);
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data.get());
        RegexMatch match(std::vector<std::size_t>(ov, ov + 2 * (impl.captureCount + 1)));
        s.position = match.end();
        s.retryNonEmpty = match.length() == 0;
        return match;
    }
    return std::nullopt;
}

struct Regex::PieceScanner::State {
    MatchDataPtr data;
};

Regex::PieceScanner::PieceScanner(const Regex& regex, Sinks sinks)
    : regex_(regex), sinks_(std::move(sinks)), state_(std::make_unique<State>()) {
    state_->data.reset(pcre2_match_data_create_from_pattern(regex.impl_->code.get(), nullptr));
    uint32_t lookBehind = 0;
    // The longest look-behind, in code points, that the pattern can need.
    pcre2_pattern_info(regex.impl_->code.get(), PCRE2_INFO_MAXLOOKBEHIND, &lookBehind);
    // One more for what "^", "$" and "\b" look at before the start.
    context_ = std::size_t{lookBehind} + 1;
}

Regex::PieceScanner::~PieceScanner() = default;

// Counts the whole window, including the context_ code points kept before a search start.
std::size_t Regex::PieceScanner::held() const {
    return window_.size();
}

void Regex::PieceScanner::feed(std::u32string_view piece) {
    window_.append(piece);
    // Once set, dirty_ stays set until drop recomputes it from what remains in the window.
    dirty_ = dirty_ ||
             std::any_of(piece.begin(), piece.end(), [](char32_t c) { return !isCharacter(c); });
    scan(false);
}

void Regex::PieceScanner::finish() {
    scan(true);
}

// Forwards only what has not been handed on yet. Calling pass with an offset at or below passedTo_
// sends nothing, so no text is handed on twice.
void Regex::PieceScanner::pass(std::size_t upTo) {
    if (upTo > passedTo_) {
        sinks_.passed(std::u32string_view(window_).substr(passedTo_, upTo - passedTo_));
        passedTo_ = upTo;
    }
}

// Forgets the text before keepFrom, all of it handed on already.
void Regex::PieceScanner::drop(std::size_t keepFrom) {
    // The clamp keeps text not yet handed on and text not yet searched, whatever keepFrom asks
    // for.
    keepFrom = std::min({keepFrom, passedTo_, position_});
    if (keepFrom == 0) {
        return;
    }
    window_.erase(0, keepFrom);
    // Erasing shifts every window offset down by keepFrom, so base_ grows by the same amount and
    // offsets stay tied to the whole text.
    base_ += keepFrom;
    position_ -= keepFrom;
    passedTo_ -= keepFrom;
    // Recomputed because the erased part may have held the only non-characters.
    dirty_ =
        std::any_of(window_.begin(), window_.end(), [](char32_t c) { return !isCharacter(c); });
}

// drop is called only just before returning, so subject, which views either window_ or cleaned_,
// stays valid for the whole loop. Sinks receive window_ itself, not the cleaned copy, so matched
// text keeps its original code points.
void Regex::PieceScanner::scan(bool final) {
    const Impl& impl = *regex_.impl_;
    std::u32string_view subject = window_;
    if (dirty_) {
        subject = matchableSubject(window_, cleaned_);
    }
    for (;;) {
        uint32_t options = retryNonEmpty_ ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        if (!final) {
            // Without final, PARTIAL_HARD makes a match that might go on into the next piece
            // report PCRE2_ERROR_PARTIAL rather than a shorter complete match. finish drops the
            // flag, so the end of the text decides.
            options |= PCRE2_PARTIAL_HARD;
        }
        const int rc = impl.match(subject, position_, options, state_->data.get());
        if (rc == PCRE2_ERROR_PARTIAL) {
            // A match may begin here and go on in the next piece; none
            // begins before it.
            position_ = pcre2_get_ovector_pointer(state_->data.get())[0];
            pass(position_);
            // For example, with context_ 1, window "abc xy" and a partial match at 4: "abc " is
            // passed, and drop(3) leaves " xy" with base_ raised by 3 and position_ now 1.
            drop(position_ - std::min(position_, context_));
            return;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (retryNonEmpty_ && position_ < subject.size()) {
                retryNonEmpty_ = false;
                ++position_;
                continue;
            }
            // Everything searched is handed on. Unless the text has ended, the last context_ code
            // points stay in the window for look-behinds, "^", "$" and "\b" at the start of the
            // next piece.
            pass(window_.size());
            if (!final) {
                position_ = window_.size();
                drop(position_ - std::min(position_, context_));
            }
            return;
        }
        if (rc < 0) {
            impl.fail(rc, subject);
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(state_->data.get());
        const RegexMatch match(std::vector<std::size_t>(ov, ov + 2 * (impl.captureCount + 1)));
        pass(match.begin());
        // The matched text is not passed; setting passedTo_ to the match's end makes the next pass
        // start after it.
        sinks_.matched(window_, match, base_);
        passedTo_ = match.end();
        position_ = match.end();
        // Same empty-match rule as Scanner::next; it is retried on the next loop turn with the
        // same subject view.
        retryNonEmpty_ = match.length() == 0;
    }
}

}  // namespace quillmark
