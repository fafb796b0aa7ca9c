#pragma once

#include <string>
#include <system_error>

namespace quillmark {

// What the system answered, for a message to the user: the common answers in
// Chinese, any other in the system's own words.
std::string systemErrorText(int errnoValue);

// The same for an error code; a code of another category (not an errno
// value) keeps its own message.
std::string systemErrorText(const std::error_code& error);

}  // namespace quillmark
