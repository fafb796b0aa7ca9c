#pragma once

#include <string>
#include <string_view>

#include "output/staged_file.h"

namespace quillmark {

// Replaces the file's content, or creates it, all or nothing: the bytes go
// to a private new file in the same folder (never readable by more people
// than the original, at most by its owner until the mode is set), which is
// flushed to disk and renamed over the target with the target's owner and
// permission bits. An owner or mode that could not be kept is in the report
// (the file is then readable by its new owner only). Throws FileWriteError;
// the target is then as it was and no temporary file is left. A symbolic
// link stays a link: the file it names is replaced.
WriteReport writeFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quillmark
