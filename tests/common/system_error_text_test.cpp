/*
 * Checks that systemErrorText gives fixed Chinese wording for common errno values. The same
 * wording must come from a bare int, from a generic-category error_code and from a system-category
 * error_code. Rarer values keep the system's own text, and codes from other categories keep their
 * own message even when their number matches an errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <system_error>

#include "common/system_error_text.h"

namespace quillmark {
namespace {

TEST(SystemErrorText, CommonAnswersInChinese) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有权限"},
        {EPERM, "没有权限"},
        {ENOSPC, "磁盘已满"},
        {EDQUOT, "磁盘配额已用完"},
        {EROFS, "文件系统只读"},
        {EEXIST, "文件已存在"},
        {EISDIR, "这是一个文件夹"},
        {ENOTDIR, "路径中有一段不是文件夹"},
        {ENAMETOOLONG, "文件名或路径过长"},
        {ELOOP, "符号链接层数过多"},
        {ENOTEMPTY, "文件夹不是空的"},
        {EBUSY, "文件正被占用"},
        {EIO, "读写设备出错"},
        {EINVAL, "参数无效"},
        {EXDEV, "不能跨文件系统移动"},
        {EFBIG, "文件过大"},
    };
    for (const Case& c : cases) {
        // The errno value is traced so that a failing row can be told apart from the rest.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(systemErrorText(c.value), c.text);
        EXPECT_EQ(systemErrorText(std::error_code(c.value, std::generic_category())), c.text);
        EXPECT_EQ(systemErrorText(std::error_code(c.value, std::system_category())), c.text);
    }
}

TEST(SystemErrorText, RareAnswersKeepTheSystemsWords) {
    // No Chinese wording is defined for EPIPE, so both overloads pass on the system's English
    // text.
    EXPECT_EQ(systemErrorText(EPIPE), "Broken pipe");
    EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::broken_pipe)), "Broken pipe");
}

// future_already_retrieved is 1, the number of EPERM.
TEST(SystemErrorText, OtherCategoriesKeepTheirOwnMessage) {
    const std::error_code code = std::make_error_code(std::future_errc::future_already_retrieved);
    EXPECT_EQ(systemErrorText(code), code.message());
    // The int overload reads 1 as EPERM, so its text must differ from the future category's
    // message.
    EXPECT_NE(systemErrorText(code), systemErrorText(code.value()));
}

}  // namespace
}  // namespace quillmark
