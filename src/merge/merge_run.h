#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "merge/merge.h"

namespace quillmark {

// What the caller does between the steps.
struct MergeSteps {
    StepRunner run;  // the merge and the deletion each run through it
    // Asked once the output is written: whether to delete the sources.
    // None: they stay.
    std::function<bool()> deleteSources;
};

struct MergeRun {
    MergeResult merged;
    std::optional<MergeDeletion> deletion;  // when the sources were deleted
    // The messages in the order to show or print them.
    std::vector<Notice> notices;
};

// The merge: the output written, ask, the sources deleted (every change
// through one output batch), and the messages.
MergeRun runMerge(const MergeSettings& settings, const MergeSteps& steps);

}  // namespace quillmark
