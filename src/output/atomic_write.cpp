/*
 * Stages the bytes, flushes, then renames over the path; a FileWriteError goes to
 * discardAndRethrow, so only a finished rename returns a report.
 */
#include "output/atomic_write.h"

namespace quillmark {

WriteReport writeFileAtomically(const std::string& path, std::string_view bytes) {
    StagedFile staged(path, bytes);
    try {
        staged.flushAndClose();
        staged.renameOver();
    } catch (const FileWriteError& error) {
        discardAndRethrow(staged, error);
    }
    return staged.report();
}

}  // namespace quillmark
