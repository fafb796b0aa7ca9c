/*
 * Builds stamps that show whether a file changed since it was read, and keys that show whether two
 * paths name one file; every stamp comes from one stat result, and a path that cannot be looked at
 * gives exists false.
 */
#include "output/file_stamp.h"

#include <sys/stat.h>

#include <filesystem>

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
    // lstat follows no link, so this is the link's own stamp.
    return ::lstat(pathFromUtf8(path).c_str(), &info) == 0 ? statusStamp(info) : FileStamp{};
}

FileStamp stampOf(const FileStatus& file) {
    return file.exists ? statusStamp(file.status) : FileStamp{};
}

FileKey keyOf(const std::string& path) {
    const std::filesystem::path p = pathFromUtf8(path);
    FileKey key{.lexical = p.lexically_normal().string()};
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) {
        key.exists = true;
        key.device = info.st_dev;
        key.inode = info.st_ino;
    }
    return key;
}

// The same normalized spelling matches even for missing files; otherwise both must exist with one
// device and inode.
bool sameFile(const FileKey& a, const FileKey& b) {
    return a.lexical == b.lexical ||
           (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

}  // namespace quillmark
