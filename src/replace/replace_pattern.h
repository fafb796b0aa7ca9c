#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replace/replace_engine.h"
#include "text/regex.h"
#include "text/replacement_template.h"

namespace quillmark {

// The find text and replacement of one operation, compiled once before the
// first file is read. A Regex is not for concurrent use, so each worker
// borrows a copy of its own from a pool.
class ReplacePattern {
  public:
    // For the run (forRun: the group-reference rewrite, mode 4's plain
    // text) or the test. Throws RegexError for a pattern or template the
    // engine rejects.
    ReplacePattern(const ReplaceSettings& settings, bool forRun);

    bool plain() const { return plain_; }
    bool regular() const { return regular_; }
    // Mode 4: the find text and the replacement inserted literally.
    const std::u32string& plainFind() const { return plainFind_; }
    const std::u32string& plainInsert() const { return plainInsert_; }
    // The template; the test without the regular-expression flag has none.
    const ReplacementTemplate& replacement() const { return *template_; }

    // A compiled expression for one thread at a time, back to the pool when
    // the lease ends.
    class Lease {
      public:
        Lease(ReplacePattern& owner, std::unique_ptr<Regex> regex)
            : owner_(owner), regex_(std::move(regex)) {}
        ~Lease() { owner_.giveBack(std::move(regex_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        const Regex& operator*() const { return *regex_; }
        const Regex* operator->() const { return regex_.get(); }

      private:
        ReplacePattern& owner_;
        std::unique_ptr<Regex> regex_;
    };
    Lease borrow();

  private:
    std::unique_ptr<Regex> compile() const;
    void giveBack(std::unique_ptr<Regex> regex);

    bool plain_ = false;
    bool regular_ = true;
    std::u32string source_;  // the find text as typed
    RegexOptions options_;
    std::u32string plainFind_;
    std::u32string plainInsert_;
    std::optional<ReplacementTemplate> template_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Regex>> pool_;
};

// Every non-overlapping occurrence of find replaced by insert, left to
// right.
std::u32string replacePlainText(std::u32string_view text, std::u32string_view find,
                                std::u32string_view insert);

// The replacements of one text, gathered before any is made, so that the
// text can be rewritten where it lies whenever no replacement would
// overwrite text not yet moved: a big file then costs no second copy, and
// a replacement of the same length touches only its own characters.
class TextEdits {
  public:
    // Replaces [begin, end) by what is appended to the returned string
    // before the next call.
    std::u32string& replace(std::size_t begin, std::size_t end);
    std::size_t size() const { return edits_.size(); }
    // The text with every replacement made; text's buffer is reused.
    std::u32string apply(std::u32string&& text) const;

  private:
    struct Edit {
        std::size_t begin, end, from;  // insertion from `from` to the next edit's
    };
    std::size_t insertionEnd(std::size_t index) const;
    bool fitsInPlace() const;

    std::vector<Edit> edits_;
    std::u32string insertions_;
};

// The edits of replacePlainText.
TextEdits plainTextEdits(std::u32string_view text, std::u32string_view find,
                         std::u32string_view insert);

}  // namespace quillmark
