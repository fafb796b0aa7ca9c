#include "encoding/text_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "encoding/big_buffer.h"
#include "encoding/charset_detector.h"
#include "encoding/codec_cache.h"
#include "encoding/encoding_label.h"
#include "encoding/file_reader.h"
#include "encoding/label_choice.h"
#include "encoding/pair_table.h"
#include "encoding/plausibility.h"
#include "encoding/quick_check.h"
#include "encoding/text_codec.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

static_assert(FileReader::kPieceSize >= kDetectLimit, "the first piece feeds the detector");

// Creating a detector costs more than reading a small file; one is kept and
// reset for each file.
CharsetDetector& detector() {
    thread_local CharsetDetector instance;
    return instance;
}

// The detector and the label choice on one window of the file. Well-formed
// UTF-8 is mostly known for what it is before the detector runs, which
// costs several times the check.
std::optional<std::string> labelOf(std::string_view window, bool cut, bool startsFile) {
    const WindowStart start = startsFile ? WindowStart::FileStart : WindowStart::AfterAsciiStart;
    std::optional<std::string> label =
        isUtf8WhateverDetected(window, cut, start)
            ? std::string("UTF-8")
            : chooseLabel(window, cut, detector().detect(window), start);
    // uchardet says "UTF-8" with or without a byte-order mark; the mark
    // decides whether writing back puts it in front again.
    if (label && *label == "UTF-8" && startsFile && window.starts_with(kUtf8Bom)) {
        label = std::string(kUtf8SigLabel);
    }
    return label;
}

// The label from the file's first 200000 bytes, first being the reader's
// first piece; when those are all ASCII, from the 200000 bytes that start at
// the first byte that is not (on a four-byte boundary, so UTF-16 and -32
// stay aligned): a long ASCII preamble says nothing of the text after it.
// Leaves the reader where it was unless it returns true in moved; then the
// caller rewinds.
std::optional<std::string> detectLabel(FileReader& reader, std::string_view first, bool& moved) {
    moved = false;
    const std::string_view head = first.substr(0, kDetectLimit);
    const bool more = first.size() > kDetectLimit || !reader.atEnd();
    if (!more || !allAscii(head)) {
        return labelOf(head, more, true);
    }
    moved = true;
    std::string window;
    std::string previousTail;  // the last bytes of the piece before, for the alignment
    std::size_t pieceStart = 0;
    for (std::string_view piece = first;;) {
        const auto high = std::find_if(piece.begin(), piece.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        });
        if (high != piece.end()) {
            const std::size_t at = static_cast<std::size_t>(high - piece.begin());
            const std::size_t back = (pieceStart + at) % 4;
            if (back > at) {
                window.assign(previousTail.substr(previousTail.size() - (back - at)));
            }
            window.append(piece.substr(at - std::min(at, back)));
            break;
        }
        if (reader.atEnd()) {
            return labelOf(head, true, true);  // ASCII throughout
        }
        previousTail.assign(piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 3)));
        pieceStart += piece.size();
        piece = reader.next();
    }
    while (window.size() < kDetectLimit && !reader.atEnd()) {
        window.append(reader.next());
    }
    const bool cut = window.size() > kDetectLimit || !reader.atEnd();
    window.resize(std::min(window.size(), kDetectLimit));
    return labelOf(window, cut, false);
}

Codec fallbackCodec(const std::string& path, std::string_view label) {
    Codec codec = codecFor(std::string(label));
    if (!canDecode(codec)) {
        throw UnknownEncodingError(path, std::string(label));
    }
    return codec;
}

// Decodes the file from the piece already read on; after each piece,
// takePiece(out) may take what out holds. False when strict decoding fails.
template <typename TakePiece>
bool decodeFile(FileReader& reader, std::string_view first, const Codec& codec, DecodeMode mode,
                std::u32string& out, TakePiece&& takePiece) {
    TextDecoder decoder(codec, mode);
    if (!decoder.known()) {
        return false;
    }
    for (std::string_view piece = first;; piece = reader.next()) {
        const bool last = reader.atEnd();
        if (!decoder.decode(piece, last, out)) {
            return false;
        }
        takePiece(out);
        if (last) {
            return true;
        }
    }
}

// Hands the reader's bytes to use piece by piece, each ending after a whole
// UTF-8 sequence: one cut at a piece's end goes on with the next piece.
// Stops when use returns false; returns whether all was handed on.
template <typename Use>
bool forWholeUtf8Pieces(FileReader& reader, Use use) {
    std::string joined;  // a cut sequence, then the next piece
    for (;;) {
        std::string_view piece = reader.next();
        const bool last = reader.atEnd();
        if (!joined.empty()) {
            joined.append(piece);
            piece = joined;
        }
        const std::size_t tail = last ? 0 : utf8IncompleteTail(piece);
        if (!use(piece.substr(0, piece.size() - tail))) {
            return false;
        }
        std::string rest(piece.substr(piece.size() - tail));
        joined.swap(rest);
        if (last) {
            return true;
        }
    }
}

