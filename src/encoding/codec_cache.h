#pragma once

#include <optional>
#include <string>

#include "encoding/iconv_handle.h"

namespace quillmark {

// glibc's wchar_t is UCS-4 in host order, its own internal form: converting
// to it is one step, where UTF-32LE would cost a second one.
static_assert(sizeof(wchar_t) == sizeof(char32_t));
inline constexpr const char* kCodePointsName = "WCHAR_T";

// An iconv descriptor between code points and one encoding, for one use.
// Reusable ones (codecs known to keep no state between texts) come from a
// per-thread cache, reset; others are opened afresh (glibc keeps, for one,
// the byte order a UTF-16 reader saw across resets). Only codec handles are
// kept between uses, never anything of a file.
class Descriptor {
  public:
    static Descriptor decoder(const std::string& from, bool reusable);
    static Descriptor encoder(const std::string& to, bool reusable);

    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() = default;

    explicit operator bool() const { return handle_ != nullptr; }  // iconv knows the encoding
    IconvHandle& operator*() const { return *handle_; }

  private:
    Descriptor() = default;

    std::optional<IconvHandle> fresh_;
    IconvHandle* handle_ = nullptr;
};

}  // namespace quillmark
