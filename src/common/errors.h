#pragma once

#include <stdexcept>
#include <string>

namespace quillmark {

// Base of every error the core reports; caught where a handler or the command
// line turns it into a message for the user.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillmark
