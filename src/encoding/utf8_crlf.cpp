/*
 * Turns LF-ended text into a UTF-8 file's bytes, with CR LF line ends and the signature first, in
 * three ways: in place in one buffer, appended to another buffer, or encoded from code points and
 * handed to a sink in fixed pieces.
 */
#include "encoding/utf8_crlf.h"

#include <algorithm>
#include <cstring>

#include "encoding/utf8_codec.h"

namespace quillmark {

void toUtf8FileInPlace(std::string& utf8, std::string_view signature) {
    // From the end: every byte moves once, and only forwards.
    const auto lfs = static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n'));
    const std::size_t mark = signature.size();
    std::size_t from = utf8.size();
    // The buffer gets room for the signature at the front and one CR per LF; e.g. "a\nb" with a
    // 3-byte mark grows from 3 to 7 bytes.
    utf8.resize(mark + from + lfs);
    std::size_t to = utf8.size();
    while (from > 0) {
        const void* hit = ::memrchr(utf8.data(), '\n', from);
        const std::size_t start =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - utf8.data()) + 1 : 0;
        to -= from - start;
        std::memmove(utf8.data() + to, utf8.data() + start, from - start);
        if (hit == nullptr) {
            break;
        }
        // Written backwards, so the pair reads CR LF; from then stops just before the original LF,
        // which is never copied itself.
        utf8[--to] = '\n';
        utf8[--to] = '\r';
        from = start - 1;
    }
    // When the copy ends, to equals mark, so the first mark bytes are free for the signature.
    utf8.replace(0, mark, signature);
}

void appendUtf8WithCrLf(std::string_view utf8, std::string& out) {
    out.reserve(out.size() + utf8.size() + utf8.size() / 16);
    for (std::size_t at = utf8.find('\n'); at != std::string_view::npos; at = utf8.find('\n')) {
        out.append(utf8.substr(0, at));
        out.append("\r\n");
        utf8.remove_prefix(at + 1);
    }
    out.append(utf8);
}

bool encodeUtf8FileInPieces(std::u32string_view text, std::string_view signature,
                            const std::function<void(std::string_view)>& sink, bool crlf) {
    // Each piece is 2^18 code points; each code point and each LF is encoded on its own, so a cut
    // between pieces never splits a sequence or a line end.
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    sink(signature);
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        bytes.clear();
        if (encodeUtf8(text.substr(at, kPiece), bytes, crlf) != std::u32string_view::npos) {
            return false;
        }
        sink(bytes);
    }
    return true;
}

}  // namespace quillmark
