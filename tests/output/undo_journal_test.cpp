#include "output/undo_journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "filelist/folder_scan.h"
#include "output/output_batch.h"
#include "output/undo_recording.h"
#include "output/undo_store.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testkit::readBytes;
using testkit::TempDir;

TEST(JournalField, EveryByteSequenceRoundTripsOnOneLine) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    for (const std::string& bytes : {all, std::string("a\tb\nc%41"), std::string("%"),
                                     std::string("名\xB5\xDA.txt"), std::string()}) {
        const std::string field = escapeJournalField(bytes);
        EXPECT_EQ(field.find_first_of("\t\n\r"), std::string::npos);
        EXPECT_EQ(unescapeJournalField(field), bytes);
    }
}

TEST(JournalFile, RecordsReadBackWithTheirLaterWords) {
    TempDir dir;
    const fs::path file = dir.path() / "b.journal";
    const JournalHeader header{
        .id = "20240101-000000-000001", .time = 1700000000, .operation = "替换"};
    JournalFile journal = JournalFile::create(file, header);
    EXPECT_THROW(JournalFile::create(file, header), Error);
    const FileStamp left{true, 7, 12, 1700000001, 5};
    const FileStamp old{true, 8, 10, 1699999999, 0};
    JournalEntry rewrite{.seq = 0,
                         .kind = ChangeKind::Rewrite,
                         .path = "/d/link\tname",
                         .other = "/d/real",
                         .left = left,
                         .kept = "0",
                         .keptStamp = old};
    JournalEntry rename{
        .seq = 1, .kind = ChangeKind::Rename, .path = "/d/a\n", .other = "/d/%b", .left = left};
    JournalEntry deletion{
        .seq = 2, .kind = ChangeKind::Deletion, .path = "/d/c", .kept = "2", .keptStamp = old};
    journal.append(placeLine(0, "/kept/x") + changeLine(rewrite, 0) + changeLine(rename, -1) +
                   changeLine(deletion, 0) + placeLine(1, "/copies/x") +
                   keptLine(2, 1, "2", old, "") + keptLine(0, -1, "", old, "无法保留") +
                   skippedLine(1));
    journal.setCounts(3, 20);
    journal.setUndone(true);
    EXPECT_EQ(journal.sync(), 0);
    // A line a crash cut short is no record.
    journal.append("c\t3\tW\t/d/cut");

    const Journal read = readJournal(file);
    EXPECT_EQ(read.header, (JournalHeader{.id = header.id,
                                          .time = 1700000000,
                                          .operation = "替换",
                                          .files = 3,
                                          .keptBytes = 20,
                                          .undone = true}));
    EXPECT_EQ(readJournalHeader(file), read.header);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].path, "/d/link\tname");
    EXPECT_EQ(read.entries[0].resultPath(), "/d/real");
    EXPECT_TRUE(read.entries[0].kept.empty());
    EXPECT_EQ(read.entries[0].lost, "无法保留");
    EXPECT_EQ(read.entries[0].keptStamp, old);
    EXPECT_EQ(read.entries[1].resultPath(), "/d/%b");
    EXPECT_EQ(read.entries[1].left, left);
    EXPECT_TRUE(read.entries[1].skipped);
    EXPECT_EQ(read.entries[2].kept, fs::path("/copies/x/2"));
    EXPECT_EQ(read.places, (std::vector<fs::path>{"/kept/x", "/copies/x"}));
}

TEST(JournalFile, SomethingElseIsNoJournal) {
    TempDir dir;
    EXPECT_THROW(readJournal(dir.write("x.journal", "hello\n")), Error);
    EXPECT_THROW(readJournal(dir.file("missing")), Error);
}

// A file system other than the store's: /dev/shm where it is one.
class OtherFileSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        struct stat shm {};
        struct stat tmp {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(state_.path().c_str(), &tmp) != 0 ||
            shm.st_dev == tmp.st_dev || ::access("/dev/shm", W_OK) != 0) {
            GTEST_SKIP() << "/dev/shm is no other writable file system here";
        }
        folder_ = fs::path("/dev/shm") / ("quillmark-undo-test-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) {
            fs::remove_all(folder_, ignored);
        }
        if (planted_) {
            fs::remove(top(), ignored);
        }
    }
    static fs::path top() { return fs::path("/dev/shm") / keptFolderName(); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return (folder_ / name).string();
    }
    // Rewrites the file through a recorded batch; the batch's id.
    std::string rewrite(const std::string& path) {
        UndoRecording recording(store_, "替换");
        OutputBatch batch;
        batch.add(0, OutputBatch::stage(path, "new"), stampFile(path));
        batch.commit();
        recording.finish();
        EXPECT_FALSE(recording.notice("t").has_value());
        return recording.batchId().value_or("");
    }

    TempDir state_;
    UndoStore store_{state_.path() / "undo"};
    fs::path folder_;
    bool planted_ = false;
};

TEST_F(OtherFileSystem, OldContentIsKeptAtTheFileSystemsTopWithoutACopy) {
    const std::string file = write("a.txt", "old");
    struct stat old {};
    ::stat(file.c_str(), &old);
    const std::string id = rewrite(file);

    const Journal journal = readJournal(store_.journalOf(id));
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].kept.parent_path(), top() / id);
    struct stat kept {};
    ASSERT_EQ(::stat(journal.entries[0].kept.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, old.st_ino);
    struct stat folder {};
    ASSERT_EQ(::lstat(top().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    store_.drop(id);
    EXPECT_FALSE(fs::exists(top()));  // nothing of ours stays behind
    EXPECT_FALSE(fs::exists(store_.journalOf(id)));
}

TEST_F(OtherFileSystem, WhereTheTopRefusesItIsKeptBesideTheFileAndNoScanSeesIt) {
    if (fs::exists(top())) {
        GTEST_SKIP() << top() << " is in use";
    }
    // Not a folder of ours: never used.
    std::ofstream(top()) << "someone else's";
    planted_ = true;
    const std::string file = write("a.txt", "old");
    const std::string id = rewrite(file);

    const Journal journal = readJournal(store_.journalOf(id));
    EXPECT_EQ(journal.entries[0].kept.parent_path(), folder_ / keptFolderName() / id);
    EXPECT_EQ(readBytes(journal.entries[0].kept.string()), "old");
    EXPECT_EQ(scanFolder(folder_.string(), FolderFilter("*.*", ".*")),
              std::vector<std::string>{file});

    store_.drop(id);
    EXPECT_EQ(readBytes(top().string()), "someone else's");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

// A link planted at the top (to a folder someone else can read) is not
// followed: the old content goes beside the file, nothing into the link's
// folder.
TEST_F(OtherFileSystem, ALinkAtTheTopIsNotFollowed) {
    if (fs::exists(fs::symlink_status(top()))) {
        GTEST_SKIP() << top() << " is in use";
    }
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, top());
    planted_ = true;
    const std::string file = write("a.txt", "old");
    const std::string id = rewrite(file);

    const Journal journal = readJournal(store_.journalOf(id));
    EXPECT_EQ(journal.entries[0].kept.parent_path(), folder_ / keptFolderName() / id);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    store_.drop(id);
    EXPECT_TRUE(fs::is_symlink(top()));
    EXPECT_FALSE(fs::exists(folder_ / keptFolderName()));
}

}  // namespace
}  // namespace quillmark
