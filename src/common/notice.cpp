#include "common/notice.h"

namespace quillmark {

// A placeholder is filled only while arguments remain. Near the end compare takes fewer than two
// characters and so cannot match: "{}和{}" with the single argument "x" gives "x和{}".
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (next != args.end() && pattern.compare(i, 2, "{}") == 0) {
            out += *next++;
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

Notice information(std::string_view title, std::string text) {
    return Notice{NoticeKind::Information, std::string(title), std::move(text)};
}

std::string fileProblem(const std::string& path, std::string_view reason) {
    std::string line = path;
    // The full-width colon separates path and reason.
    line += "：";
    line += reason;
    return line;
}

Notice listNotice(NoticeKind kind, std::string_view title, std::string_view head,
                  const std::vector<std::string>& lines) {
    // Only the head is formatted, with the line count; the lines themselves are appended after
    // line feeds and never scanned.
    std::string text = formatMessage(head, {std::to_string(lines.size())});
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return Notice{kind, std::string(title), std::move(text)};
}

}  // namespace quillmark
