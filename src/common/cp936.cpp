/*
 * Decodes CP936 bytes into UTF-8 with iconv, one run between 0x80 bytes at a time, and puts the
 * replacement in place of each 0x80. Inside a run, an invalid or cut-off sequence gives one
 * replacement for its first byte, the descriptor is reset and decoding goes on with the next byte.
 */
#include "common/cp936.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace quillmark {
namespace {

// One conversion descriptor, closed with its owner.
class IconvHandle {
  public:
    // iconv_open reports failure with (iconv_t)-1, which becomes a std::runtime_error naming the
    // source encoding.
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from);
        }
    }
    ~IconvHandle() { iconv_close(handle_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // Converts as much as it can; returns false at an invalid or cut-off sequence.
    bool convert(const char*& in, std::size_t& inLeft, std::string& out) {
        // Output is collected through a 256-byte buffer. E2BIG only means the buffer filled, so
        // the loop goes on; any other error stops with in left at the offending byte.
        char buffer[256];
        while (inLeft > 0) {
            char* next = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(handle_, const_cast<char**>(&in), &inLeft, &next, &room);
            out.append(buffer, static_cast<std::size_t>(next - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

    // Null arguments reset the descriptor's shift state before the next try.
    void reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

  private:
    iconv_t handle_;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string cp936ToUtf8(std::string_view bytes) {
    IconvHandle converter("UTF-8", "CP936");
    std::string out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // 0x80 is cut out before iconv sees it: the code page leaves it undefined.
        const std::size_t stop = std::min(bytes.find('\x80', start), bytes.size());
        const char* in = bytes.data() + start;
        std::size_t inLeft = stop - start;
        // Each failure skips exactly one byte, so a lead byte cut off at the end of a run gives
        // one replacement.
        while (!converter.convert(in, inLeft, out)) {
            out += kReplacement;
            converter.reset();
            ++in;
            --inLeft;
        }
        if (stop < bytes.size()) {
            out += kReplacement;
        }
        // At the last run stop equals the size, and start passes the end, which ends the loop.
        start = stop + 1;
    }
    return out;
}

}  // namespace quillmark
