#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding_label.h"
#include "encoding/text_codec.h"
#include "output/atomic_write.h"

namespace quillmark::testkit {

// A text written back as the operations write it, on its own: its label's
// bytes (LF as CR LF, the mark first), replacing the file atomically. Throws
// the encoding's errors, naming path, and FileWriteError.
inline WriteReport writeTextFile(const std::string& path, std::u32string_view text,
                                 const std::optional<std::string>& label) {
    return writeFileAtomically(path, encodeText(text, codecFor(label), path));
}

}  // namespace quillmark::testkit
