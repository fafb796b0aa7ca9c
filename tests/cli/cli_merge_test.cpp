/*
 * Runs the merge command end to end on files in a temporary folder, then checks the output file,
 * the messages on err and which files remain. One test covers template placeholders and
 * --delete-sources when the merge succeeds. The other runs merges that are refused or fail, and
 * requires exit code 1 with both sources left in place.
 */
#include <gtest/gtest.h>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::runCli;
using testkit::TempDir;

// With --template, each front line fills [!#] with the source's index counted from 0 and
// [!FILENAME] with its name without extension, giving "0:a" and "1:b". With no --line-ends, every
// end becomes CRLF.
TEST(CliMerge, MergesWithTemplatesAndDeletesTheSourcesAfterwards) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "第一\n");
    const std::string b = dir.write("b.txt", "第二\n");
    const auto result = runCli({"merge", "--out", dir.file("out.txt"), "--template", "--front",
                                "[!#]:[!FILENAME]\n", "--delete-sources", a, b});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readBytes(dir.file("out.txt")), "0:a\r\n第一\r\n1:b\r\n第二\r\n");
    EXPECT_EQ(result.err, "成功合并2个文件到“" + dir.file("out.txt") + "”文件中！\n");
    // Only the output remains, so both sources were deleted after the merge.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.txt"}));
}

// Every case passes --delete-sources, so the final reads show that the sources outlive a refusal
// or a failed write.
TEST(CliMerge, RefusedOrFailedExitsWithOneAndKeepsTheSources) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;  // after "merge"; a.txt and b.txt follow
        bool secondFile;
        std::string message;
    };
    const Case cases[] = {
        {"one file", {"--out", "out.txt"}, false, "请加入至少2个文本文件！\n"},
        {"no output path", {"--out", "x"}, true, "写入文件出错！\nx\n"},
        {"output is a source", {"--out", "SELF"}, true, "输出文件不能是要合并的文件"},
        {"output under a file", {"--out", "UNDER"}, true, "写入文件出错！"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string a = dir.write("a.txt", "一\n");
        const std::string b = dir.write("b.txt", "二\n");
        std::vector<std::string> args{"merge"};
        for (const std::string& arg : c.extra) {
            // SELF becomes b.txt itself. UNDER becomes a path below a.txt, which is a regular file
            // and cannot hold one.
            args.push_back(arg == "SELF" ? b : arg == "UNDER" ? dir.file("a.txt/out.txt") : arg);
        }
        args.push_back("--delete-sources");
        args.push_back(a);
        if (c.secondFile) {
            args.push_back(b);
        }
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(readBytes(a), "一\n") << c.name;
        EXPECT_EQ(readBytes(b), "二\n") << c.name;
    }
}

}  // namespace
}  // namespace quillmark
