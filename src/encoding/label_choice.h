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

// Where the detector's window starts: at the start of the file, or at the
// first byte beyond ASCII when the file's first 200000 bytes are all ASCII.
enum class WindowStart { FileStart, AfterAsciiStart };

// The Chinese-aware layer over the detector. window: the bytes the detector
// saw; cut: the file goes on after them (the last character may be cut).
// Keeps the detector's label for all-ASCII bytes. Well-formed UTF-8 with a
// few multi-byte sequences (or a byte-order mark) is UTF-8.
//
// At the file's start, a Chinese label, or a Unicode one, that decodes the
// window is kept (UTF-8 only with that evidence). Otherwise the detector's
// decoding competes with GB18030, BIG5, UTF-8 and (where NUL bytes say so)
// UTF-16 without a mark, each dropping bad bytes at a high cost, and the
// most plausible text wins. In a window of mostly non-ASCII bytes a
// candidate also wins near-ties: the files are mostly Chinese, and for a
// few characters the detector is guessing.
//
// After an ASCII start the reading rule falls back to GBK: GB18030 stands
// unless another reading, the detector's included, is more plausible by a
// lead, large for a short run of bytes beyond ASCII.
std::optional<std::string> chooseLabel(std::string_view window, bool cut,
                                       const std::optional<std::string>& detected,
                                       WindowStart start = WindowStart::FileStart);

// Whether chooseLabel takes the window for UTF-8 whatever label the detector
// gives it, so that the detector need not run: well-formed UTF-8 with the
// evidence chooseLabel asks for, which, at the file's start, no Chinese code
// page the detector could name instead reads strictly, and in which the
// detector could not have seen an escape sequence.
bool isUtf8WhateverDetected(std::string_view window, bool cut,
                            WindowStart start = WindowStart::FileStart);

}  // namespace quillmark
