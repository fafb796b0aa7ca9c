#include "rename/no_replace_rename.h"

#ifdef _WIN32
#include <windows.h>

#include "common/fs_path.h"
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace quillmark {

#ifdef _WIN32

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(), 0)) {
        return {};
    }
    return {static_cast<int>(GetLastError()), std::system_category()};
}

#else

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// For file systems without renameat2 flags: a hard link cannot replace a
// file, so link, then drop the old name.
std::error_code linkThenUnlink(const std::string& from, const std::string& to) {
    if (link(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    if (unlink(from.c_str()) != 0) {
        const std::error_code error = lastError();
        unlink(to.c_str());
        return error;
    }
    return {};
}

// For file systems without hard links either (FAT): claim the target name
// with an exclusive create, which fails if anything stands there, then move
// the file over that empty placeholder of our own.
std::error_code claimThenRename(const std::string& from, const std::string& to) {
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastError();
    }
    close(fd);
    if (rename(from.c_str(), to.c_str()) != 0) {
        const std::error_code error = lastError();
        unlink(to.c_str());
        return error;
    }
    return {};
}

}  // namespace

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (!unsupported(errno)) {
        return lastError();
    }
    std::error_code error = linkThenUnlink(from, to);
    if (error == std::errc::operation_not_permitted || error == std::errc::not_supported) {
        error = claimThenRename(from, to);
    }
    return error;
}

#endif

}  // namespace quillmark
