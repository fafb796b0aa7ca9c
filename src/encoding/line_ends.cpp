#include "encoding/line_ends.h"

#include <algorithm>

namespace quillmark {

void LineEndNormalizer::apply(std::u32string& piece) {
    normalize(piece);
}

void LineEndNormalizer::apply(std::string& piece) {
    normalize(piece);
}

template <typename String>
void LineEndNormalizer::normalize(String& piece) {
    // An empty piece (all of it dropped by lenient decoding) must not forget
    // a CR that waits for its LF.
    if (piece.empty()) {
        return;
    }
    auto read = piece.begin();
    const auto end = piece.end();
    if (afterCr_ && read != end && *read == '\n') {
        ++read;
    }
    afterCr_ = false;
    auto write = piece.begin();
    // Whole stretches between CRs move at once: most lines hold no CR but
    // their end.
    for (;;) {
        const auto cr = std::find(read, end, '\r');
        write = read == write ? cr : std::copy(read, cr, write);
        if (cr == end) {
            break;
        }
        *write++ = '\n';
        read = cr + 1;
        if (read == end) {
            afterCr_ = true;
        } else if (*read == '\n') {
            ++read;
        }
    }
    piece.erase(write, end);
}

void CrLfCopier::append(std::string_view piece, std::string& out) {
    if (afterCr_ && !piece.empty() && piece.front() == '\n') {
        piece.remove_prefix(1);  // its CR went out as CR LF already
    }
    if (!piece.empty()) {
        afterCr_ = false;
    }
    out.reserve(out.size() + piece.size() + piece.size() / 32 + 2);
    const char* const end = piece.data() + piece.size();
    for (const char* at = piece.data(); at != end;) {
        const char* const stop =
            std::find_if(at, end, [](char c) { return c == '\r' || c == '\n'; });
        out.append(at, stop);
        if (stop == end) {
            break;
        }
        out.append("\r\n");
        at = stop + 1;
        if (*stop == '\r') {
            if (at == end) {
                afterCr_ = true;
            } else if (*at == '\n') {
                ++at;
            }
        }
    }
}

void normalizeLineEnds(std::u32string& text) {
    LineEndNormalizer().apply(text);
}

std::vector<std::u32string> splitLinesKeepingEnds(std::u32string_view text) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find(U'\n', start);
        const std::size_t end = lf == std::u32string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace quillmark
