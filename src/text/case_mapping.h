#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// Full Unicode case mappings of the root locale (a character may become
// several: ß becomes SS). Code points that are not characters (lone
// surrogates, such as the escaped bytes of text/utf.h) are kept.
std::u32string upperCase(std::u32string_view text);
std::u32string lowerCase(std::u32string_view text);

// Every cased letter that starts the text or follows an uncased character
// becomes title case (upper case for ordinary letters), every other cased
// letter lower case; uncased characters are kept. Case-ignorable characters
// such as the apostrophe count as uncased (it's becomes It'S), but a
// combining mark belongs to the letter before it (NFD "café" stays one word).
std::u32string titleCase(std::u32string_view text);

}  // namespace quillmark
