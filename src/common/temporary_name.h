#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// The name of a temporary file of ours beside its target: hidden, with the
// process that made it, ".quillmark-<pid>-<count>-<ticks>.tmp".
std::string temporaryFileName(long processId, unsigned long count, unsigned long ticks);

// The process that made a temporary of ours, read from its name; nothing
// for any name not exactly of that form.
std::optional<long> temporaryNameProcess(std::string_view name);

inline bool isTemporaryName(std::string_view name) {
    return temporaryNameProcess(name).has_value();
}

}  // namespace quillmark
