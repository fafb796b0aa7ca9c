#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/notice.h"
#include "replace/replace_run.h"

namespace quillmark {

// The new text in the bytes writeReplaceFile writes: the detected label,
// "GBK" when that cannot hold it; nullopt when neither can.
struct ReplaceEncoding {
    std::string bytes;
    std::optional<std::string> label;  // written in; empty optional: the system code page
};
std::optional<ReplaceEncoding> encodeForReplace(std::u32string_view text,
                                                const std::optional<std::string>& detected);

// One file written on its own, atomically: Written, NotRegular (with
// notice), Kept, or Failed (with problem).
struct WriteReplaceResult {
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::string label;             // written in, for Written
    std::string problem;           // why it Failed, or the owner or mode a Written file lost
    std::optional<Notice> notice;  // "写入文件不正确！..." for NotRegular
};
WriteReplaceResult writeReplaceFile(const std::string& fileAllPath,
                                    std::u32string_view strWriteContent,
                                    const std::optional<std::string>& strCode);

}  // namespace quillmark
