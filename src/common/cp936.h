#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// CP936 (GBK) bytes to UTF-8. A byte that starts no valid sequence becomes
// U+FFFD and decoding goes on with the next byte. Byte 0x80 is invalid, as in
// the Windows code page (glibc alone would read it as "€").
std::string cp936ToUtf8(std::string_view bytes);

}  // namespace quillmark
