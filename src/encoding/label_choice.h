#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoding/plausibility.h"

namespace quillmark {

enum class LabelKind {
    None,            // no label: code page 936
    Unicode,         // UTF-8, -16, -32, with or without a mark
    Chinese,         // GB18030, GBK, GB2312, HZ, BIG5, BIG5-HKSCS, EUC-TW
    OtherMultiByte,  // SHIFT_JIS, EUC-JP, EUC-KR and the like
    Other,           // single-byte code pages
};
LabelKind labelKind(const std::optional<std::string>& label);

// How a label's decoding is scored (no label: code page 936).
Plausibility::Reading readingOf(const std::optional<std::string>& label);

// The Chinese-aware layer over the detector. window: the bytes the detector
// saw; cut: the file goes on after them (the last character may be cut).
// Keeps the detector's label for all-ASCII bytes, and for a Unicode or
// Chinese label that decodes the window. Otherwise valid UTF-8 with
// multi-byte sequences is UTF-8; else the detector's decoding competes with
// GB18030, BIG5, UTF-8 and (where NUL bytes say so) UTF-16
// without a mark, each dropping bad bytes at a high cost, and the most
// plausible text wins. In a window of mostly non-ASCII bytes a candidate
// also wins near-ties: the files are mostly Chinese, and for a few
// characters the detector is guessing.
std::optional<std::string> chooseLabel(std::string_view window, bool cut,
                                       const std::optional<std::string>& detected);

}  // namespace quillmark
