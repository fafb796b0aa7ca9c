#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

enum class NoticeKind { Information, Warning, Error };

// A message box as the core asks for it: the window shows it, the command
// line prints its text on stderr.
struct Notice {
    NoticeKind kind = NoticeKind::Information;
    std::string title;
    std::string text;

    friend bool operator==(const Notice&, const Notice&) = default;
};

// Fills each "{}" of pattern, left to right, with the next argument. Text that
// comes from an argument is never scanned again, so a file name holding "{}"
// stays as it is. Surplus placeholders stay literal.
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

// A message box that only informs.
Notice information(std::string_view title, std::string text);

// One line of a list of files: "{path}：{reason}", the one form every list
// names a file in.
std::string fileProblem(const std::string& path, std::string_view reason);

// A message listing files, one line each, after head, whose "{}" is filled
// with their number. Every line is kept: the user must see each file that
// was left as it was.
Notice listNotice(NoticeKind kind, std::string_view title, std::string_view head,
                  const std::vector<std::string>& lines);

}  // namespace quillmark
