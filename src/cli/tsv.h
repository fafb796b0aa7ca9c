#pragma once

#include <string>
#include <string_view>

namespace quillmark::cli {

// One field of a tab-separated line, or one listed path: backslash, tab,
// line feed and carriage return become \\, \t, \n and \r; every other
// control character (U+0000..U+001F, U+007F, and U+0080..U+009F written in
// UTF-8) becomes \xNN with NN its code point in lower-case hex. The rest,
// also bytes that are not UTF-8, passes as it is, so a name can neither
// break a line apart nor drive the terminal, and unescaping gives its bytes.
std::string tsvField(std::string_view text);

// A message for a person: control characters as tsvField writes them, but
// backslashes and line feeds kept.
std::string messageText(std::string_view text);

}  // namespace quillmark::cli
