#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "split/split_output.h"
#include "split/split_plan.h"

namespace quillmark {

// Where a split ended.
enum class SplitEnd {
    PlanCancelled,   // cancelled while planning: nothing written
    PlanRefused,     // the settings or the files refused: nothing written
    CheckRefused,    // the guards before writing refused the plan: nothing written
    Checked,         // a dry run: planned and checked, nothing written
    WriteCancelled,  // cancelled while writing: no source deleted
    WriteFailed,     // some piece not written: no source deleted
    Done,            // every piece written; the sources deleted when asked for
};

// What the caller does between the steps.
struct SplitSteps {
    StepRunner run;  // planning, writing and deleting each run through it
    // Shown the plan before the guards look at it (the window's preview).
    std::function<void(const std::vector<std::string>& files, const SplitPlan& plan)> planned;
    // Asked once every piece is written: whether to delete the sources. None:
    // they stay.
    std::function<bool()> deleteSources;
    bool dryRun = false;  // plan and check only
};

struct SplitRun {
    SplitEnd end = SplitEnd::PlanRefused;
    SplitPlan plan;  // from planning on
    SplitWriteResult written;
    std::optional<SplitDeletion> deletion;  // when the sources were deleted
    bool problems = false;  // some listed file could not be read, or a piece lost its owner or mode
    // The messages in the order to show or print them.
    std::vector<Notice> notices;
};

// The split: plan, check, write (every change through one output batch),
// ask, delete the sources, and the messages.
SplitRun runSplit(const SplitSettings& settings, const SplitSteps& steps);

}  // namespace quillmark
