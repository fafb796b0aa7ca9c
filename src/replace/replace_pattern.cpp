#include "replace/replace_pattern.h"

namespace quillmark {

ReplacePattern::ReplacePattern(const ReplaceSettings& settings, bool forRun)
    : plain_(forRun && settings.mode == ReplaceMode::Plain), regular_(settings.regular) {
    const std::u32string replacement = forRun && groupReferenceRewriteApplies(settings)
                                           ? rewriteGroupReferences(settings.replacement)
                                           : settings.replacement;
    if (plain_) {
        plainFind_ = settings.find;
        plainInsert_ = replacement;
        return;
    }
    // A literal find text is matched exactly: no flag applies to it.
    source_ = settings.find;
    if (regular_) {
        options_ = {.caseless = !settings.caseSensitive, .multiline = settings.multiLine};
    }
    std::unique_ptr<Regex> first = compile();
    // The test's literal path inserts the replacement as typed.
    if (forRun || regular_) {
        template_.emplace(replacement, *first);
    }
    pool_.push_back(std::move(first));
}

std::unique_ptr<Regex> ReplacePattern::compile() const {
    return std::make_unique<Regex>(regular_ ? Regex(source_, options_) : Regex::literal(source_));
}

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
    std::u32string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find(find); at != std::u32string_view::npos && !find.empty();
         at = text.find(find, at + find.size())) {
        out.append(text.substr(copied, at - copied));
        out.append(insert);
        copied = at + find.size();
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace quillmark
