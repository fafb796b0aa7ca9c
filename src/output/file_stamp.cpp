#include "output/file_stamp.h"

#include <sys/stat.h>

#include "common/fs_path.h"

namespace quillmark {

namespace {

FileStamp statusStamp(const struct stat& info) {
    return {true, info.st_ino, static_cast<std::int64_t>(info.st_size), info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec};
}

}  // namespace

FileStamp stampFile(const std::string& path) {
    struct stat info {};
    return ::stat(pathFromUtf8(path).c_str(), &info) == 0 ? statusStamp(info) : FileStamp{};
}

FileStamp stampName(const std::string& path) {
    struct stat info {};
    return ::lstat(pathFromUtf8(path).c_str(), &info) == 0 ? statusStamp(info) : FileStamp{};
}

FileStamp stampOf(const FileStatus& file) {
    return file.exists ? statusStamp(file.status) : FileStamp{};
}

}  // namespace quillmark
