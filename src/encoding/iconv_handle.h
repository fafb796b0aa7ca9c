#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillmark {

// One glibc iconv conversion descriptor, strict: no //IGNORE, no
// //TRANSLIT, so every invalid or unmappable sequence is reported where it is.
class IconvHandle {
  public:
    enum class Status {
        Done,        // all input converted
        Invalid,     // the input holds a sequence not valid in the source or not mappable to the
                     // target
        Incomplete,  // the input ends inside a character
        OutputFull,  // give more output room and call again
    };

    // Empty optional when iconv knows no such conversion.
    static std::optional<IconvHandle> open(const std::string& to, const std::string& from);

    IconvHandle(IconvHandle&& other) noexcept;
    IconvHandle& operator=(IconvHandle&& other) noexcept;
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle();

    // Converts from in, advancing both sides past what was converted. On
    // Invalid and Incomplete, in points at the offending sequence.
    Status convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft);
    // Writes what a stateful target needs to return to its initial state.
    Status finish(char*& out, std::size_t& outLeft);
    // Back to the initial state (also forgets any byte-order mark seen).
    void reset();

  private:
    explicit IconvHandle(void* descriptor) : descriptor_(descriptor) {}
    void close();

    void* descriptor_;
};

}  // namespace quillmark
