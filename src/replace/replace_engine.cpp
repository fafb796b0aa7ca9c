/*
 * Implements the replace tab's helpers: picking and applying the seven special conversions,
 * rewriting numbered group references in a replacement, and the test button. testReplace checks
 * its inputs, builds a ReplacePattern for the test rather than the run, and borrows one Regex for
 * its whole call. It reads the listed files in order until one matches. testWindow then picks a
 * stretch around that first match, and replacedWindow renders the same stretch by walking the
 * whole text's matches again. Notices hold the outcome message first, then the list of files that
 * could not be read.
 */
#include "replace/replace_engine.h"

#include <algorithm>

#include "encoding/text_errors.h"
#include "encoding/text_file.h"
#include "replace/replace_pattern.h"
#include "text/case_mapping.h"
#include "text/utf.h"
#include "text/width.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace {

// True when some backslash is directly followed by an ASCII digit; the loop stops one short of the
// end, so a trailing backslash never counts. "a\1" gives true, "a\" and an empty text give false.
bool hasBackslashDigit(std::u32string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == U'\\' && isAsciiDigit(text[i + 1])) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Relies on the enumerators being numbered 0 to 6 in drop-down order, so the position casts
// straight across; -1 or 7 give an empty optional.
std::optional<SpecialConversion> specialConversionAt(int position) {
    if (position < 0 || position >= kSpecialEntryCount) {
        return std::nullopt;
    }
    return static_cast<SpecialConversion>(position);
}

