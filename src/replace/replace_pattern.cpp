/*
 * Compiles one operation's find text once and shares it across threads through a mutex-guarded
 * pool: each borrow() takes a Regex out, and the Lease destructor puts it back through giveBack.
 * The first compiled Regex builds the replacement template and then seeds the pool. Plain mode
 * skips compiling and keeps the find and insert texts for replacePlainText. TextEdits records
 * replacements as (begin, end, from) triples over one shared insertion buffer, and apply either
 * rewrites the text's own buffer or builds a new string.
 */
#include "replace/replace_pattern.h"

namespace quillmark {

ReplacePattern::ReplacePattern(const ReplaceSettings& settings, bool forRun)
    : plain_(forRun && settings.mode == ReplaceMode::Plain), regular_(settings.regular) {
    // The rewrite happens only for a run; the test keeps the replacement as typed.
    const std::u32string replacement = forRun && groupReferenceRewriteApplies(settings)
                                           ? rewriteGroupReferences(settings.replacement)
                                           : settings.replacement;
    // Plain mode returns before compiling, leaving both the pool and the template empty.
    if (plain_) {
        plainFind_ = settings.find;
        plainInsert_ = replacement;
        return;
    }
    // A literal find text is matched exactly: no flag applies to it.
    source_ = settings.find;
    if (regular_) {
        // A literal pattern keeps default options_, because compile() ignores them for
        // Regex::literal.
        options_ = {.caseless = !settings.caseSensitive, .multiline = settings.multiLine};
    }
    std::unique_ptr<Regex> first = compile();
    // The test's literal path inserts the replacement as typed.
    if (forRun || regular_) {
        // The template is built against the compiled expression; a non-regular test skips it and
        // inserts the text literally instead.
        template_.emplace(replacement, *first);
    }
    // Seeding the pool with the expression already compiled means the first borrow compiles
    // nothing.
    pool_.push_back(std::move(first));
}

std::unique_ptr<Regex> ReplacePattern::compile() const {
    return std::make_unique<Regex>(regular_ ? Regex(source_, options_) : Regex::literal(source_));
}

// The lock covers only the pool. Compiling a fresh copy happens outside it, so the pool grows to
// the largest number of leases held at once.
ReplacePattern::Lease ReplacePattern::borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!pool_.empty()) {
            std::unique_ptr<Regex> regex = std::move(pool_.back());
            pool_.pop_back();
            return Lease(*this, std::move(regex));
        }
    }
    return Lease(*this, compile());
}

void ReplacePattern::giveBack(std::unique_ptr<Regex> regex) {
    if (!regex) {
        return;
    }
    std::lock_guard lock(mutex_);
    pool_.push_back(std::move(regex));
}

std::u32string replacePlainText(std::u32string_view text, std::u32string_view find,
                                std::u32string_view insert) {
    return plainTextEdits(text, find, insert).apply(std::u32string(text));
}

// Each search resumes after the previous occurrence, so occurrences never overlap: find "aa" in
// "aaa" yields one edit, [0,2). An empty find yields no edits and the text is left unchanged.
TextEdits plainTextEdits(std::u32string_view text, std::u32string_view find,
                         std::u32string_view insert) {
    TextEdits edits;
    if (find.empty()) {
        return edits;
    }
    for (std::size_t at = text.find(find); at != std::u32string_view::npos;
         at = text.find(find, at + find.size())) {
        edits.replace(at, at + find.size()).append(insert);
    }
    return edits;
}

std::u32string& TextEdits::replace(std::size_t begin, std::size_t end) {
    // from marks where this edit's insertion starts in the shared buffer. It ends where the next
    // edit's starts, so each caller must append before calling replace again. apply assumes the
    // edits come in increasing, non-overlapping order.
    edits_.push_back(Edit{begin, end, insertions_.size()});
    return insertions_;
}

std::size_t TextEdits::insertionEnd(std::size_t index) const {
    return index + 1 < edits_.size() ? edits_[index + 1].from : insertions_.size();
}

// Moving left to right, the text written never passes the end of the
// replaced stretch it stands for.
bool TextEdits::fitsInPlace() const {
    std::size_t written = 0;
    std::size_t read = 0;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        written += edits_[i].begin - read + (insertionEnd(i) - edits_[i].from);
        if (written > edits_[i].end) {
            return false;
        }
        read = edits_[i].end;
    }
    return true;
}

std::u32string TextEdits::apply(std::u32string&& text) const {
    if (edits_.empty()) {
        return std::move(text);
    }
    const std::u32string_view insertions = insertions_;
    // When it does not fit, a fresh string is built, since writing in place would overwrite
    // characters not yet read.
    if (!fitsInPlace()) {
        std::u32string out;
        out.reserve(text.size() + insertions.size());
        std::size_t read = 0;
        for (std::size_t i = 0; i < edits_.size(); ++i) {
            out.append(text, read, edits_[i].begin - read);
            out.append(insertions.substr(edits_[i].from, insertionEnd(i) - edits_[i].from));
            read = edits_[i].end;
        }
        out.append(text, read);
        return out;
    }
    char32_t* data = text.data();
    std::size_t written = 0;
    std::size_t read = 0;
    // Same positions are skipped, so text before the first shifting edit is never moved; the move
    // routine copes with overlapping ranges.
    const auto move = [&](std::size_t from, std::size_t count) {
        if (written != from && count > 0) {
            std::char_traits<char32_t>::move(data + written, data + from, count);
        }
        written += count;
    };
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        move(read, edits_[i].begin - read);
        const std::size_t length = insertionEnd(i) - edits_[i].from;
        // A plain copy is used because the insertions live in their own buffer and cannot overlap
        // the text.
        std::char_traits<char32_t>::copy(data + written, insertions.data() + edits_[i].from,
                                         length);
        written += length;
        read = edits_[i].end;
    }
    move(read, text.size() - read);
    // In-place output is never longer than the input, so this only shrinks the string.
    text.resize(written);
    return std::move(text);
}

}  // namespace quillmark
