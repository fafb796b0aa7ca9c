/*
 * Turns text into file bytes for a Codec, and a file's bytes into code points. A UTF-8 codec uses
 * the module's own encoder. Any other codec goes through an iconv descriptor: the text is first
 * scanned for characters refused outright, then converted chunk by chunk with CR added before each
 * LF, the output growing as iconv asks. A codec not marked trusted is then decoded back strictly
 * and compared with the text. Every refusal throws UnencodableTextError with the code point and
 * its index in the caller's text, not in the CRLF-expanded chunk.
 */
#include "encoding/text_codec.h"

#include <algorithm>

#include "encoding/big_buffer.h"
#include "encoding/codec_cache.h"
#include "encoding/text_errors.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

// Text goes to iconv in slices of this many code points, so the expanded copy stays bounded: a
// slice of 16384 LFs becomes 32768 code points.
constexpr std::size_t kEncodeChunk = 16 * 1024;

// A piece of text as it goes to the file: each LF preceded by CR (crlf), or
// as it is.
void expandLineEnds(std::u32string_view piece, std::u32string& chunk, bool crlf) {
    // chunk is reused for every slice, so it must be emptied first or the earlier slice would be
    // converted again.
    chunk.clear();
    if (!crlf) {
        chunk.assign(piece);
        return;
    }
    for (const char32_t c : piece) {
        if (c == U'\n') {
            chunk += U'\r';
        }
        chunk += c;
    }
}

// Where in the text the chunk's character at stands (CRs it got do not count).
std::size_t textPosition(std::size_t chunkStart, std::u32string_view chunk, std::size_t at,
                         bool crlf) {
    // Each LF before at had a CR added. Example: crlf, chunkStart 0, chunk "a\r\nb", at 3 ('b'):
    // one LF precedes it, so the text position is 0+3-1=2, as in "a\nb".
    return chunkStart + at -
           (crlf ? static_cast<std::size_t>(std::count(chunk.begin(), chunk.begin() + at, U'\n'))
                 : 0);
}

// Characters refused before iconv sees them: glibc silently drops tag
// characters in most targets, and writes € as GBK byte 0x80.
std::size_t firstRefused(std::u32string_view text, const Codec& codec) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if ((!codec.holdsTagCharacters && c >= 0xE0000 && c <= 0xE007F) ||
            (codec.euroInvalid && c == U'\u20AC')) {
            return i;
        }
    }
    return std::u32string_view::npos;
}

// Keeps references to the handle, the codec and the path, so it must not outlive them. out_ starts
// as the codec's signature, so the mark comes before the text.
class IconvEncoder {
  public:
    IconvEncoder(IconvHandle& handle, const Codec& codec, const std::string& path, bool crlf)
        : handle_(handle), codec_(codec), path_(path), crlf_(crlf), out_(codec.signature) {}

    std::string run(std::u32string_view text) {
        used_ = out_.size();
        // Starts with room for two bytes per code point plus 64; step doubles the room whenever
        // iconv reports the output full.
        reserveBig(out_, used_ + text.size() * 2 + 64);
        out_.resize(used_ + text.size() * 2 + 64);
        std::u32string chunk;
        for (std::size_t start = 0; start < text.size(); start += kEncodeChunk) {
            expandLineEnds(text.substr(start, kEncodeChunk), chunk, crlf_);
            const char* in = reinterpret_cast<const char*>(chunk.data());
            std::size_t inLeft = chunk.size() * kCodePointBytes;
            // On refusal, in points at the refused code point, so the bytes consumed divided by
            // kCodePointBytes give its index in the chunk.
            if (!step(in, inLeft, false)) {
                const std::size_t at =
                    static_cast<std::size_t>(in - reinterpret_cast<const char*>(chunk.data())) /
                    kCodePointBytes;
                throw UnencodableTextError(path_, codec_.name, chunk[at],
                                           textPosition(start, chunk, at, crlf_));
            }
        }
        const char* none = nullptr;
        std::size_t noneLeft = 0;
        // A finishing call with no input lets iconv write whatever its shift state still holds.
        step(none, noneLeft, true);
        // out_ was sized ahead; only the first used_ bytes were written.
        out_.resize(used_);
        return std::move(out_);
    }

