#include "text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include "text/replacement_template.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// Bounds the effort of one search, so a runaway pattern ends in an error
// message instead of a hang.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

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

PCRE2_SPTR units(std::u32string_view s) {
    return reinterpret_cast<PCRE2_SPTR>(s.data());
}

std::string errorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, 256);
    std::u32string text;
    for (int i = 0; i < n; ++i) {
        text += static_cast<char32_t>(buffer[i]);
    }
    return u32ToUtf8(text);
}

bool isCharacter(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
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

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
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

RegexError::RegexError(std::u32string pattern, std::string reason, Source source)
    : Error((source == Source::Pattern ? "正则表达式“" : "替换内容“") + u32ToUtf8(pattern) +
            "”有误：" + reason),
      pattern_(std::move(pattern)),
      reason_(std::move(reason)) {}

std::u32string_view RegexMatch::group(std::u32string_view subject, std::size_t g) const {
    if (!matched(g)) {
        return {};
    }
    return subject.substr(begin(g), length(g));
}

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
            if (c == U'[' && i + 1 < p.size() && p[i + 1] == U':') {  // [:alpha:]
                const std::size_t close = p.find(U":]", i + 2);
                const std::size_t stop = close == std::u32string_view::npos ? i + 1 : close + 2;
                out.append(p.substr(i, stop - i));
                i = stop;
                continue;
            }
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
            classBody = i + 1;  // a "]" right at the start is literal
            continue;
        }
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

struct Regex::Impl {
    std::u32string pattern;
    CodePtr code;
    MatchContextPtr context;
    JitStackPtr jitStack;
    uint32_t captureCount = 0;

    int match(std::u32string_view subject, std::size_t start, uint32_t options,
              pcre2_match_data* data) const {
        return pcre2_match(code.get(), units(subject), subject.size(), start,
                           options | PCRE2_NO_UTF_CHECK, data, context.get());
    }

    [[noreturn]] void fail(int rc) const { throw RegexError(pattern, errorMessage(rc)); }
};

Regex::Regex(std::u32string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::u32string(pattern);
    const std::u32string translated = translatePattern(pattern);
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
        throw RegexError(impl_->pattern, errorMessage(error));
    }
    pcre2_pattern_info(impl_->code.get(), PCRE2_INFO_CAPTURECOUNT, &impl_->captureCount);

    impl_->context.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(impl_->context.get(), kMatchLimit);
    // Without JIT (unsupported platform) the interpreter serves, only slower.
    if (pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE) == 0) {
        impl_->jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (impl_->jitStack) {
            pcre2_jit_stack_assign(impl_->context.get(), nullptr, impl_->jitStack.get());
        }
    }
}

Regex Regex::literal(std::u32string_view text, RegexOptions options) {
    Regex regex(escapePattern(text), options);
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
    std::u32string terminated(name);
    const int n = pcre2_substring_number_from_name(impl_->code.get(), units(terminated));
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
    if (start > subject.size()) {
        return std::nullopt;
    }
    std::u32string storage;
    const std::u32string_view target = matchableSubject(subject, storage);
    MatchDataPtr data(pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
    const int rc = impl_->match(target, start, options, data.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    if (rc < 0) {
        impl_->fail(rc);
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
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
    bool retryNonEmpty = false;  // the last match was empty at position
    bool done = false;
};

Regex::Scanner::Scanner(const Regex& regex, std::u32string_view subject)
    : regex_(regex), subject_(subject), state_(std::make_unique<State>()) {
    state_->data.reset(pcre2_match_data_create_from_pattern(regex.impl_->code.get(), nullptr));
    subject_ = matchableSubject(subject, cleaned_);
}

Regex::Scanner::~Scanner() = default;

std::optional<RegexMatch> Regex::Scanner::next() {
    State& s = *state_;
    const Impl& impl = *regex_.impl_;
    while (!s.done) {
        const uint32_t options = s.retryNonEmpty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        const int rc = impl.match(subject_, s.position, options, s.data.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (s.retryNonEmpty && s.position < subject_.size()) {
                s.retryNonEmpty = false;
                ++s.position;
                continue;
            }
            s.done = true;
            break;
        }
        if (rc < 0) {
            impl.fail(rc);
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data.get());
        RegexMatch match(std::vector<std::size_t>(ov, ov + 2 * (impl.captureCount + 1)));
        s.position = match.end();
        s.retryNonEmpty = match.length() == 0;
        return match;
    }
    return std::nullopt;
}

}  // namespace quillmark
