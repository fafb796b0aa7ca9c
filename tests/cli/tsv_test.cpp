#include <gtest/gtest.h>

#include "cli/tsv.h"

namespace quillmark::cli {
namespace {

TEST(TsvField, EscapesWhatWouldBreakALineOrDriveTheTerminal) {
    struct Case {
        std::string text;
        std::string field;
        std::string message;
    };
    const Case cases[] = {
        {"第1章.txt", "第1章.txt", "第1章.txt"},
        {"a\tb", "a\\tb", "a\\tb"},
        {"a\nb", "a\\nb", "a\nb"},
        {"a\r\nb", "a\\r\\nb", "a\\r\nb"},
        {"C:\\x\\t", "C:\\\\x\\\\t", "C:\\x\\t"},
        {"\x1b[31mred", "\\x1b[31mred", "\\x1b[31mred"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f", "\\x01\\x1f\\x7f"},
        {" ~", " ~", " ~"},
        // C1 controls in UTF-8 (U+009B is a one-character CSI), by code point.
        {"a\xc2\x9b"
         "1m\xc2\x80",
         "a\\x9b1m\\x80", "a\\x9b1m\\x80"},
        // Other characters of two bytes, and bytes that are not UTF-8 (a GBK
        // name), pass unchanged.
        {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        {"\xb5\xda"
         "1\xc2",
         "\xb5\xda"
         "1\xc2",
         "\xb5\xda"
         "1\xc2"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tsvField(c.text), c.field) << c.text;
        EXPECT_EQ(messageText(c.text), c.message) << c.text;
    }
}

}  // namespace
}  // namespace quillmark::cli
