#pragma once

#include <string>
#include <string_view>

#include "output/staged_file.h"

namespace quillmark {

// A new file written piece by piece and put in place all or nothing: the
// pieces go to a private temporary beside the target, so the whole content is
// never held in memory; commit flushes it and renames it over the target, or
// finish hands it to a batch.
// Without a commit (an error, a cancel) the target keeps what it had and the
// temporary is removed.
class PiecewiseFile {
  public:
    // Throws FileWriteError when the target refuses (a folder, a missing
    // folder, a read-only file, a symbolic link for a new output).
    explicit PiecewiseFile(const std::string& path, WriteTarget target = WriteTarget::ThroughLink);
    PiecewiseFile(const PiecewiseFile&) = delete;
    PiecewiseFile& operator=(const PiecewiseFile&) = delete;

    // Throws FileWriteError.
    void write(std::string_view bytes);
    // Throws FileWriteError; the target is then as it was.
    WriteReport commit();
    // The whole content, closed but not flushed, for a batch to put in
    // place. Throws FileWriteError.
    StagedFile finish();
    // The folder the file is renamed into, to flush after the commit.
    std::filesystem::path folder() const { return staged_.folder(); }

  private:
    void drain();

    StagedFile staged_;
    std::string pending_;  // small pieces gathered into fewer writes
};

}  // namespace quillmark