// Whether the file is well-formed UTF-8 throughout, which is when UTF-8
// decodes it strictly (a mark is well-formed too), found without decoding.
bool wellFormedUtf8File(FileReader& reader) {
    return forWholeUtf8Pieces(reader, [](std::string_view body) { return isWellFormedUtf8(body); });
}

// Whether the codec decodes the whole file strictly, found without keeping
// the text: by the quick check where it proves it, else by decoding.
bool decodesWhole(FileReader& reader, const Codec& codec) {
    reader.rewind();
    if (codec.engine == Codec::Engine::Utf8) {
        return wellFormedUtf8File(reader);
    }
    QuickValidityCheck check(codec);
    if (check.applies()) {
        while (check.feed(reader.next()) && !reader.atEnd()) {
        }
        if (check.provedValid()) {
            return true;
        }
        reader.rewind();
    }
    std::u32string scratch;
    const auto discard = [](std::u32string& out) { out.clear(); };
    return decodeFile(reader, reader.next(), codec, DecodeMode::Strict, scratch, discard);
}

// What a decoding that drops bad bytes keeps of the file: the bytes it
// dropped and how plausible the rest reads.
struct DroppingPass {
    std::size_t dropped = 0;
    double cost = 0;
};

DroppingPass measureDropping(FileReader& reader, const Codec& codec,
                             Plausibility::Reading reading) {
    reader.rewind();
    TextDecoder decoder(codec, DecodeMode::DropInvalid);
    Plausibility plausibility(reading);
    std::u32string piece;
    for (;;) {
        const std::string_view bytes = reader.next();
        const bool last = reader.atEnd();
        decoder.decode(bytes, last, piece);
        plausibility.add(piece);
        piece.clear();
        if (last) {
            break;
        }
    }
    plausibility.addDropped(decoder.dropped());
    return {decoder.dropped(), plausibility.cost()};
}

// For a file its label does not decode: whether to drop the bad bytes in
// the label's own decoding rather than read it with the fallback. A Unicode
// label comes from the structure of the bytes, so what breaks it is mostly
// strays: it is kept when it drops no more bytes (a file that is really GBK
// loses far more as UTF-8), or when its text reads more plausibly, since a
// short UTF-8 text read as GBK can lose as few bytes as its stray. A
// multi-byte code page is kept when its text reads more plausibly: its
// bytes are mostly valid in the fallback too, as other characters.
bool dropInLabel(FileReader& reader, const std::optional<std::string>& label, const Codec& codec,
                 std::string_view fallbackLabel, const Codec& fallback) {
    const LabelKind kind = labelKind(label);
    if (kind != LabelKind::Unicode && kind != LabelKind::Chinese &&
        kind != LabelKind::OtherMultiByte) {
        return false;
    }
    if (!canDecode(codec) ||
        (codec.engine == fallback.engine && codec.decodeName == fallback.decodeName &&
         codec.signature == fallback.signature)) {
        return false;
    }
    const DroppingPass own = measureDropping(reader, codec, readingOf(label));
    const DroppingPass other =
        measureDropping(reader, fallback, readingOf(std::string(fallbackLabel)));
    return own.cost < other.cost || (kind == LabelKind::Unicode && own.dropped <= other.dropped);
}

}  // namespace

std::optional<std::string> detectCode(const std::string& path) {
    FileReader reader(path, kDetectLimit);
    bool moved = false;
    return detectLabel(reader, reader.next(), moved);
}

DecodedFile readTextFile(const std::string& path, std::string_view fallbackLabel,
                         LineEndRecord* lineEnds) {
    const Codec fallback = fallbackCodec(path, fallbackLabel);
    FileReader reader(path);
    DecodedFile file;
    // Room for the longest text the file can give, so the text is never
    // moved while it is decoded.
    reserveBig(file.text, reader.sizeHint() + 1);
    std::string_view first = reader.next();
    bool moved = false;
    file.label = detectLabel(reader, first, moved);
    if (moved) {
        reader.rewind();
        first = reader.next();
    }
    const Codec codec = codecFor(file.label);
    const auto keep = [](std::u32string&) {};
    if (!decodeFile(reader, first, codec, DecodeMode::Strict, file.text, keep)) {
        file.usedFallback = true;
        file.droppedInLabel = dropInLabel(reader, file.label, codec, fallbackLabel, fallback);
        reader.rewind();
        file.text.clear();
        decodeFile(reader, reader.next(), file.droppedInLabel ? codec : fallback,
                   DecodeMode::DropInvalid, file.text, keep);
    }
    normalizeLineEnds(file.text, lineEnds);
    return file;
}

