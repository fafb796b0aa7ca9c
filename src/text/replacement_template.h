#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/regex.h"

namespace quillmark {

// A replacement in the template language users know from Python's re.sub:
//   \g<n>, \g<name>   the group (\g<0> the whole match)
//   \0                the whole match
//   \1 .. \99         the group; one that took no part inserts nothing
//   \0o, \0oo, \ooo (three octal digits up to \377)   that character; never NUL
//   \n \t \r \f \v \a \b \\                               the usual characters
//   \ before any other ASCII letter                       refused
//   \ before anything else                                both kept
// A reference to a group the expression lacks is refused when parsing.
class ReplacementTemplate {
  public:
    // Throws RegexError naming the template.
    ReplacementTemplate(std::u32string_view text, const Regex& regex);
    // A replacement inserted exactly as written.
    static ReplacementTemplate literal(std::u32string_view text);

    void appendExpansion(std::u32string& out, std::u32string_view subject,
                         const RegexMatch& match) const;
    std::u32string expand(std::u32string_view subject, const RegexMatch& match) const;

  private:
    ReplacementTemplate() = default;

    struct Piece {
        std::u32string text;  // literal text, used when group < 0
        std::ptrdiff_t group = -1;
    };
    void addText(std::u32string_view text);
    void addGroup(std::size_t group);

    std::vector<Piece> pieces_;
};

}  // namespace quillmark
