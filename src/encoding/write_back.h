#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// The label an operation writes a text back in, by operation. A label is as
// detected; no label is the system code page.
enum class WriteBackPolicy {
    // Watermark insertion: the file's label; one no codec writes: GBK, else
    // GB18030.
    Rewrite,
    // Find and replace: the file's label, else GBK; else the old content is
    // kept.
    Replace,
    // Split pieces: the source's label, else GBK, else GB18030.
    Split,
    // The merged output, chosen before the text is known: the first file's
    // label (GBK for one no codec knows), else GB18030.
    Merge,
    // The encoding repair: the label the check read the file in.
    Repair,
    // A conversion: the target the user chose, and only that; a text it
    // cannot hold is refused, never written in another label.
    Convert,
};

// The labels a text may be written back in, in the order tried: the first
// that holds the whole text is used.
std::vector<std::optional<std::string>> writeBackLabels(WriteBackPolicy policy,
                                                        const std::optional<std::string>& label);

// The first of writeBackLabels that holds the text; when none does, the
// last (writing in it then names the character it cannot hold).
std::optional<std::string> writeBackLabel(WriteBackPolicy policy,
                                          const std::optional<std::string>& label,
                                          std::u32string_view text);

struct WriteBackBytes {
    std::string bytes;                 // LF as CR LF, the mark first where the label has one
    std::optional<std::string> label;  // the label they are in
};

// The text in the bytes of the first of writeBackLabels that holds it, found
// by encoding it once a label. Throws the last label's UnencodableTextError
// (naming path) when none does (Replace then keeps the old content), and
// UnknownEncodingError for a label no codec writes. crlf false: the text's
// line ends are written as they are.
WriteBackBytes encodeForWriteBack(WriteBackPolicy policy, const std::optional<std::string>& label,
                                  std::u32string_view text, const std::string& path = {},
                                  bool crlf = true);

// How a conversion into target sees a file read without the fallback in
// label, comparing encodings rather than names: its bytes are already
// target's (Yes: a GB2312 file in GBK, ASCII in any target that is
// ASCII-compatible without a mark, one encoding under two names), they are
// only if the file decodes strictly in target (a GB18030 file in GBK: no
// four-byte forms), they are if the file starts with target's mark (UTF-16
// read as either byte order), or they are not.
enum class TargetBytes { Yes, IfDecodesInTarget, IfStartsWithMark, No };
TargetBytes targetBytes(const std::optional<std::string>& label, const std::string& target);

}  // namespace quillmark