bool decodesStrictly(const std::string& path, const std::optional<std::string>& label) {
    const Codec codec = codecFor(label);
    if (!canDecode(codec)) {
        return false;
    }
    FileReader reader(path);
    return decodesWhole(reader, codec);
}

namespace {

// How the reading rule reads a file: its label, and whether it decodes whole.
struct Plan {
    TextFileInfo info;
    Codec codec;  // what the text is read with
    DecodeMode mode = DecodeMode::Strict;
};

// Decides, without keeping any text, how the file is read; leaves the
// reader anywhere.
Plan planReading(FileReader& reader, const Codec& fallback, std::string_view fallbackLabel) {
    bool moved = false;
    Plan plan;
    plan.info.label = detectLabel(reader, reader.next(), moved);
    plan.codec = codecFor(plan.info.label);
    plan.info.usedFallback = !decodesWhole(reader, plan.codec);
    if (plan.info.usedFallback) {
        plan.info.droppedInLabel =
            dropInLabel(reader, plan.info.label, plan.codec, fallbackLabel, fallback);
        if (!plan.info.droppedInLabel) {
            plan.codec = fallback;
        }
        plan.mode = DecodeMode::DropInvalid;
    }
    return plan;
}

[[noreturn]] void changedWhileReading(const std::string& path) {
    // It decoded in the first pass: the file changed in between.
    throw FileReadError(path, "读取期间文件被改动");
}

// Decodes the file by the reading rule, handing each decoded piece, line ends
// still as in the file, to hand; hand may empty the piece it is given.
TextFileInfo decodeInPieces(const std::string& path, std::string_view fallbackLabel,
                            const std::function<void(std::u32string&)>& hand,
                            const StreamHooks& hooks) {
    const Codec fallback = fallbackCodec(path, fallbackLabel);
    FileReader reader(path);
    const Plan plan = planReading(reader, fallback, fallbackLabel);
    if (hooks.start && !hooks.start(plan.info)) {
        return plan.info;
    }
    reader.rewind();
    std::u32string piece;
    if (!decodeFile(reader, reader.next(), plan.codec, plan.mode, piece, hand)) {
        changedWhileReading(path);
    }
    return plan.info;
}

// The commonest file of all, GBK text proved to decode, straight from its
// bytes to UTF-8 with LF line ends: one table look-up a character, no code
// points in between. Four-byte forms, rare in such text, go through iconv.
void gb18030ToUtf8(FileReader& reader, const Gb18030PairTable& pairs, const std::string& path,
                   const std::function<void(std::string_view)>& sink) {
    const Descriptor fourByteForms = Descriptor::decoder("GB18030", true);
    std::string carry;  // a character, or a CR, cut off at the end of the last piece
    std::string joined;
    std::unique_ptr<char[]> out;
    std::size_t room = 0;
    std::string one;
    for (;;) {
        std::string_view bytes = reader.next();
        const bool last = reader.atEnd();
        if (!carry.empty()) {
            joined.assign(carry).append(bytes);
            carry.clear();
            bytes = joined;
        }
        if (room < bytes.size() * 2 + 16) {
            room = bytes.size() * 2 + 16;
            out = std::make_unique_for_overwrite<char[]>(room);
        }
        std::size_t at = 0;
        std::size_t used = 0;
        while (at < bytes.size()) {
            const auto progress = pairs.decodeToUtf8Lf(bytes.substr(at), out.get() + used);
            at += progress.bytesRead;
            used += progress.codePointsWritten;
            if (at == bytes.size()) {
                break;
            }
            const std::string_view rest = bytes.substr(at);
            if (rest == "\r") {
                if (last) {
                    out[used++] = '\n';
                    ++at;
                } else {
                    carry.assign(1, '\r');
                    at = bytes.size();
                }
                break;
            }
            // A four-byte form, whole or cut off, or a byte that is none.
            if (rest.size() < 4 && !last) {
                carry.assign(rest);
                break;
            }
            const char* in = rest.data();
            std::size_t inLeft = std::min<std::size_t>(rest.size(), 4);
            char32_t c = 0;
            char* o = reinterpret_cast<char*>(&c);
            std::size_t outLeft = sizeof c;
            if (!fourByteForms ||
                (*fourByteForms).convert(in, inLeft, o, outLeft) != IconvHandle::Status::Done ||
                outLeft != 0 || inLeft != 0) {
                changedWhileReading(path);
            }
            one.clear();
            encodeUtf8(std::u32string_view(&c, 1), one, false);
            if (used + one.size() > room) {
                changedWhileReading(path);  // cannot happen: four bytes give four at most
            }
            std::memcpy(out.get() + used, one.data(), one.size());
            used += one.size();
            at += 4;
        }
        sink(std::string_view(out.get(), used));
        if (last) {
            return;
        }
    }
}

}  // namespace

