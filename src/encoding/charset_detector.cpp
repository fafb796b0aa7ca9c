#include "encoding/charset_detector.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <new>

namespace quillmark {
namespace {

// uchardet works on what it is fed so far; chunks keep each call short.
constexpr std::size_t kFeedChunk = 64 * 1024;

}  // namespace

CharsetDetector::CharsetDetector() : handle_(uchardet_new()) {
    if (handle_ == nullptr) {
        throw std::bad_alloc();
    }
}

CharsetDetector::~CharsetDetector() {
    uchardet_delete(handle_);
}

std::optional<std::string> CharsetDetector::detect(std::string_view bytes) {
    uchardet_reset(handle_);
    bytes = bytes.substr(0, kDetectLimit);
    for (std::size_t at = 0; at < bytes.size(); at += kFeedChunk) {
        const std::size_t n = std::min(kFeedChunk, bytes.size() - at);
        if (uchardet_handle_data(handle_, bytes.data() + at, n) != 0) {
            break;  // out of memory inside the detector: judge on what it has seen
        }
    }
    uchardet_data_end(handle_);
    // Copied now: the string belongs to the handle and dies with its next reset.
    std::string label = uchardet_get_charset(handle_);
    if (label.empty()) {
        return std::nullopt;
    }
    return label;
}

}  // namespace quillmark
