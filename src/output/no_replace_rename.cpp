#include "output/no_replace_rename.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>

#include "common/fs_path.h"

namespace quillmark {

std::optional<std::string> notAFileToRename(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path native = pathFromUtf8(path);
    const fs::file_type type = fs::status(native, error).type();
    if (type == fs::file_type::regular) {
        return std::nullopt;
    }
    if (type == fs::file_type::directory) {
        return "是文件夹，不是文件";
    }
    if (type == fs::file_type::not_found) {
        if (fs::symlink_status(native, error).type() == fs::file_type::not_found) {
            return std::nullopt;
        }
        return "是指向不存在之处的链接，不是文件";
    }
    if (type == fs::file_type::none) {  // the system could not tell
        return std::nullopt;
    }
    return "不是普通文件";
}

#ifdef _WIN32

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(), 0)) {
        return {};
    }
    return {static_cast<int>(GetLastError()), std::system_category()};
}

#else

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the folder lists this exact name (a case-insensitive lookup would
// also find it under another case).
bool folderListsExactly(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    const std::string folderName = cut == std::string::npos ? "" : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    DIR* folder = opendir(folderName.empty() ? "/" : folderName.c_str());
    if (!folder) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

// The target exists, which is no refusal when it is the file itself: a name
// onto itself, or on a file system that ignores case "a.txt" -> "A.TXT".
// Renaming a file onto itself replaces nothing, so the plain rename is safe
// and its answer is the answer. For another spelling the folder listing then
// shows whether the new name really took (for two hard links of one file the
// system does nothing and both names stay).
std::error_code renameOntoItself(const std::string& from, const std::string& to) {
    if (from == to) {
        return rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
    }
    if (!sameFile(from, to)) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    return folderListsExactly(to) && !folderListsExactly(from)
               ? std::error_code()
               : std::make_error_code(std::errc::file_exists);
}

}  // namespace

namespace detail {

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

}  // namespace detail

std::error_code renameNoReplace(const std::string& from, const std::string& to) {
    if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EEXIST) {
        return renameOntoItself(from, to);
    }
    if (!unsupported(errno)) {
        return lastError();
    }
    std::error_code error = detail::linkThenUnlink(from, to);
    if (error == std::errc::operation_not_permitted || error == std::errc::not_supported) {
        error = detail::claimThenRename(from, to);
    }
    if (error == std::errc::file_exists) {
        error = renameOntoItself(from, to);
    }
    return error;
}

#endif

}  // namespace quillmark
