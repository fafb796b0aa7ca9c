#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding_label.h"
#include "encoding/text_decoder.h"

namespace quillmark {

// Whether a codec exists for reading, and for writing, under this codec.
bool canDecode(const Codec& codec);
bool canEncode(const Codec& codec);

// The code points of a whole file's bytes (line ends as they are). Empty
// optional when no codec reads this label, or, in strict mode, when the bytes
// are not valid.
std::optional<std::u32string> decodeBytes(std::string_view bytes, const Codec& codec,
                                          DecodeMode mode);

// The bytes for text, each LF written as CR LF (crlf false: the text's line
// ends as they are), the byte-order mark first where the codec has one.
// Refuses rather than lose anything: throws UnencodableTextError for a
// character the codec cannot hold and UnknownEncodingError when no codec
// writes the label; path is only for the message.
std::string encodeText(std::u32string_view text, const Codec& codec, const std::string& path,
                       bool crlf = true);

}  // namespace quillmark
