#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace quillmark {

// A pattern (or replacement template) the engine refused, or a match that ran
// past the engine's limits. pattern() is the text the user typed.
class RegexError : public Error {
  public:
    enum class Source { Pattern, Replacement };
    RegexError(std::u32string pattern, std::string reason, Source source = Source::Pattern);
    const std::u32string& pattern() const { return pattern_; }
    const std::string& reason() const { return reason_; }

  protected:
    RegexError(std::string message, std::u32string pattern, std::string reason);

  private:
    std::u32string pattern_;
    std::string reason_;
};

// A sound pattern whose search on one subject ran past the engine's effort
// limits. The message quotes the subject when it is short and on one line
// (a file name), and speaks of "the text" otherwise.
class RegexTooCostlyError : public RegexError {
  public:
    RegexTooCostlyError(std::u32string pattern, std::u32string_view subject);
};

struct RegexOptions {
    bool caseless = false;
    bool multiline = false;
};

// Offsets of one match and of its groups, in code points of the subject.
class RegexMatch {
  public:
    static constexpr std::size_t npos = std::u32string::npos;

    explicit RegexMatch(std::vector<std::size_t> offsets) : offsets_(std::move(offsets)) {}

    std::size_t groupCount() const { return offsets_.size() / 2; }  // group 0 included
    bool matched(std::size_t group) const {
        return group < groupCount() && offsets_[2 * group] != npos;
    }
    std::size_t begin(std::size_t group = 0) const { return offsets_[2 * group]; }
    std::size_t end(std::size_t group = 0) const { return offsets_[2 * group + 1]; }
    std::size_t length(std::size_t group = 0) const { return end(group) - begin(group); }
    // The group's text, empty when the group took no part in the match.
    std::u32string_view group(std::u32string_view subject, std::size_t group) const;

  private:
    std::vector<std::size_t> offsets_;
};

class ReplacementTemplate;

// A compiled regular expression over code-point text (PCRE2, 32-bit units,
// Unicode-aware \w \d \s, JIT, bounded match effort). The few Perl/Python
// forms PCRE2 reads differently are translated before compiling.
//
// Not for concurrent use: matching shares one JIT stack per expression.
class Regex {
  public:
    explicit Regex(std::u32string_view pattern, RegexOptions options = {});
    // An expression matching text literally.
    static Regex literal(std::u32string_view text, RegexOptions options = {});

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex();

    // The pattern as the user gave it (before translation).
    const std::u32string& pattern() const;
    std::size_t captureCount() const;
    // The number of a named group, if the pattern has one of that name.
    std::optional<std::size_t> groupNumber(std::u32string_view name) const;

    // Leftmost match starting at or after start. Each call looks over the
    // whole subject once; to walk the matches of one subject use Scanner or
    // forEachMatch, which look only once.
    std::optional<RegexMatch> search(std::u32string_view subject, std::size_t start = 0) const;

    // A match that starts exactly at start (anchored there), if any.
    std::optional<RegexMatch> matchAt(std::u32string_view subject, std::size_t start = 0) const;

    // Every non-overlapping match, left to right. After an empty match the
    // search goes on one code point further on.
    std::vector<RegexMatch> findAll(std::u32string_view subject) const;

    // Calls visit(match) for each match of findAll without collecting them;
    // visit returns false to stop early. Returns the number of matches visited.
    template <typename Visit>
    std::size_t forEachMatch(std::u32string_view subject, Visit&& visit) const;

    // The subject with every match replaced by the expanded template.
    std::u32string replaceAll(std::u32string_view subject,
                              const ReplacementTemplate& replacement) const;

    class Scanner;
    class PieceScanner;

  private:
    std::optional<RegexMatch> firstMatch(std::u32string_view subject, std::size_t start,
                                         std::uint32_t options) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Walks the matches of one expression over one subject. The subject is
// validated once here, so each step costs only the search itself.
class Regex::Scanner {
  public:
    Scanner(const Regex& regex, std::u32string_view subject);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    std::optional<RegexMatch> next();

  private:
    const Regex& regex_;
    std::u32string_view subject_;
    std::u32string cleaned_;  // same-length copy when the subject holds non-characters
    struct State;
    std::unique_ptr<State> state_;
};

// Walks the matches of one expression over a text that comes in pieces:
// the matches forEachMatch finds in the whole text, found as soon as no more
// text can change them, holding only the text a match under way (or a
// look-behind) may still need. Each piece's text is handed on in order,
// either passed over by every match or as a match.
class Regex::PieceScanner {
  public:
    // passed(text): text no match takes, in order. matched(window, match,
    // base): a match, its offsets counted in window, whose first code point
    // is code point base of the whole text; window stays valid during the
    // call only.
    struct Sinks {
        std::function<void(std::u32string_view text)> passed;
        std::function<void(std::u32string_view window, const RegexMatch& match, std::size_t base)>
            matched;
    };
    PieceScanner(const Regex& regex, Sinks sinks);
    ~PieceScanner();
    PieceScanner(const PieceScanner&) = delete;
    PieceScanner& operator=(const PieceScanner&) = delete;

    void feed(std::u32string_view piece);
    // The text is complete: the last matches are found and the rest passed.
    void finish();
    // The code points held now (what a partial match made it keep).
    std::size_t held() const;

  private:
    void scan(bool final);
    void pass(std::size_t upTo);
    void drop(std::size_t keepFrom);

    const Regex& regex_;
    Sinks sinks_;
    std::u32string window_;
    std::u32string cleaned_;    // window_ with non-characters replaced, when it holds any
    bool dirty_ = false;        // window_ holds non-characters
    std::size_t base_ = 0;      // window_[0]'s place in the whole text
    std::size_t position_ = 0;  // where the next search starts, in window_
    std::size_t passedTo_ = 0;  // window_ before this was handed on
    bool retryNonEmpty_ = false;
    std::size_t context_ = 1;  // code points kept before a search start
    struct State;
    std::unique_ptr<State> state_;
};

template <typename Visit>
std::size_t Regex::forEachMatch(std::u32string_view subject, Visit&& visit) const {
    Scanner scanner(*this, subject);
    std::size_t count = 0;
    while (auto match = scanner.next()) {
        ++count;
        if (!visit(*match)) {
            break;
        }
    }
    return count;
}

// Translates the Perl/Python forms PCRE2 reads otherwise: \Z to \z, {,n} to
// {0,n}, \uXXXX and \UXXXXXXXX to \x{...}. Escapes, character classes and
// \Q...\E quotes are respected.
std::u32string translatePattern(std::u32string_view pattern);

// Why the engine refused a pattern, for a compile error code: a Chinese
// sentence, or a general one with the code for errors users cannot cause.
std::string regexCompileErrorText(int code);

// The pattern with every ASCII character that could have a meaning escaped.
std::u32string escapePattern(std::u32string_view text);

}  // namespace quillmark
