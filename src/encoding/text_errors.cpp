#include "encoding/text_errors.h"

#include <cstdio>

#include "text/utf.h"

namespace quillmark {
namespace {

std::string codePointName(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The character itself where showing it helps; invisible or broken ones by number only.
std::string characterShown(char32_t c) {
    const bool visible = c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF) &&
                         !(c >= 0xE0000 && c <= 0xE007F) && c <= 0x10FFFF;
    const std::string number = codePointName(c);
    return visible ? "“" + u32ToUtf8(std::u32string(1, c)) + "”（" + number + "）" : number;
}

std::string aboutFile(const std::string& path, const std::string& message) {
    return path.empty() ? message : "文件“" + path + "”：" + message;
}

}  // namespace

TextFileError::TextFileError(std::string path, const std::string& message)
    : Error(message), path_(std::move(path)) {}

FileReadError::FileReadError(std::string path, const std::string& reason)
    : TextFileError(path, "无法读取文件“" + path + "”：" + reason) {}

FileWriteError::FileWriteError(std::string path, const std::string& reason)
    : TextFileError(path, "无法写入文件“" + path + "”：" + reason + "（原文件未改动）") {}

FileWriteError::FileWriteError(std::string path, const std::string& message, Whole)
    : TextFileError(std::move(path), message) {}

FileWriteError FileWriteError::withLeftover(const std::string& leftover) const {
    return leftover.empty() ? *this : FileWriteError(path(), what() + ("；" + leftover), Whole{});
}

UnknownEncodingError::UnknownEncodingError(std::string path, std::string label)
    : TextFileError(path, aboutFile(path, "不认识的编码“" + label + "”")),
      label_(std::move(label)) {}

UnencodableTextError::UnencodableTextError(std::string path, std::string label, char32_t character,
                                           std::size_t position)
    : TextFileError(path,
                    aboutFile(path, "编码“" + label + "”无法表示第" + std::to_string(position + 1) +
                                        "个字符" + characterShown(character) + "，未写入")),
      label_(std::move(label)),
      character_(character),
      position_(position) {}

}  // namespace quillmark
