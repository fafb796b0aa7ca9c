#include "cli/convert_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "encoding/text_file.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

constexpr std::size_t kPiece = 1 << 16;

// Bytes at the end of a piece that begin a sequence only the next piece can
// complete. Only the last lead byte matters: an earlier one whose sequence
// would reach past it is invalid either way.
std::size_t incompleteTail(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (b < 0x80 || b >= 0xF8) {
            return 0;
        }
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back ? back : 0;
        }
    }
    return 0;
}

// Decodes a stream in pieces. The sink gets each piece's text and the byte
// offset in the stream where the piece starts. The read buffer is left
// uninitialised, so a small input touches only the memory it fills.
void decodePieces(std::FILE* stream, const std::string& name,
                  const std::function<void(std::u32string_view, std::size_t)>& sink) {
    const std::unique_ptr<char[]> buffer(new char[kPiece + 3]);
    std::u32string text;
    std::size_t carried = 0;  // bytes of a sequence the last piece left open
    std::size_t offset = 0;
    for (bool atEnd = false; !atEnd;) {
        const std::size_t got = std::fread(buffer.get() + carried, 1, kPiece, stream);
        if (got < kPiece) {
            if (std::ferror(stream)) {
                throw Error("无法读取" + name + "：" + systemErrorText(errno));
            }
            atEnd = true;
        }
        const std::string_view bytes(buffer.get(), carried + got);
        const std::size_t complete = bytes.size() - (atEnd ? 0 : incompleteTail(bytes));
        text.clear();
        appendUtf8AsU32(bytes.substr(0, complete), text);
        sink(text, offset);
        offset += complete;
        carried = bytes.size() - complete;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(complete), bytes.end(), buffer.get());
    }
}

std::size_t firstEscapedByte(std::u32string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text[i])) {
            return i;
        }
    }
    return std::u32string_view::npos;
}

}  // namespace

bool streamStandardInput(const TextSink& sink) {
    bool clean = true;
    decodePieces(stdin, "标准输入", [&](std::u32string_view text, std::size_t) {
        clean = clean && firstEscapedByte(text) == std::u32string_view::npos;
        sink(text);
    });
    return clean;
}

void streamTextFile(const std::string& path, const TextSink& sink) {
    quillmark::streamTextFile(path, kGbkFallback, sink);
}

}  // namespace quillmark::cli
