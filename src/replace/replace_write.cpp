/*
 * Encodes the replacement text for one file and writes it atomically, reporting the outcome as a
 * WriteReplaceResult. encodeForReplace tries the detected label first and GBK second. tryEncode
 * turns encoding exceptions into nullopt, so this fallback is plain control flow. writeReplaceFile
 * checks that the target is a regular file before encoding, so a missing or special path gets a
 * notice and no bytes are made. A text that no label can hold leaves the file Kept, and a write
 * error leaves the default status Failed with a problem line.
 */
#include "replace/replace_write.h"

#include <filesystem>

#include "common/fs_path.h"
#include "encoding/text_file.h"
#include "output/atomic_write.h"
#include "replace/replace_pattern.h"

namespace quillmark {
namespace {

constexpr std::string_view kSecondLabel = "GBK";

// A text the label cannot hold and a label that is not known both count as no result; any other
// exception passes to the caller.
std::optional<std::string> tryEncode(std::u32string_view text,
                                     const std::optional<std::string>& label) {
    try {
        return encodeText(text, label);
    } catch (const UnencodableTextError&) {
        return std::nullopt;
    } catch (const UnknownEncodingError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ReplaceEncoding> encodeForReplace(std::u32string_view text,
                                                const std::optional<std::string>& detected) {
    if (auto bytes = tryEncode(text, detected)) {
        return ReplaceEncoding{std::move(*bytes), detected};
    }
    // Tried only after the detected label fails, and kept as the result's label so the caller can
    // tell which encoding was used.
    const std::optional<std::string> second{std::string(kSecondLabel)};
    if (auto bytes = tryEncode(text, second)) {
        return ReplaceEncoding{std::move(*bytes), second};
    }
    return std::nullopt;
}

WriteReplaceResult writeReplaceFile(const std::string& fileAllPath,
                                    std::u32string_view strWriteContent,
                                    const std::optional<std::string>& strCode) {
    WriteReplaceResult result;
    std::error_code ignored;
    // The error code is dropped, so a path that cannot be examined counts as not regular, the same
    // as a folder or a missing file.
    if (!std::filesystem::is_regular_file(pathFromUtf8(fileAllPath), ignored)) {
        result.status = ReplaceFileStatus::NotRegular;
        result.notice = Notice{NoticeKind::Information, std::string(kReplaceTitle),
                               formatMessage("写入文件不正确！\n请查看“{}”。", {fileAllPath})};
        return result;
    }
    std::optional<ReplaceEncoding> encoded = encodeForReplace(strWriteContent, strCode);
    if (!encoded) {
        result.status = ReplaceFileStatus::Kept;
        return result;
    }
    // The status is set only after the write returns, so a TextFileError leaves the default Failed
    // with only the problem filled in.
    try {
        const WriteReport report = writeFileAtomically(fileAllPath, encoded->bytes);
        result.status = ReplaceFileStatus::Written;
        // An empty string stands for the nullopt label, the system code page.
        result.label = encoded->label.value_or("");
        // Even a Written file can carry a problem line, taken from what the write report says.
        result.problem = attributeProblem(fileAllPath, report);
    } catch (const TextFileError& error) {
        result.problem = describeFileProblem(fileAllPath, error);
    }
    return result;
}

}  // namespace quillmark
