/*
 * Builds the user's messages, in Chinese, for files that could not be read or written. Each error
 * carries two texts: a reason that leaves out the path and a full message that names the file.
 * fileProblem picks the reason for lines in a list of files and falls back to generic text for
 * other exceptions.
 */
#include "encoding/text_errors.h"

#include <cstdio>
#include <new>

#include "text/utf.h"

namespace quillmark {
namespace {

std::string codePointName(char32_t c) {
    char buffer[16];
    // At least four hex digits, e.g. U+20AC or U+1F600; 16 bytes hold "U+", up to eight digits and
    // the terminator.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The character itself where showing it helps; invisible or broken ones by number only.
std::string characterShown(char32_t c) {
    // Leaves out C0 controls, DEL, surrogates, tag characters and values above U+10FFFF: 0x41
    // shows as “A”（U+0041）, 0x0A only as U+000A.
    const bool visible = c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF) &&
                         !(c >= 0xE0000 && c <= 0xE007F) && c <= 0x10FFFF;
    const std::string number = codePointName(c);
    return visible ? "“" + u32ToUtf8(std::u32string(1, c)) + "”（" + number + "）" : number;
}

std::string aboutFile(const std::string& path, const std::string& message) {
    // An empty path (encoding in memory) leaves the message without a file name.
    return path.empty() ? message : "文件“" + path + "”：" + message;
}

std::string unencodableReason(const std::string& label, char32_t character, std::size_t position) {
    // position counts from zero; the user sees it from one, so position 0 reads as the first
    // character.
    return "编码“" + label + "”无法表示第" + std::to_string(position + 1) + "个字符" +
           characterShown(character) + "，未写入";
}

}  // namespace

// With no separate reason, the message serves as both.
TextFileError::TextFileError(std::string path, const std::string& message)
    : TextFileError(std::move(path), message, message) {}

TextFileError::TextFileError(std::string path, std::string reason, const std::string& message)
    : Error(message), path_(std::move(path)), reason_(std::move(reason)) {}

// The reason leaves the path out; the message names it.
FileReadError::FileReadError(std::string path, const std::string& reason)
    : TextFileError(path, "无法读取：" + reason, "无法读取文件“" + path + "”：" + reason) {}

FileWriteError::FileWriteError(std::string path, const std::string& reason)
    : TextFileError(path, "无法写入：" + reason + "（原文件未改动）",
                    "无法写入文件“" + path + "”：" + reason + "（原文件未改动）") {}

FileWriteError::FileWriteError(std::string path, std::string reason, const std::string& message)
    : TextFileError(std::move(path), std::move(reason), message) {}

FileWriteError FileWriteError::withLeftover(const std::string& leftover) const {
    // An empty leftover gives back an unchanged copy; otherwise it is added after "；" to both the
    // reason and the message, and the path is kept.
    if (leftover.empty()) {
        return *this;
    }
    return FileWriteError(path(), reason() + "；" + leftover, what() + ("；" + leftover));
}

UnknownEncodingError::UnknownEncodingError(std::string path, std::string label)
    : TextFileError(path, "不认识的编码“" + label + "”",
                    aboutFile(path, "不认识的编码“" + label + "”")),
      label_(std::move(label)) {}

UnencodableTextError::UnencodableTextError(std::string path, std::string label, char32_t character,
                                           std::size_t position)
    : TextFileError(path, unencodableReason(label, character, position),
                    aboutFile(path, unencodableReason(label, character, position))),
      label_(std::move(label)),
      character_(character),
      position_(position) {}

std::string fileProblem(const std::string& path, const std::exception& error) {
    if (const auto* fileError = dynamic_cast<const TextFileError*>(&error)) {
        // An error raised without a path, as in in-memory encoding, is listed under the path the
        // caller gives.
        return (fileError->path().empty() ? path : fileError->path()) + "：" + fileError->reason();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        // Running out of memory is reported as the file being too big.
        return path + "：文件过大，内存不足";
    }
    return path + "：" + error.what();
}

}  // namespace quillmark