  private:
    // Converts until the input is used up (growing the output as needed);
    // false when iconv refuses a character.
    bool step(const char*& in, std::size_t& inLeft, bool finishing) {
        for (;;) {
            char* o = out_.data() + used_;
            std::size_t outLeft = out_.size() - used_;
            const auto status =
                finishing ? handle_.finish(o, outLeft) : handle_.convert(in, inLeft, o, outLeft);
            // used_ follows o before the status is checked, so output from a partial conversion is
            // kept when the loop goes round again.
            used_ = static_cast<std::size_t>(o - out_.data());
            if (status == IconvHandle::Status::Done) {
                return true;
            }
            if (status != IconvHandle::Status::OutputFull) {
                return false;
            }
            out_.resize(out_.size() * 2);
        }
    }

    IconvHandle& handle_;
    const Codec& codec_;
    const std::string& path_;
    bool crlf_;
    std::string out_;
    std::size_t used_ = 0;
};

// For codecs not known to be lossless: what was written must read back as
// the text, or it is refused (one-way mappings, composed characters).
void verifyRoundTrip(std::u32string_view text, std::string_view bytes, const Codec& codec,
                     const std::string& path, bool crlf) {
    // Walks the text (i) and the read-back (j) together; with crlf, each LF must come back as CR
    // then LF. Example: text "a\n" gives back "a\r\n": 'a' matches back[0], the LF consumes
    // back[1]=='\r' and back[2]=='\n', and j ends at 3, the size of back.
    const auto back = decodeBytes(bytes, codec, DecodeMode::Strict);
    std::size_t j = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        bool same = back.has_value();
        if (same && crlf && c == U'\n') {
            same = j < back->size() && (*back)[j++] == U'\r';
        }
        same = same && j < back->size() && (*back)[j++] == c;
        if (!same) {
            throw UnencodableTextError(path, codec.name, c, i);
        }
    }
    // A read-back longer than the text, or text that would not decode, is blamed on the last
    // character; empty text is reported as U+0000 at 0.
    if (!back || j != back->size()) {
        throw UnencodableTextError(path, codec.name, text.empty() ? U'\0' : text.back(),
                                   text.empty() ? 0 : text.size() - 1);
    }
}

}  // namespace

bool canDecode(const Codec& codec) {
    return TextDecoder(codec, DecodeMode::Strict).known();
}

bool canEncode(const Codec& codec) {
    // UTF-8 needs no iconv descriptor, so it can always be written.
    return codec.engine == Codec::Engine::Utf8 ||
           static_cast<bool>(Descriptor::encoder(codec.encodeName, codec.trusted));
}

std::optional<std::u32string> decodeBytes(std::string_view bytes, const Codec& codec,
                                          DecodeMode mode) {
    TextDecoder decoder(codec, mode);
    std::u32string text;
    // known() is checked first, so decode is never called without a codec.
    if (!decoder.known() || !decoder.decode(bytes, true, text)) {
        return std::nullopt;
    }
    return text;
}

std::string encodeText(std::u32string_view text, const Codec& codec, const std::string& path,
                       bool crlf) {
    // The UTF-8 encoder writes CRs itself and returns the index of a refused code point in text,
    // or npos.
    if (codec.engine == Codec::Engine::Utf8) {
        std::string bytes(codec.signature);
        const std::size_t at = encodeUtf8(text, bytes, crlf);
        if (at != std::u32string_view::npos) {
            throw UnencodableTextError(path, codec.name, text[at], at);
        }
        return bytes;
    }
    const Descriptor encoder = Descriptor::encoder(codec.encodeName, codec.trusted);
    if (!encoder) {
        throw UnknownEncodingError(path, codec.name);
    }
    // The whole text is scanned before any conversion, so a character this check refuses is
    // reported even when iconv would refuse an earlier one.
    if (const std::size_t at = firstRefused(text, codec); at != std::u32string_view::npos) {
        throw UnencodableTextError(path, codec.name, text[at], at);
    }
    std::string bytes = IconvEncoder(*encoder, codec, path, crlf).run(text);
    // Trusted codecs skip the read-back and its second decoding.
    if (!codec.trusted) {
        verifyRoundTrip(text, bytes, codec, path, crlf);
    }
    return bytes;
}

}  // namespace quillmark
