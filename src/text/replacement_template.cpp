/*
 * Parses a Python-style replacement string once, against a compiled Regex, into pieces that are
 * either literal text or a group number, so each match expands by concatenation alone. The
 * constructor scans backslashes left to right. It turns escapes into text and group references
 * into group pieces. It throws a RegexError naming the template for any reference the expression
 * cannot satisfy. literal skips parsing, so its backslashes are inserted as written.
 */
#include "text/replacement_template.h"

#include "text/utf.h"

namespace quillmark {
namespace {

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isOctal(char32_t c) {
    return c >= U'0' && c <= U'7';
}
bool isAsciiLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Accepts ASCII letters, digits, underscore and every code point from U+0080 up, with no leading
// digit; an all-digit name never reaches here, as the caller reads it as a group number first.
bool isIdentifier(std::u32string_view name) {
    if (name.empty() || isDigit(name[0])) {
        return false;
    }
    for (const char32_t c : name) {
        if (!(isAsciiLetter(c) || isDigit(c) || c == U'_' || c >= 0x80)) {
            return false;
        }
    }
    return true;
}

// The default 0 means no simple escape; the caller tests it as false, which works because no
// listed escape maps to NUL.
char32_t simpleEscape(char32_t c) {
    switch (c) {
        case U'n':
            return U'\n';
        case U't':
            return U'\t';
        case U'r':
            return U'\r';
        case U'f':
            return U'\f';
        case U'v':
            return U'\v';
        case U'a':
            return U'\a';
        case U'b':
            return U'\b';
        case U'\\':
            return U'\\';
        default:
            return 0;
    }
}

}  // namespace

ReplacementTemplate ReplacementTemplate::literal(std::u32string_view text) {
    ReplacementTemplate t;
    t.addText(text);
    return t;
}

// Empty text adds no piece, and text following a text piece is appended to it, so addText never
// makes two text pieces adjacent.
void ReplacementTemplate::addText(std::u32string_view text) {
    if (text.empty()) {
        return;
    }
    if (!pieces_.empty() && pieces_.back().group < 0) {
        pieces_.back().text.append(text);
    } else {
        pieces_.push_back({std::u32string(text), -1});
    }
}

// A group piece carries empty text; only the sign of group tells the two kinds apart.
void ReplacementTemplate::addGroup(std::size_t group) {
    pieces_.push_back({{}, static_cast<std::ptrdiff_t>(group)});
}

ReplacementTemplate::ReplacementTemplate(std::u32string_view t, const Regex& regex) {
    const auto refuse = [&](const std::string& why) {
        throw RegexError(std::u32string(t), why, RegexError::Source::Replacement);
    };
    // The group is named in a refusal as the template writes it.
    const auto checkGroup = [&](std::size_t group, std::u32string_view written) {
        if (group > regex.captureCount()) {
            refuse("没有第" + u32ToUtf8(written) + "组");
        }
        addGroup(group);
    };

    // Each pass copies the text up to the next backslash, then handles one escape and leaves i
    // just past it.
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t slash = t.find(U'\\', i);
        if (slash == std::u32string_view::npos) {
            addText(t.substr(i));
            break;
        }
        addText(t.substr(i, slash - i));
        if (slash + 1 >= t.size()) {
            refuse("末尾的“\\”后缺少字符");
        }
        const char32_t c = t[slash + 1];
        i = slash + 2;
        if (c == U'g') {
            if (i >= t.size() || t[i] != U'<') {
                refuse("\\g 后缺少“<”");
            }
            const std::size_t close = t.find(U'>', i + 1);
            if (close == std::u32string_view::npos) {
                refuse("\\g<…> 缺少“>”");
            }
            const std::u32string_view name = t.substr(i + 1, close - i - 1);
            i = close + 1;
            if (name.empty()) {
                refuse("\\g<> 缺少组名");
            }
            bool allDigits = true;
            for (const char32_t d : name) {
                allDigits = allDigits && isDigit(d);
            }
            if (allDigits) {
                // Stops growing once past the last group: a long number cannot overflow.
                std::size_t group = 0;
                // With three groups, \g<03> gives 3, while \g<12345> stops at 12, which checkGroup
                // then refuses.
                for (const char32_t d : name) {
                    if (group <= regex.captureCount()) {
                        group = group * 10 + (d - U'0');
                    }
                }
                checkGroup(group, name);
            } else if (!isIdentifier(name)) {
                refuse("组名“" + u32ToUtf8(name) + "”不正确");
            } else if (const auto group = regex.groupNumber(name)) {
                addGroup(*group);
            } else {
                refuse("没有名为“" + u32ToUtf8(name) + "”的组");
            }
        } else if (c == U'0') {
            // A lone \0 is the whole match, as users of other tools expect;
            // a NUL has no place in a text file.
            if (i >= t.size() || !isOctal(t[i])) {
                addGroup(0);
                continue;
            }
            // At most two more octal digits follow the 0: \012 gives U+000A, and \0123 gives
            // U+000A followed by the text 3.
            unsigned value = 0;
            for (std::size_t digits = 0; digits < 2 && i < t.size() && isOctal(t[i]); ++digits) {
                value = value * 8 + (t[i++] - U'0');
            }
            if (value == 0) {
                refuse("“\\" + u32ToUtf8(t.substr(slash + 1, i - slash - 1)) +
                       "”是空字符（NUL），文本文件中不能写入");
            }
            addText(std::u32string(1, static_cast<char32_t>(value)));
        } else if (isDigit(c)) {
            if (i < t.size() && isDigit(t[i])) {
                // \101 becomes U+0041; \400 passes the octal test, but its value 256 is above
                // 0377, so it is refused; \18 is not three octal digits, so it names group 18.
                if (isOctal(c) && isOctal(t[i]) && i + 1 < t.size() && isOctal(t[i + 1])) {
                    const unsigned value = (c - U'0') * 64 + (t[i] - U'0') * 8 + (t[i + 1] - U'0');
                    if (value > 0377) {
                        refuse("八进制转义超出 \\377");
                    }
                    addText(std::u32string(1, static_cast<char32_t>(value)));
                    i += 2;
                    continue;
                }
                // Two decimal digits are read greedily: \12 is group 12 even when only group 1
                // exists, and it is then refused rather than read as group 1 followed by 2.
                checkGroup((c - U'0') * 10 + (t[i] - U'0'), t.substr(slash + 1, 2));
                ++i;
            } else {
                checkGroup(c - U'0', t.substr(slash + 1, 1));
            }
        } else if (const char32_t escaped = simpleEscape(c)) {
            addText(std::u32string(1, escaped));
        } else if (isAsciiLetter(c)) {
            // Escapes such as \q or \x are refused here rather than kept as written.
            refuse("不支持的转义“\\" + u32ToUtf8(std::u32string(1, c)) + "”");
        } else {
            // Any other character keeps its backslash: \. inserts both the backslash and the dot.
            addText(t.substr(slash, 2));
        }
    }
}

// Pieces are appended in order, and each group piece takes the match's text for that group number
// out of subject.
void ReplacementTemplate::appendExpansion(std::u32string& out, std::u32string_view subject,
                                          const RegexMatch& match) const {
    for (const Piece& piece : pieces_) {
        if (piece.group < 0) {
            out += piece.text;
        } else {
            out += match.group(subject, static_cast<std::size_t>(piece.group));
        }
    }
}

std::u32string ReplacementTemplate::expand(std::u32string_view subject,
                                           const RegexMatch& match) const {
    std::u32string out;
    appendExpansion(out, subject, match);
    return out;
}

}  // namespace quillmark
