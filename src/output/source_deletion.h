#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/batch_runner.h"
#include "output/file_stamp.h"
#include "output/output_batch.h"

namespace quillmark {

// A source as it was read: deleted only while it is still that file.
struct SourceToDelete {
    std::string entry;
    FileStamp stamp;  // taken before it was read
    bool wanted = true;
};

struct SourceDeletion {
    std::size_t deleted = 0;
    // Could not be deleted: the entry and why.
    std::vector<std::pair<std::string, std::string>> undeleted;
    // Changed by another program since it was read, so kept: what was
    // written from it is not what it holds now.
    std::vector<std::string> changed;
    bool cancelled = false;
    std::size_t notReached = 0;  // wanted entries left alone by the cancel
};

// Deletes the wanted sources through batch, in list order, a path listed
// twice once (when any of its listings is wanted, and only while every
// listing's stamp still matches it): progress counts files and a cancel
// stops between them. A source already gone is no error.
SourceDeletion deleteSources(const std::vector<SourceToDelete>& sources, const RunSettings& run,
                             OutputBatch& batch);

// The listed entries still on the disk, each once, in list order.
std::vector<std::string> entriesStillThere(const std::vector<std::string>& files);

}  // namespace quillmark