TextFileInfo streamTextFile(const std::string& path, std::string_view fallbackLabel,
                            const std::function<void(std::u32string_view)>& sink,
                            const StreamHooks& hooks) {
    LineEndNormalizer lineEnds(hooks.lineEnds);
    const TextFileInfo info = decodeInPieces(
        path, fallbackLabel,
        [&](std::u32string& piece) {
            lineEnds.apply(piece);
            sink(piece);
            piece.clear();
        },
        hooks);
    lineEnds.finish();
    return info;
}

// UTF-8 text proved to decode is its own UTF-8: its bytes go out as they
// are, the mark dropped and the line ends made LF. Each piece is checked
// again, cheaply, for a file changed since it was proved.
void utf8ToUtf8(FileReader& reader, const Codec& codec, const std::string& path,
                const std::function<void(std::string_view)>& sink, bool recheck,
                LineEndRecord* record) {
    LineEndNormalizer lineEnds(record);
    std::string lf;
    bool markChecked = codec.signature.empty();
    forWholeUtf8Pieces(reader, [&](std::string_view body) {
        if (!markChecked && !body.empty()) {
            if (body.starts_with(codec.signature)) {
                body.remove_prefix(codec.signature.size());
            }
            markChecked = true;
        }
        if (recheck && !isWellFormedUtf8(body)) {
            changedWhileReading(path);
        }
        if (record == nullptr && !lineEnds.waitsForLf() &&
            body.find('\r') == std::string_view::npos) {
            sink(body);
        } else if (!body.empty()) {
            lf.assign(body);
            lineEnds.apply(lf);
            sink(lf);
        }
        return true;
    });
    lineEnds.finish();
}

TextFileInfo streamTextFileAsUtf8(const std::string& path, std::string_view fallbackLabel,
                                  const std::function<void(std::string_view)>& sink, bool recheck,
                                  const StreamHooks& hooks) {
    const Codec fallback = fallbackCodec(path, fallbackLabel);
    FileReader reader(path);
    const Plan plan = planReading(reader, fallback, fallbackLabel);
    if (hooks.start && !hooks.start(plan.info)) {
        return plan.info;
    }
    reader.rewind();
    const Gb18030PairTable* pairs = Gb18030PairTable::instance();
    // The table decodes line ends itself; recording them takes the general way.
    if (plan.mode == DecodeMode::Strict && pairs != nullptr && hooks.lineEnds == nullptr &&
        QuickValidityCheck(plan.codec).applies()) {
        gb18030ToUtf8(reader, *pairs, path, sink);
        return plan.info;
    }
    if (plan.mode == DecodeMode::Strict && plan.codec.engine == Codec::Engine::Utf8) {
        utf8ToUtf8(reader, plan.codec, path, sink, recheck, hooks.lineEnds);
        return plan.info;
    }
    if (hooks.lineEnds != nullptr) {
        LineEndNormalizer lineEnds(hooks.lineEnds);
        std::string bytes;
        std::u32string piece;
        if (!decodeFile(reader, reader.next(), plan.codec, plan.mode, piece,
                        [&](std::u32string& decoded) {
                            lineEnds.apply(decoded);
                            bytes.clear();
                            encodeUtf8(decoded, bytes, false);
                            sink(bytes);
                            decoded.clear();
                        })) {
            changedWhileReading(path);
        }
        lineEnds.finish();
        return plan.info;
    }
    std::string bytes;
    Utf8LfEncoder encoder;
    std::u32string piece;
    // Decoded text holds no code point UTF-8 lacks, so nothing is refused.
    if (!decodeFile(reader, reader.next(), plan.codec, plan.mode, piece,
                    [&](std::u32string& decoded) {
                        bytes.clear();
                        encoder.append(decoded, bytes);
                        sink(bytes);
                        decoded.clear();
                    })) {
        changedWhileReading(path);
    }
    return plan.info;
}

bool isKnownLabel(const std::optional<std::string>& label) {
    const Codec codec = codecFor(label);
    return canDecode(codec) && canEncode(codec);
}

std::string encodeText(std::u32string_view text, const std::optional<std::string>& label) {
    return encodeText(text, codecFor(label), std::string());
}

bool canEncodeText(std::u32string_view text, const std::optional<std::string>& label) {
    try {
        encodeText(text, label);
        return true;
    } catch (const UnencodableTextError&) {
        return false;
    } catch (const UnknownEncodingError&) {
        return false;
    }
}

}  // namespace quillmark
