#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding_label.h"

namespace quillmark {
namespace {

// allAscii takes 32 bytes a step: a byte of 0x80 or more is found wherever it
// is in the step or in the bytes after the last whole step.
TEST(AllAscii, FindsAHighByteAnywhere) {
    for (std::size_t length = 0; length <= 100; ++length) {
        const std::string ascii(length, '\x7F');
        EXPECT_TRUE(allAscii(ascii)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xFF', '\xE4'}) {
                std::string bytes = ascii;
                bytes[at] = high;
                EXPECT_FALSE(allAscii(bytes)) << length << " bytes, high at " << at;
            }
        }
    }
    EXPECT_TRUE(allAscii(std::string_view("\0\r\n", 3)));
}

}  // namespace
}  // namespace quillmark
