#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/line_ends.h"
#include "encoding/text_errors.h"

namespace quillmark {

// The fallback label of the operations other than the encoding check.
inline constexpr std::string_view kGbkFallback = "gbk";

// A listed file as the reading rule gives it.
struct DecodedFile {
    std::u32string text;               // LF line ends, no byte-order mark
    std::optional<std::string> label;  // as detected; empty optional: none reported
    bool usedFallback = false;         // the detected label did not decode the whole file
    // With usedFallback: the text is the detected label's own decoding with
    // its bad bytes dropped, which lost less than the fallback would.
    bool droppedInLabel = false;
};

// The file's label: uchardet's for its first 200000 bytes (when those are
// all ASCII, for the 200000 from the first byte that is not), with
// "UTF-8-SIG" for UTF-8 that starts with a byte-order mark, and amended by
// the Chinese-aware choice of label_choice.h. Throws FileReadError.
std::optional<std::string> detectCode(const std::string& path);

// The reading rule: the whole file decoded strictly with its detected label
// (no label: code page 936). On any invalid sequence, or a label no codec
// knows, the bad bytes are dropped: by the detected label's own decoding
// when it is a Unicode one and that drops fewer bytes than fallbackLabel's,
// or a multi-byte code page and that reads more plausibly (a stray byte must
// not turn the whole file into other characters); otherwise by decoding
// with fallbackLabel, each byte that does not start a valid character
// dropped alone. Line ends become LF; lineEnds, when given, gets the kind
// each had. Throws FileReadError for a file that cannot be read and
// UnknownEncodingError (before reading) for a fallback label no codec knows.
DecodedFile readTextFile(const std::string& path, std::string_view fallbackLabel,
                         LineEndRecord* lineEnds = nullptr);

// What reading a file told besides its text.
struct TextFileInfo {
    std::optional<std::string> label;
    bool usedFallback = false;
    bool droppedInLabel = false;  // as in DecodedFile
};

// What a streaming read does besides handing on the text.
struct StreamHooks {
    // Gets the kind of each line end as its LF is handed on (a CR that ends
    // a piece once the next tells), and is finished at the end.
    LineEndRecord* lineEnds = nullptr;
    // Told how the file reads before any text is handed on; false: none is.
    std::function<bool(const TextFileInfo&)> start;
};

// Whether label's codec decodes the whole file strictly, its mark
// included where the label has one. Throws FileReadError.
bool decodesStrictly(const std::string& path, const std::optional<std::string>& label);

// The reading rule for streaming: the same text as readTextFile, handed to
// sink piece by piece once the whole file is known to decode with its label
// (or the fallback is chosen). Holds no more than a piece at a time, however
// big the file. Throws as readTextFile.
TextFileInfo streamTextFile(const std::string& path, std::string_view fallbackLabel,
                            const std::function<void(std::u32string_view)>& sink,
                            const StreamHooks& hooks = {});

// The reading rule for printing: the same text as readTextFile, as UTF-8,
// handed to sink piece by piece once the whole file is known to decode with
// its label (or the fallback is chosen). Holds no more than a piece at a
// time, however big the file. Throws as readTextFile.
//
// A UTF-8 file, proved well-formed before its text is handed on, is checked
// again as it is handed on, so that a file changed in between is an error.
// A caller that finds such a change itself (by the file's stamp) may skip
// that second look with recheck false.
TextFileInfo streamTextFileAsUtf8(const std::string& path, std::string_view fallbackLabel,
                                  const std::function<void(std::string_view)>& sink,
                                  bool recheck = true, const StreamHooks& hooks = {});

// Whether a codec reads and writes this label.
bool isKnownLabel(const std::optional<std::string>& label);

// The write-back rule in memory: text in the label's bytes, each LF written
// as CR LF, a byte-order mark first for the labels that carry one. Throws
// UnencodableTextError for a character the label cannot hold (never drops
// one) and UnknownEncodingError for a label no codec writes.
std::string encodeText(std::u32string_view text, const std::optional<std::string>& label);
bool canEncodeText(std::u32string_view text, const std::optional<std::string>& label);

}  // namespace quillmark
