#pragma once

#include <string>
#include <string_view>

#include "common/errors.h"

namespace quillmark {

// Whether XML 1.0 may hold the character, and we want it in a book:
// no control character but tab, no surrogate, no non-character.
bool isXmlCharacter(char32_t c);

// Text as XML character data or an attribute value, in UTF-8: & < > " '
// escaped, what XML cannot hold dropped.
void appendXmlText(std::string& out, std::u32string_view text);
std::string xmlText(std::u32string_view text);

// An XML file we made that does not parse: a fault of ours, never written.
class MalformedXmlError : public Error {
  public:
    using Error::Error;
};

// Parses the document (no network, no external entities) and throws
// MalformedXmlError naming it and the parser's first complaint when it is
// not well-formed XML with well-formed namespaces.
void checkXml(std::string_view name, std::string_view document);

}  // namespace quillmark
