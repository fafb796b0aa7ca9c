#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmark {

// Text as a UTF-8 file holds it: each LF as CR LF, the signature (a
// byte-order mark, or nothing) first. Big texts never double their memory.

// UTF-8 text with LF line ends, turned into the file's bytes in its own
// buffer, which grows once to their size.
void toUtf8FileInPlace(std::string& utf8, std::string_view signature);

// One piece of UTF-8 text handed on piece by piece (the signature, if any,
// goes first on its own): its bytes appended to out.
void appendUtf8WithCrLf(std::string_view utf8, std::string& out);

// Code points, handed to sink a piece at a time through one buffer, so the
// file's whole bytes are never held. False once a code point UTF-8 cannot
// hold (a surrogate, a value above U+10FFFF) comes: the pieces before it
// were handed on already. crlf false: line ends as the text has them.
bool encodeUtf8FileInPieces(std::u32string_view text, std::string_view signature,
                            const std::function<void(std::string_view)>& sink, bool crlf = true);

}  // namespace quillmark
