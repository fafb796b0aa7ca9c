#include "filelist/given_path.h"

#include <system_error>

namespace quillmark {

std::filesystem::path normalisedPath(const std::filesystem::path& given,
                                     const std::filesystem::path& working) {
    namespace fs = std::filesystem;
    const fs::path whole = given.is_absolute() ? given : working / given;
    fs::path out = whole.root_path();
    for (const fs::path& part : whole.relative_path()) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            out /= part;
            continue;
        }
        // Folding "link/.." by its text would name the folder holding the
        // link rather than the one above where it leads.
        std::error_code error;
        if (fs::is_symlink(out, error)) {
            fs::path target = fs::canonical(out, error);
            if (!error) {
                out = std::move(target);
            }
        }
        if (out.has_relative_path()) {
            out = out.parent_path();
        }
    }
    return out;
}

}  // namespace quillmark
