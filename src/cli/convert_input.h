#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmark::cli {

// Receives a text piece by piece, in order. Streaming keeps the memory of a
// conversion small whatever the size of the input.
using TextSink = std::function<void(std::u32string_view)>;

// The standard input, read as UTF-8. Bytes that are not UTF-8 pass as escaped
// code points (text/utf.h), so they come out unchanged; line ends are kept.
// Returns false when there were such bytes. Throws Error on a read failure.
bool streamStandardInput(const TextSink& sink);

// The text of a FILE argument, read as a listed file is (detected, decoded,
// falling back to "gbk"; LF line ends). Throws Error, before the first
// piece, when the file cannot be read.
void streamTextFile(const std::string& path, const TextSink& sink);

}  // namespace quillmark::cli
