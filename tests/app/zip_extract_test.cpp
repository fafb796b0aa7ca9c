/*
 * Checks the zip extraction code: path sanitizing, member-name decoding and extractZip itself.
 * Each extractZip case builds a real archive with libzip through makeArchive and extracts it into
 * a folder under a TempDir. It then checks both the returned written and failures lists and what
 * is actually on disk.
 */
#include "app/zip_extract.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace quillmark {
namespace {

// One archive entry. A name ending in '/' becomes a folder entry and its content is ignored.
// encoding is the libzip name-encoding flag given when the entry is added.
struct Member {
    std::string name;  // bytes as stored
    std::string content;
    zip_flags_t encoding = ZIP_FL_ENC_GUESS;
};

// Writes an archive holding the members in order, exactly as named.
void makeArchive(const std::filesystem::path& path, const std::vector<Member>& members) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const Member& m : members) {
        // With freep 0 libzip neither copies nor frees the buffer, and the data must stay valid
        // until zip_close reads it. members outlives that call, so the bytes stay valid.
        zip_source_t* source = zip_source_buffer(archive, m.content.data(), m.content.size(), 0);
        ASSERT_NE(source, nullptr);
        if (!m.name.empty() && (m.name.back() == '/')) {
            ASSERT_GE(zip_dir_add(archive, m.name.c_str(), m.encoding), 0) << m.name;
            // A folder entry takes no data, so its unused source is freed here. A file entry's
            // source passes to the archive through zip_file_add.
            zip_source_free(source);
            continue;
        }
        ASSERT_GE(zip_file_add(archive, m.name.c_str(), source, m.encoding), 0) << m.name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the regular files below root as sorted, slash-separated relative paths, so comparisons
// do not depend on directory iteration order. Folders are left out.
std::vector<std::string> filesUnder(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SanitizeMemberPath, KeepsEveryMemberInsideTheFolder) {
    // Backslashes count as separators and a leading drive such as "C:" or "c:" is dropped. "." and
    // ".." segments are removed rather than applied, so "a/../../b" gives "a/b". Runs of
    // separators collapse, and a colon elsewhere in the name is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"01.png", "01.png"},
        {"sub/02.png", "sub/02.png"},
        {"sub\\win.png", "sub/win.png"},
        {"../x", "x"},
        {"/abs", "abs"},
        {"C:\\evil", "evil"},
        {"c:evil", "evil"},
        {"a/../../b", "a/b"},
        {"./a/./b", "a/b"},
        {"a//b\\\\c", "a/b/c"},
        {"..\\..\\up", "up"},
        {"", ""},
        {"/", ""},
        {"..", ""},
        {"C:", ""},
        {"name:with.colon", "name:with.colon"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(sanitizeMemberPath(name), expected) << name;
    }
}

TEST(MemberNameToUtf8, ReadsUnflaggedNamesAsCp936) {
    EXPECT_EQ(memberNameToUtf8("\xD6\xD0\xCE\xC4.png", false), "中文.png");
    // A CP936 trail byte 0x5C is part of the character, not a separator.
    EXPECT_EQ(memberNameToUtf8("\x81\x5C.png", false), "乗.png");
    EXPECT_EQ(memberNameToUtf8("中文.png", true), "中文.png");
    EXPECT_EQ(memberNameToUtf8("plain.png", false), "plain.png");
}

// Bytes CP936 cannot read are dropped and the rest of the name is kept. The last case shows that a
// name made only of such bytes becomes empty.
TEST(MemberNameToUtf8, DropsBytesCp936CannotRead) {
    EXPECT_EQ(memberNameToUtf8("a\x80"
                               "b.png",
                               false),
              "ab.png");
    EXPECT_EQ(memberNameToUtf8("\xD6\xD0\xFF"
                               "x.png",
                               false),
              "中x.png");
    EXPECT_EQ(memberNameToUtf8("\xD6", false), "");
}

TEST(ExtractZip, WritesMembersInArchiveOrderAtTheirPaths) {
    testkit::TempDir dir;
    const auto archive = dir.path() / "ButtonImage.zip";
    // The "sub/" folder entry adds nothing to written: only files are listed, in archive order.
    makeArchive(archive, {{"01.png", "one"}, {"sub/", ""}, {"sub/02.png", "two"}});
    const auto result = extractZip(archive.string(), (dir.path() / "Images").string());
    EXPECT_EQ(result.written, (std::vector<std::string>{"01.png", "sub/02.png"}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(readFile(dir.path() / "Images" / "01.png"), "one");
    EXPECT_EQ(readFile(dir.path() / "Images" / "sub" / "02.png"), "two");
}

TEST(ExtractZip, HostileNamesStayInsideTheFolder) {
    testkit::TempDir dir;
    const auto archive = dir.path() / "hostile.zip";
    makeArchive(archive, {{"../x", "1"},
                          {"/abs", "2"},
                          {"C:\\evil", "3"},
                          {"a/../../b", "4"},
                          {"", "5"},
                          {"./..", "6"}});
    // The target folder is two levels deep and does not exist yet. Listing the whole TempDir
    // afterwards proves that nothing landed beside it or above it.
    const auto images = dir.path() / "deep" / "Images";
    const auto result = extractZip(archive.string(), images.string());
    // The empty name and "./.." sanitize to nothing, so they are not written. written keeps
    // archive order, while filesUnder sorts its list.
    EXPECT_EQ(result.written, (std::vector<std::string>{"x", "abs", "evil", "a/b"}));
    EXPECT_EQ(filesUnder(images), (std::vector<std::string>{"a/b", "abs", "evil", "x"}));
    EXPECT_EQ(filesUnder(dir.path()),
              (std::vector<std::string>{"deep/Images/a/b", "deep/Images/abs", "deep/Images/evil",
                                        "deep/Images/x", "hostile.zip"}));
    EXPECT_EQ(readFile(images / "a" / "b"), "4");
}

TEST(ExtractZip, DecodesNamesByTheirFlag) {
    testkit::TempDir dir;
    const auto archive = dir.path() / "names.zip";
    // The first name carries no UTF-8 flag, so it is read as CP936. The second name is flagged
    // UTF-8 and is kept as it is.
    makeArchive(archive, {{"\xD6\xD0\xCE\xC4.png", "gbk", ZIP_FL_ENC_CP437},
                          {"\xE5\x9B\xBE.png", "utf8", ZIP_FL_ENC_UTF_8}});
    const auto result = extractZip(archive.string(), (dir.path() / "out").string());
    EXPECT_EQ(result.written, (std::vector<std::string>{"中文.png", "图.png"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "中文.png"), "gbk");
    EXPECT_EQ(readFile(dir.path() / "out" / "图.png"), "utf8");
}

TEST(ExtractZip, AMemberThatCannotBeWrittenIsReportedAndTheRestGoOn) {
    testkit::TempDir dir;
    const auto archive = dir.path() / "clash.zip";
    // "a" is written as a file, so "a/b" has no folder to go into.
    makeArchive(archive, {{"a", "file"}, {"a/b", "lost"}, {"c", "kept"}});
    const auto result = extractZip(archive.string(), (dir.path() / "out").string());
    // Writing "a/b" fails because "a" already exists as a file. "c" is still written, and the
    // failure becomes a single message that names the member.
    EXPECT_EQ(result.written, (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0], "“a/b”：路径中有一段不是文件夹");
    EXPECT_EQ(readFile(dir.path() / "out" / "c"), "kept");
}

TEST(ExtractZip, AnUnreadableArchiveThrowsAndCreatesNothing) {
    testkit::TempDir dir;
    std::ofstream(dir.path() / "broken.zip") << "not a zip";
    // A file that is not a zip and a missing path both throw ZipError. The output folder must not
    // exist afterwards either.
    EXPECT_THROW(extractZip((dir.path() / "broken.zip").string(), (dir.path() / "out").string()),
                 ZipError);
    EXPECT_THROW(extractZip((dir.path() / "missing.zip").string(), (dir.path() / "out").string()),
                 ZipError);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace quillmark
