/*
 * Turns a system error into text for a message to the user. Each errno value listed in the switch
 * gets a fixed Chinese phrase, and any other errno value gets the generic category's own message.
 * An error code whose category is neither generic nor system keeps its own message.
 */
#include "common/system_error_text.h"

#include <cerrno>

namespace quillmark {

std::string systemErrorText(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return "文件或文件夹不存在";
        case EACCES:
        case EPERM:
            return "没有权限";
        case ENOSPC:
            return "磁盘已满";
        case EDQUOT:
            return "磁盘配额已用完";
        case EROFS:
            return "文件系统只读";
        case EEXIST:
            return "文件已存在";
        case EISDIR:
            return "这是一个文件夹";
        case ENOTDIR:
            return "路径中有一段不是文件夹";
        case ENAMETOOLONG:
            return "文件名或路径过长";
        case ELOOP:
            return "符号链接层数过多";
        case ENOTEMPTY:
            return "文件夹不是空的";
        case EBUSY:
            return "文件正被占用";
        case EIO:
            return "读写设备出错";
        case EINVAL:
            return "参数无效";
        case EXDEV:
            return "不能跨文件系统移动";
        case EFBIG:
            return "文件过大";
        default:
            // Any value not listed, including one no system defines, falls to the standard
            // library's text for it.
            return std::generic_category().message(errnoValue);
    }
}

std::string systemErrorText(const std::error_code& error) {
    const bool isErrno =
        error.category() == std::generic_category() || error.category() == std::system_category();
    return isErrno ? systemErrorText(error.value()) : error.message();
}

}  // namespace quillmark
