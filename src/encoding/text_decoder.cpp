#include "encoding/text_decoder.h"

#include <algorithm>
#include <cstring>

#include "encoding/pair_table.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

constexpr std::string_view kUtf16Le = "\xFF\xFE";
constexpr std::string_view kUtf16Be = "\xFE\xFF";
constexpr std::string_view kUtf32Le = std::string_view("\xFF\xFE\x00\x00", 4);
constexpr std::string_view kUtf32Be = std::string_view("\x00\x00\xFE\xFF", 4);
constexpr std::size_t kLongestMark = 4;

// UTF-16 and UTF-32 under their plain labels: the byte-order mark chooses the
// order and is consumed; without one, little-endian, as glibc reads here.
std::string byteOrderedName(const Codec& codec, std::string_view& bytes) {
    const bool wide = codec.unitBytes == 4;
    const std::string_view be = wide ? kUtf32Be : kUtf16Be;
    const std::string_view le = wide ? kUtf32Le : kUtf16Le;
    const std::string base = wide ? "UTF-32" : "UTF-16";
    if (bytes.starts_with(be)) {
        bytes.remove_prefix(be.size());
        return base + "BE";
    }
    if (bytes.starts_with(le)) {
        bytes.remove_prefix(le.size());
    }
    return base + "LE";
}

// Close to the decoded length for the double-byte encodings (exact for
// Chinese text), so that the buffer is sized once; it grows when short.
std::size_t estimateCodePoints(std::string_view bytes, const Codec& codec) {
    if (codec.unitBytes > 1) {
        return bytes.size() / codec.unitBytes + 1;
    }
    std::size_t high = 0;
    for (const char c : bytes) {
        high += static_cast<unsigned char>(c) >> 7;
    }
    return bytes.size() - high + (high + 1) / 2;
}

// glibc reads a lone GBK byte 0x80 as € (the only way to get one); code page
// 936 as the program knows it has no such character.
bool handleEuro(std::string_view bytes, std::u32string& out, std::size_t start, DecodeMode mode,
                std::size_t& dropped) {
    if (std::memchr(bytes.data(), 0x80, bytes.size()) == nullptr) {
        return true;
    }
    const auto from = out.begin() + static_cast<std::ptrdiff_t>(start);
    if (mode == DecodeMode::Strict) {
        return std::find(from, out.end(), U'\u20AC') == out.end();
    }
    const auto kept = std::remove(from, out.end(), U'\u20AC');
    dropped += static_cast<std::size_t>(out.end() - kept);
    out.erase(kept, out.end());
    return true;
}

}  // namespace

TextDecoder::TextDecoder(const Codec& codec, DecodeMode mode) : codec_(codec), mode_(mode) {
    if (codec_.engine == Codec::Engine::Iconv && codec_.signature.empty()) {
        descriptor_.emplace(Descriptor::decoder(codec_.decodeName, codec_.trusted));
    }
    if (codec_.engine == Codec::Engine::Iconv && codec_.decodeName == "GB18030") {
        pairs_ = Gb18030PairTable::instance();
    }
}

bool TextDecoder::known() const {
    return codec_.engine == Codec::Engine::Utf8 || !codec_.signature.empty() ||
           static_cast<bool>(*descriptor_);
}

bool TextDecoder::decode(std::string_view piece, bool last, std::u32string& out) {
    if (failed_) {
        return false;
    }
    std::string_view bytes = piece;
    if (!carry_.empty()) {
        joined_.assign(carry_).append(piece);
        carry_.clear();
        bytes = joined_;
    }
    failed_ = !decodeNow(bytes, last, out);
    return !failed_;
}

bool TextDecoder::decodeNow(std::string_view bytes, bool last, std::u32string& out) {
    if (!started_) {
        if (!codec_.signature.empty() && !last && bytes.size() < kLongestMark) {
            carry_.assign(bytes);  // the mark needs its bytes together
            return true;
        }
        started_ = true;
        if (codec_.engine == Codec::Engine::Utf8) {
            if (!codec_.signature.empty() && bytes.starts_with(codec_.signature)) {
                bytes.remove_prefix(codec_.signature.size());
            }
        } else if (!startIconv(bytes)) {
            return false;
        }
    }
    return codec_.engine == Codec::Engine::Utf8 ? decodeUtf8Piece(bytes, last, out)
                                                : decodeIconvPiece(bytes, last, out);
}

bool TextDecoder::startIconv(std::string_view& bytes) {
    if (!codec_.signature.empty()) {
        descriptor_.emplace(Descriptor::decoder(byteOrderedName(codec_, bytes), true));
    }
    return static_cast<bool>(*descriptor_);
}

bool TextDecoder::decodeUtf8Piece(std::string_view bytes, bool last, std::u32string& out) {
    const std::size_t tail = last ? 0 : utf8IncompleteTail(bytes);
    if (!decodeUtf8(bytes.substr(0, bytes.size() - tail), out, mode_ == DecodeMode::DropInvalid,
                    &dropped_)) {
        return false;
    }
    carry_.assign(bytes.substr(bytes.size() - tail));
    return true;
}

// Where the codec has a table, it reads all it can, and iconv is given one
// character at a time (its output room capped) between the table's runs.
bool TextDecoder::decodeIconvPiece(std::string_view bytes, bool last, std::u32string& out) {
    IconvHandle& handle = **descriptor_;
    const std::size_t start = out.size();
    out.resize(start + estimateCodePoints(bytes, codec_));
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    std::size_t used = start;
    bool finishing = false;
    bool ok = true;
    for (;;) {
        if (pairs_ != nullptr && !finishing) {
            const auto progress = pairs_->decode({in, inLeft}, out.data() + used);
            in += progress.bytesRead;
            inLeft -= progress.bytesRead;
            used += progress.codePointsWritten;
        }
        char* o = reinterpret_cast<char*>(out.data() + used);
        const std::size_t room = (out.size() - used) * kCodePointBytes;
        std::size_t outLeft = pairs_ != nullptr ? std::min(room, kCodePointBytes) : room;
        const std::size_t given = outLeft;
        const auto status =
            finishing ? handle.finish(o, outLeft) : handle.convert(in, inLeft, o, outLeft);
        used += (given - outLeft) / kCodePointBytes;
        if (status == IconvHandle::Status::Done) {
            if (finishing || !last) {
                break;
            }
            finishing = true;
        } else if (status == IconvHandle::Status::OutputFull) {
            if (used == out.size()) {
                out.resize(std::max(out.size() + out.size() / 4, used + inLeft + 16));
            }
        } else if (status == IconvHandle::Status::Incomplete && !last) {
            carry_.assign(in, inLeft);
            break;
        } else if (mode_ == DecodeMode::Strict || inLeft == 0) {
            ok = mode_ != DecodeMode::Strict;
            break;
        } else {
            // Drop the byte, or the code unit, and go on from the next one:
            // dropping less would shift every later UTF-16 or UTF-32 unit.
            handle.reset();
            const std::size_t drop = std::min(inLeft, codec_.unitBytes);
            in += drop;
            inLeft -= drop;
            dropped_ += drop;
        }
    }
    out.resize(used);
    return ok && (!codec_.euroInvalid || handleEuro(bytes, out, start, mode_, dropped_));
}

}  // namespace quillmark
