/*
 * Wraps one iconv descriptor as a move-only handle and turns iconv's result and errno into a
 * Status. A moved-from handle holds nullptr, which close skips, so each descriptor is closed once.
 * convert and finish advance the caller's pointers and counts in place; reset puts the descriptor
 * back in its initial state.
 */
#include "encoding/iconv_handle.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

namespace quillmark {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

iconv_t asIconv(void* descriptor) {
    return static_cast<iconv_t>(descriptor);
}

// iconv returns (size_t)-1 on failure with errno set: E2BIG means the output ran out, EINVAL that
// the input ends inside a character, and any other errno counts as Invalid.
IconvHandle::Status statusOf(std::size_t result) {
    if (result != static_cast<std::size_t>(-1)) {
        return IconvHandle::Status::Done;
    }
    switch (errno) {
        case E2BIG:
            return IconvHandle::Status::OutputFull;
        case EINVAL:
            return IconvHandle::Status::Incomplete;
        default:
            return IconvHandle::Status::Invalid;
    }
}

}  // namespace

std::optional<IconvHandle> IconvHandle::open(const std::string& to, const std::string& from) {
    const iconv_t descriptor = iconv_open(to.c_str(), from.c_str());
    if (descriptor == kNoDescriptor) {
        return std::nullopt;
    }
    return IconvHandle(descriptor);
}

IconvHandle::IconvHandle(IconvHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, nullptr)) {}

// Without the self check, moving into itself would close the descriptor it keeps.
IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, nullptr);
    }
    return *this;
}

IconvHandle::~IconvHandle() {
    close();
}

void IconvHandle::close() {
    if (descriptor_ != nullptr) {
        iconv_close(asIconv(descriptor_));
        descriptor_ = nullptr;
    }
}

IconvHandle::Status IconvHandle::convert(const char*& in, std::size_t& inLeft, char*& out,
                                         std::size_t& outLeft) {
    // glibc's prototype takes char** for the input it never writes to.
    char* input = const_cast<char*>(in);
    const std::size_t result = iconv(asIconv(descriptor_), &input, &inLeft, &out, &outLeft);
    in = input;
    return statusOf(result);
}

// A null input makes iconv write only the sequence that returns a stateful target to its initial
// state.
IconvHandle::Status IconvHandle::finish(char*& out, std::size_t& outLeft) {
    return statusOf(iconv(asIconv(descriptor_), nullptr, nullptr, &out, &outLeft));
}

void IconvHandle::reset() {
    iconv(asIconv(descriptor_), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quillmark
