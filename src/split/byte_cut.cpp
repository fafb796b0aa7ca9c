/*
 * Cuts split pieces straight out of a UTF-8 or ASCII source's bytes by mapping code-point offsets
 * of the decoded text to byte offsets. applies decides whether a pair of codecs qualifies. load
 * checks the bytes against a strict decode and resets the cursor; it must succeed before length or
 * piece is used. piece turns two code-point offsets into bytes through byteOf, then writes the
 * write codec's mark and the requested line ends. byteOf keeps a cursor (atPoint_, atByte_), so
 * pieces asked for in ascending order cost one pass over the body in all.
 */
#include "split/byte_cut.h"

#include <algorithm>
#include <cstring>

#include "encoding/text_file.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

// Besides UTF-8, only ASCII decoded through iconv qualifies, since every ASCII byte is a lead
// byte.
bool isAscii(const Codec& codec) {
    return codec.engine == Codec::Engine::Iconv &&
           labelIsOneOf(normalizedLabel(codec.decodeName), {"ASCII", "US-ASCII"});
}

// Bytes that start a code point: all but UTF-8's continuation bytes.
std::size_t leadsIn(const unsigned char* at, std::size_t size) {
    std::size_t leads = 0;
    for (std::size_t i = 0; i < size; ++i) {
        leads += (at[i] & 0xC0U) != 0x80U ? 1 : 0;
    }
    return leads;
}

}  // namespace

bool ByteCut::applies(const Codec& read, const Codec& write) {
    return (read.engine == Codec::Engine::Utf8 || isAscii(read)) && writesAlike(read, write);
}

bool ByteCut::load(std::string_view bytes, const Codec& read) {
    // When the codec has a mark, bytes without it are treated as not what was planned; the mark is
    // then stripped so offsets count only the text.
    if (!read.signature.empty()) {
        if (!bytes.starts_with(read.signature)) {
            return false;
        }
        bytes.remove_prefix(read.signature.size());
    }
    const bool decodes = read.engine == Codec::Engine::Utf8
                             ? isWellFormedUtf8(bytes)
                             : std::all_of(bytes.begin(), bytes.end(), [](char c) {
                                   return static_cast<unsigned char>(c) < 0x80;
                               });
    if (!decodes) {
        return false;
    }
    body_ = bytes;
    // Resetting the cursor ties it to the new body; a cursor left from an earlier body would point
    // at wrong bytes.
    atPoint_ = atByte_ = 0;
    return true;
}

std::size_t ByteCut::byteOf(std::size_t n) {
    // The cursor only moves forward; asking for an earlier code point restarts the scan from the
    // first byte.
    if (n < atPoint_) {
        atPoint_ = atByte_ = 0;
    }
    const auto* const data = reinterpret_cast<const unsigned char*>(body_.data());
    const std::size_t size = body_.size();
    std::size_t point = atPoint_;
    std::size_t byte = atByte_;
    constexpr std::size_t kBlock = 64;
    for (;;) {
        // Whole blocks without a CR at once: their code points are their
        // leads (one cut off at a block's end is passed over below).
        while (point < n && byte + kBlock <= size &&
               std::memchr(data + byte, '\r', kBlock) == nullptr) {
            const std::size_t leads = leadsIn(data + byte, kBlock);
            // A block that would pass n is left to the byte loop below, which can stop exactly at
            // n.
            if (point + leads > n) {
                break;
            }
            point += leads;
            byte += kBlock;
        }
        // Then a byte at a time, through at most a block.
        const std::size_t stop = std::min(size, byte + kBlock);
        while (byte < stop) {
            if ((data[byte] & 0xC0U) == 0x80U) {
                ++byte;  // the rest of the code point before
                continue;
            }
            if (point == n) {
                break;
            }
            ++point;
            // A CR LF pair is one code point (the text's LF), so both bytes are passed together; a
            // lone CR counts alone. For bytes "a\r\nb", code point 1 starts at byte 1 and code
            // point 2 at byte 3.
            byte += data[byte] == '\r' && byte + 1 < size && data[byte + 1] == '\n' ? 2 : 1;
        }
        // Stop at the end of the body, or at n once the byte there is a lead; otherwise the outer
        // loop goes on, first with whole blocks again.
        if (byte >= size || (point == n && (data[byte] & 0xC0U) != 0x80U)) {
            break;
        }
    }
    atPoint_ = point;
    atByte_ = byte;
    return byte;
}

std::size_t ByteCut::length() {
    // Asking for the largest size_t runs the scan to the end of the body, leaving atPoint_ at the
    // total count.
    byteOf(static_cast<std::size_t>(-1));
    return atPoint_;
}

std::string ByteCut::piece(std::size_t start, std::size_t end, const Codec& write,
                           LineEndStyle style) {
    const std::size_t from = byteOf(start);
    const std::size_t to = byteOf(end);
    const std::string_view bytes = body_.substr(from, to - from);
    std::string out;
    // Room for the mark, the bytes, and some growth when LF becomes CR LF.
    out.reserve(write.signature.size() + bytes.size() + bytes.size() / 16 + 2);
    out.append(write.signature);
    if (style == LineEndStyle::Lf) {
        std::string lf(bytes);
        LineEndNormalizer lineEnds;
        lineEnds.apply(lf);
        out.append(lf);
    } else {
        CrLfCopier lineEnds;
        if (lineEnds.keepsAsIs(bytes)) {
            out.append(bytes);
        } else {
            lineEnds.append(bytes, out);
        }
    }
    return out;
}

}  // namespace quillmark
