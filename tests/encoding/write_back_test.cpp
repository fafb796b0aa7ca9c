// The label each operation writes a text back in.
#include "encoding/write_back.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "encoding/text_errors.h"

namespace quillmark {
namespace {

using Label = std::optional<std::string>;
// Stands for encodeForWriteBack throwing UnencodableTextError, so the old content stays.
constexpr const char* kKept = "(kept)";

struct Case {
    const char* name;
    WriteBackPolicy policy;
    Label detected;
    std::u32string text;
    std::vector<Label> tried;  // writeBackLabels
    std::string written;       // the label encodeForWriteBack chose, "" for none, or kKept
};

using enum WriteBackPolicy;
const Label kAscii{"ASCII"};
const Label kGbk{"GBK"};
const Label kGb18030{"GB18030"};
const Label kUtf8{"UTF-8"};
const Label kUnknown{"HZ-GB-2312"};

// Read together, the cases give each policy's order: Rewrite tries the detected label, or GBK then
// GB18030 when it is unknown; Replace the label, then GBK once; Split the label, GBK, GB18030;
// Merge the label, then GB18030; Repair only the label read in.
const Case kCases[] = {
    {"rewrite keeps a label a codec writes", Rewrite, kAscii, U"ab", {kAscii}, "ASCII"},
    {"rewrite refuses what that label cannot hold", Rewrite, kAscii, U"中", {kAscii}, kKept},
    {"rewrite keeps the system code page", Rewrite, std::nullopt, U"中", {std::nullopt}, ""},
    {"rewrite of an unknown label: GBK", Rewrite, kUnknown, U"中文", {kGbk, kGb18030}, "GBK"},
    {"rewrite of an unknown label: GB18030",
     Rewrite,
     kUnknown,
     U"中😀",
     {kGbk, kGb18030},
     "GB18030"},
    {"replace keeps the label", Replace, kAscii, U"ab", {kAscii, kGbk}, "ASCII"},
    {"replace falls back to GBK", Replace, kAscii, U"中", {kAscii, kGbk}, "GBK"},
    {"replace keeps the old content", Replace, kAscii, U"😀", {kAscii, kGbk}, kKept},
    {"replace of an unknown label", Replace, kUnknown, U"中", {kGbk}, "GBK"},
    {"replace tries GBK once", Replace, kGbk, U"€", {kGbk}, kKept},
    {"split keeps the label", Split, kUtf8, U"😀", {kUtf8, kGbk, kGb18030}, "UTF-8"},
    {"split falls back to GBK", Split, kAscii, U"中", {kAscii, kGbk, kGb18030}, "GBK"},
    {"split falls back to GB18030", Split, kAscii, U"€", {kAscii, kGbk, kGb18030}, "GB18030"},
    {"merge starts in the first label", Merge, kAscii, U"ab", {kAscii, kGb18030}, "ASCII"},
    {"merge switches to GB18030", Merge, kAscii, U"中", {kAscii, kGb18030}, "GB18030"},
    {"merge starts unknown labels in GBK", Merge, kUnknown, U"中", {kGbk, kGb18030}, "GBK"},
    {"merge in GB18030 has nowhere else", Merge, kGb18030, U"中", {kGb18030}, "GB18030"},
    {"repair writes the label it read in", Repair, kGbk, U"中", {kGbk}, "GBK"},
    {"repair never changes the label", Repair, kGbk, U"€", {kGbk}, kKept},
};

class WriteBack : public ::testing::TestWithParam<Case> {};

TEST_P(WriteBack, EachPolicyTriesItsLabelsInTurn) {
    const Case& c = GetParam();
    EXPECT_EQ(writeBackLabels(c.policy, c.detected), c.tried);
    std::string written;
    try {
        // No label comes back as an empty string, the system code page case.
        written = encodeForWriteBack(c.policy, c.detected, c.text, "f.txt").label.value_or("");
    } catch (const UnencodableTextError& error) {
        written = kKept;
        EXPECT_EQ(error.path(), "f.txt");
        // The error must name the file and the last label tried, the one that failed at the end.
        EXPECT_EQ(Label(error.label()), c.tried.back());
    }
    EXPECT_EQ(written, c.written);
    // Where encoding succeeds, writeBackLabel must choose the same label as encodeForWriteBack.
    if (c.written != kKept) {
        EXPECT_EQ(writeBackLabel(c.policy, c.detected, c.text).value_or(""), c.written);
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, WriteBack, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // Test names may hold only letters, digits and underscores, so spaces, colons and other
        // characters in a case name become '_'.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(TargetBytes, LabelsAreComparedAsEncodings) {
    struct Row {
        Label label;
        const char* target;
        TargetBytes expected;
    };
    // The rows give Yes for GBK into GB18030 but IfDecodesInTarget for the reverse; ASCII carries
    // into GBK, BIG5 and UTF-8 but not into UTF-8-SIG or UTF-16; UTF-16 into UTF-16 depends on a
    // starting mark, and aliases such as cp936 or Big5 match by encoding rather than by spelling.
    const Row rows[] = {
        {"GBK", "GBK", TargetBytes::Yes},
        {"cp936", "GBK", TargetBytes::Yes},
        {std::nullopt, "GBK", TargetBytes::Yes},  // no label: the system code page
        {"GB2312", "GBK", TargetBytes::Yes},
        {"GB2312", "GB18030", TargetBytes::Yes},
        {"GBK", "GB18030", TargetBytes::Yes},
        {"GB18030", "GBK", TargetBytes::IfDecodesInTarget},
        {"GB18030", "GB18030", TargetBytes::Yes},
        {"GBK", "BIG5", TargetBytes::No},
        {"Big5", "BIG5", TargetBytes::Yes},
        {"ASCII", "GBK", TargetBytes::Yes},
        {"ASCII", "BIG5", TargetBytes::Yes},
        {"ASCII", "UTF-8", TargetBytes::Yes},
        {"ASCII", "UTF-8-SIG", TargetBytes::No},
        {"ASCII", "UTF-16", TargetBytes::No},
        {"UTF-8", "UTF-8", TargetBytes::Yes},
        {"UTF-8", "UTF-8-SIG", TargetBytes::No},
        {"UTF-8-SIG", "UTF-8", TargetBytes::No},
        {"UTF-8-SIG", "UTF-8-SIG", TargetBytes::Yes},
        {"UTF-16", "UTF-16", TargetBytes::IfStartsWithMark},
        {"UTF-16LE", "UTF-16", TargetBytes::No},
        {"UTF-16", "UTF-8", TargetBytes::No},
        {"WINDOWS-1252", "UTF-8", TargetBytes::No},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(targetBytes(row.label, row.target), row.expected)
            << row.label.value_or("(none)") << " in " << row.target;
    }
}

}  // namespace
}  // namespace quillmark