std::string_view specialConversionName(SpecialConversion conversion) {
    switch (conversion) {
        case SpecialConversion::Upper:
            return "字母转成大写";
        case SpecialConversion::Lower:
            return "字母转成小写";
        case SpecialConversion::Title:
            return "单词首字母大写";
        case SpecialConversion::FullWidth:
            return "半角转全角";
        case SpecialConversion::HalfWidth:
            return "全角转半角";
        case SpecialConversion::Traditional:
            return "简体转繁体";
        case SpecialConversion::Simplified:
            return "繁体转简体";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the caller gets an
    // empty name.
    return {};
}

std::u32string applySpecialConversion(SpecialConversion conversion, std::u32string_view text) {
    switch (conversion) {
        case SpecialConversion::Upper:
            return upperCase(text);
        case SpecialConversion::Lower:
            return lowerCase(text);
        case SpecialConversion::Title:
            return titleCase(text);
        case SpecialConversion::FullWidth:
            return strB2Q(text);
        case SpecialConversion::HalfWidth:
            return strQ2B(text);
        case SpecialConversion::Traditional:
            return strS2T(text);
        case SpecialConversion::Simplified:
            return strT2S(text);
    }
    // Same fallback as above: an unknown value leaves the text unchanged.
    return std::u32string(text);
}

bool groupReferenceRewriteApplies(const ReplaceSettings& settings) {
    // Only the first "(" is checked, so find "(a)(b)" disables the rewrite even though later
    // parentheses exist, while "x(a)" with replacement "\1y" enables it.
    const std::size_t paren = settings.find.find(U'(');
    return settings.regular && paren != std::u32string::npos && paren > 0 &&
           hasBackslashDigit(settings.replacement);
}

// Digits are taken greedily, so "\12a" becomes "\g<12>a" rather than "\g<1>2a"; a backslash not
// followed by a digit is copied and the following character is handled on its own.
std::u32string rewriteGroupReferences(std::u32string_view replacement) {
    std::u32string out;
    out.reserve(replacement.size() + 8);
    std::size_t i = 0;
    while (i < replacement.size()) {
        if (replacement[i] == U'\\' && i + 1 < replacement.size() &&
            isAsciiDigit(replacement[i + 1])) {
            std::size_t end = i + 1;
            while (end < replacement.size() && isAsciiDigit(replacement[end])) {
                ++end;
            }
            out += U"\\g<";
            out.append(replacement.substr(i + 1, end - i - 1));
            out += U'>';
            i = end;
        } else {
            out += replacement[i++];
        }
    }
    return out;
}

namespace {

// A half-open range [from, to) of text positions.
struct Stretch {
    std::size_t from = 0;
    std::size_t to = 0;
};

// The stretch the test shows: INT_STRING_SCOPE characters before the match
// (or from the start), to INT_STRING_SCOPE after it, but a match ending
// within the last INT_STRING_SCOPE + 1 characters shows up to the text's
// last character (the final line break, as a rule), not including it. The
// match itself is always shown whole.
Stretch testWindow(std::size_t length, const RegexMatch& match) {
    // The match's own start counts as well: begin 8 gives from 3, while begin 4 gives 0.
    const std::size_t from =
        match.begin() > INT_STRING_SCOPE ? match.begin() - INT_STRING_SCOPE : 0;
    const std::size_t end = match.end();
    // For a text of length 100, a match [10,15) gives to 20, and a match [90,97) gives 99 because
    // 97 + 6 exceeds 100. This needs length of at least 1, which testReplace guarantees by
    // refusing a match ending at 0.
    const std::size_t to =
        end + INT_STRING_SCOPE + 1 > length ? length - 1 : end + INT_STRING_SCOPE;
    // For a match [95,100) in 100 characters, to would be 99; the max lifts it to 100 so the match
    // is not cut.
    return {from, std::max(to, end)};
}

// The stretch as the run would leave it: each match of the whole text that
// lies in it, expanded where it stands, so that a look-around, "^" and "$"
// see the text beyond the stretch just as they do in the run. The stretch
// ends before a later match it would cut, never showing half of one.
std::u32string replacedWindow(const Regex& regex, const ReplacementTemplate& replacement,
                              std::u32string_view text, Stretch& window) {
    std::u32string out;
    // Everything before window.from is never copied; copied tracks the first text position not yet
    // emitted.
    std::size_t copied = window.from;
    regex.forEachMatch(text, [&](const RegexMatch& match) {
        if (match.begin() >= window.to) {
            return false;
        }
        // A match that starts inside the stretch but runs past its end would show half replaced,
        // so the stretch is shortened to end before it instead.
        if (match.end() > window.to) {
            // Kept no lower than copied so the final append's count, window.to - copied, cannot
            // wrap around.
            window.to = std::max(match.begin(), copied);
            return false;
        }
        out.append(text.substr(copied, match.begin() - copied));
        replacement.appendExpansion(out, text, match);
        copied = match.end();
        return true;
    });
    // The text after the last expanded match, up to the stretch's possibly shortened end.
    out.append(text.substr(copied, window.to - copied));
    return out;
}

}  // namespace

ReplaceTestResult testReplace(const std::vector<std::string>& files,
                              const ReplaceSettings& settings, const RunSettings& run) {
    ReplaceTestResult result;
    if (files.empty()) {
        result.notices.push_back(information(kReplaceTitle, "请加入要查找替换的文件！"));
        return result;
    }
    if (settings.find.empty()) {
        result.notices.push_back(information(kReplaceTitle, "请输入查找内容！"));
        return result;
    }
    std::optional<ReplacePattern> pattern;
    try {
        // false selects test behaviour: no group-reference rewrite and no plain mode, even when
        // the settings' mode is plain.
        pattern.emplace(settings, false);
    } catch (const RegexError& error) {
        result.notices.push_back(
            Notice{NoticeKind::Error, std::string(kReplaceTitle), error.what()});
        return result;
    }
    // The lease lives until the function returns, and only then does its Regex go back to the
    // pool.
    const ReplacePattern::Lease regex = pattern->borrow();
    std::vector<std::string> problems;
    std::optional<RegexMatch> match;
    std::u32string text;
    std::size_t done = 0;
    for (const std::string& path : files) {
        // Cancelling stops before the next file is read. match still holds the previous file's
        // empty result, so the not-found message follows.
        if (run.cancel && run.cancel->load()) {
            break;
        }
        if (run.progress) {
            // Reports how many files are finished, naming the previous file, or the current one
            // before the first is done.
            run.progress(RunProgress{done, files.size(), done > 0 ? files[done - 1] : path});
        }
        ++done;
        try {
            text = readTextFile(path, kGbkFallback).text;
            // text is kept after the loop because the loop breaks right after a match, leaving it
            // as the matched file's content. A read or search failure leaves match unchanged and
            // moves to the next file.
            match = regex->search(text);
        } catch (const std::exception& error) {
            problems.push_back(fileProblem(path, error));
            continue;
        }
        if (match) {
            result.path = path;
            break;
        }
    }
    // A match ending at position 0, which is an empty match at the very start, is reported as not
    // found like no match at all.
    if (!match || match->end() == 0) {
        result.notices.push_back(information(
            kReplaceTitle, formatMessage("未能找到“{}”内容！", {u32ToUtf8(settings.find)})));
    } else {
        result.found = true;
        // Without the regular-expression flag the replacement goes in as typed.
        const ReplacementTemplate literal = ReplacementTemplate::literal(settings.replacement);
        Stretch window = testWindow(text.size(), *match);
        result.replacedWindow = replacedWindow(
            *regex, settings.regular ? pattern->replacement() : literal, text, window);
        // Taken after replacedWindow, which may have pulled window.to back to avoid cutting a
        // later match.
        result.window = text.substr(window.from, window.to - window.from);
        result.notices.push_back(information(
            kReplaceTitle,
            formatMessage("原内容：\n【...{}...】\n替换为：\n【...{}...】",
                          {u32ToUtf8(result.window), u32ToUtf8(result.replacedWindow)})));
    }
    if (!problems.empty()) {
        result.notices.push_back(
            listNotice(NoticeKind::Warning, kReplaceTitle, "有{}个文件未能查找：", problems));
    }
    return result;
}

}  // namespace quillmark
