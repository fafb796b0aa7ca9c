/*
 * Gathers small pieces in memory and appends them to a staged temporary in fewer, larger writes;
 * commit drains, flushes and renames it over the target, while finish drains and closes it for a
 * batch, either discarding the temporary on failure.
 */
#include "output/piecewise_file.h"

namespace quillmark {

namespace {
constexpr std::size_t kGather = 256 * 1024;
}

PiecewiseFile::PiecewiseFile(const std::string& path, WriteTarget target)
    : staged_(path, std::string_view(), target) {}

void PiecewiseFile::write(std::string_view bytes) {
    // A piece this large goes straight through after whatever was gathered, so bytes keep their
    // order and the piece is never copied into pending_.
    if (bytes.size() >= kGather) {
        drain();
        staged_.append(bytes);
        return;
    }
    pending_.append(bytes);
    if (pending_.size() >= kGather) {
        drain();
    }
}

void PiecewiseFile::drain() {
    if (!pending_.empty()) {
        staged_.append(pending_);
        pending_.clear();
    }
}

WriteReport PiecewiseFile::commit() {
    try {
        drain();
        staged_.flushAndClose();
        staged_.renameOver();
    } catch (const FileWriteError& error) {
        discardAndRethrow(staged_, error);
    }
    return staged_.report();
}

StagedFile PiecewiseFile::finish() {
    try {
        drain();
        staged_.close();
    } catch (const FileWriteError& error) {
        discardAndRethrow(staged_, error);
    }
    return std::move(staged_);
}

}  // namespace quillmark
