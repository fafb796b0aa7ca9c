#include "encoding/text_file.h"

#include "encoding/big_buffer.h"
#include "encoding/charset_detector.h"
#include "encoding/encoding_label.h"
#include "encoding/file_io.h"
#include "encoding/quick_check.h"
#include "encoding/text_codec.h"
#include "encoding/utf8_codec.h"

namespace quillmark {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
static_assert(FileReader::kPieceSize >= kDetectLimit, "the first piece feeds the detector");

// Creating a detector costs more than reading a small file; one is kept and
// reset for each file.
CharsetDetector& detector() {
    thread_local CharsetDetector instance;
    return instance;
}

// uchardet says "UTF-8" with or without a byte-order mark; the mark decides
// whether writing back puts it in front again.
std::optional<std::string> detectLabel(std::string_view bytes) {
    std::optional<std::string> label = detector().detect(bytes);
    if (label && *label == "UTF-8" && bytes.starts_with(kUtf8Bom)) {
        label = std::string(kUtf8SigLabel);
    }
    return label;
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

// Whether the codec decodes the whole file strictly, found without keeping
// the text: by the quick check where it proves it, else by decoding.
bool decodesWhole(FileReader& reader, const Codec& codec) {
    reader.rewind();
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

}  // namespace

std::optional<std::string> detectCode(const std::string& path) {
    FileReader reader(path, kDetectLimit);
    return detectLabel(reader.next());
}

DecodedFile readTextFile(const std::string& path, std::string_view fallbackLabel) {
    const Codec fallback = fallbackCodec(path, fallbackLabel);
    FileReader reader(path);
    DecodedFile file;
    // Room for the longest text the file can give, so the text is never
    // moved while it is decoded.
    reserveBig(file.text, reader.sizeHint() + 1);
    const std::string_view first = reader.next();
    file.label = detectLabel(first);
    const auto keep = [](std::u32string&) {};
    if (!decodeFile(reader, first, codecFor(file.label), DecodeMode::Strict, file.text, keep)) {
        reader.rewind();
        file.text.clear();
        decodeFile(reader, reader.next(), fallback, DecodeMode::DropInvalid, file.text, keep);
        file.usedFallback = true;
    }
    normalizeLineEnds(file.text);
    return file;
}

namespace {

// Decodes the file by the reading rule, handing each decoded piece, line ends
// still as in the file, to hand; hand may empty the piece it is given.
TextFileInfo decodeInPieces(const std::string& path, std::string_view fallbackLabel,
                            const std::function<void(std::u32string&)>& hand) {
    const Codec fallback = fallbackCodec(path, fallbackLabel);
    FileReader reader(path);
    TextFileInfo info{.label = detectLabel(reader.next())};
    const Codec codec = codecFor(info.label);
    info.usedFallback = !decodesWhole(reader, codec);
    reader.rewind();
    std::u32string piece;
    if (!decodeFile(reader, reader.next(), info.usedFallback ? fallback : codec,
                    info.usedFallback ? DecodeMode::DropInvalid : DecodeMode::Strict, piece,
                    hand)) {
        // It decoded in the first pass: the file changed in between.
        throw FileReadError(path, "读取期间文件被改动");
    }
    return info;
}

}  // namespace

TextFileInfo streamTextFile(const std::string& path, std::string_view fallbackLabel,
                            const std::function<void(std::u32string_view)>& sink) {
    LineEndNormalizer lineEnds;
    return decodeInPieces(path, fallbackLabel, [&](std::u32string& piece) {
        lineEnds.apply(piece);
        sink(piece);
        piece.clear();
    });
}

TextFileInfo streamTextFileAsUtf8(const std::string& path, std::string_view fallbackLabel,
                                  const std::function<void(std::string_view)>& sink) {
    std::string bytes;
    Utf8LfEncoder encoder;
    // Decoded text holds no code point UTF-8 lacks, so nothing is refused.
    return decodeInPieces(path, fallbackLabel, [&](std::u32string& piece) {
        bytes.clear();
        encoder.append(piece, bytes);
        sink(bytes);
        piece.clear();
    });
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

WriteReport writeTextFile(const std::string& path, std::u32string_view text,
                          const std::optional<std::string>& label) {
    const std::string bytes = encodeText(text, codecFor(label), path);
    return writeFileAtomically(path, bytes);
}

std::optional<std::string> writeBackLabel(const std::optional<std::string>& detected,
                                          std::u32string_view text) {
    if (canEncode(codecFor(detected))) {
        return detected;
    }
    return std::string(canEncodeText(text, "GBK") ? "GBK" : "GB18030");
}

}  // namespace quillmark
