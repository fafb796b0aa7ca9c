#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "common/errors.h"

namespace quillmark {

// A file the text rules could not read or write. what() is the message for
// the user; path() is empty when no file was involved (encoding in memory);
// reason() is what went wrong without naming the file, for a list that
// names it.
class TextFileError : public Error {
  public:
    TextFileError(std::string path, const std::string& message);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  protected:
    TextFileError(std::string path, std::string reason, const std::string& message);

  private:
    std::string path_;
    std::string reason_;
};

// Missing, a folder, not a regular file, not permitted, or a read that failed.
class FileReadError : public TextFileError {
  public:
    FileReadError(std::string path, const std::string& reason);
};

// The new content could not be written; the target keeps its old content.
class FileWriteError : public TextFileError {
  public:
    FileWriteError(std::string path, const std::string& reason);
    // The same error, also telling what was left behind (a temporary file
    // that could not be removed).
    FileWriteError withLeftover(const std::string& leftover) const;

  private:
    FileWriteError(std::string path, std::string reason, const std::string& message);
};

// A label no codec knows.
class UnknownEncodingError : public TextFileError {
  public:
    UnknownEncodingError(std::string path, std::string label);
    const std::string& label() const { return label_; }

  private:
    std::string label_;
};

// A character the write label cannot hold; nothing was written.
class UnencodableTextError : public TextFileError {
  public:
    UnencodableTextError(std::string path, std::string label, char32_t character,
                         std::size_t position);
    const std::string& label() const { return label_; }
    char32_t character() const { return character_; }
    std::size_t position() const { return position_; }  // in code points of the text

  private:
    std::string label_;
    char32_t character_;
    std::size_t position_;
};

// One line of a list of files: "{path}：{reason}". For a TextFileError, the
// file it names and its reason; a lack of memory says the file is too big.
std::string fileProblem(const std::string& path, const std::exception& error);

}  // namespace quillmark
