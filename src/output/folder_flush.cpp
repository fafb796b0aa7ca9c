/*
 * Opens a folder to flush either its entries (fsync) or its whole file system (syncfs), returning
 * errno or 0.
 */
#include "output/folder_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "output/staged_file.h"

namespace quillmark {
namespace {

// Runs fn on the folder opened for reading; returns errno, or 0.
template <typename Fn>
int withFolder(const std::filesystem::path& folder, Fn fn) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // errno is read before close, which could overwrite it.
    const int error = fn(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& path) {
    // A bare name's parent_path is empty, so "." stands for the current folder.
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

int flushFolder(const std::filesystem::path& folder) {
    // When failureInjectedAt reports this point, EIO is returned without opening the folder.
    if (failureInjectedAt(WriteFailurePoint::FlushFolder)) {
        return EIO;
    }
    return withFolder(folder, ::fsync);
}

int flushFileSystemOf(const std::filesystem::path& folder) {
    return withFolder(folder, ::syncfs);
}

}  // namespace quillmark
