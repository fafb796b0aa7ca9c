#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "encoding/file_reader.h"

namespace quillmark {

// What identifies a file's state when it was read: a file whose stamp
// differs later was changed by someone else meanwhile.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file a path names (through a symbolic link); a file that
// cannot be looked at has exists false.
FileStamp stampFile(const std::string& path);
// The stamp of the name itself: a symbolic link's own.
FileStamp stampName(const std::string& path);
// The stamp of a file as it was looked at (as read, or as opened).
FileStamp stampOf(const FileStatus& file);

// Who a path names: the same file under two spellings (a link, "a/../x")
// is one file.
struct FileKey {
    std::string lexical;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};
FileKey keyOf(const std::string& path);
bool sameFile(const FileKey& a, const FileKey& b);

}  // namespace quillmark
