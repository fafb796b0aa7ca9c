/*
 * Drives one split from settings to messages: planning runs through the caller's step runner, the
 * optional preview callback then sees the plan, the output guards check it, and, unless it is a
 * dry run, the pieces are written through one output batch. Each early stop sets its SplitEnd,
 * adds at most one notice and returns at once, so a refused, cancelled or failed step never
 * reaches the deletion. Sources are deleted only after a Done write, through the same batch, and
 * the done notice is always added last.
 */
#include "split/split_run.h"

#include <algorithm>

#include "output/output_batch.h"

namespace quillmark {

SplitRun runSplit(const SplitSettings& settings, const SplitSteps& steps) {
    SplitRun result;
    SplitPlanResult planned;
    // planned starts as Refused with no notice, so if the runner never calls this callback the run
    // ends as PlanRefused with no message.
    steps.run(kSplitTitle, [&](const RunSettings& run) { planned = planSplit(settings, run); });
    if (planned.status == SplitStatus::Cancelled) {
        result.end = SplitEnd::PlanCancelled;
        result.notices.push_back(splitCancelledNotice({}));
        return result;
    }
    if (planned.status != SplitStatus::Done) {
        result.end = SplitEnd::PlanRefused;
        if (planned.notice) {
            result.notices.push_back(*planned.notice);
        }
        return result;
    }
    result.plan = std::move(planned.plan);
    SplitPlan& plan = result.plan;
    const std::vector<std::string>& files = settings.files;
    if (steps.planned) {
        steps.planned(files, plan);
    }
    if (auto refusal = checkSplitOutput(plan, files)) {
        result.end = SplitEnd::CheckRefused;
        result.notices.push_back(std::move(*refusal));
        return result;
    }
    if (steps.dryRun) {
        result.end = SplitEnd::Checked;
        return result;
    }
    // One batch for the pieces and the sources deleted after them.
    OutputBatch batch(kSplitBatchLimits);
    steps.run(kSplitTitle, [&](const RunSettings& run) {
        result.written = writeToCuttingFile(plan, files, run, batch);
    });
    if (result.written.status == SplitStatus::Cancelled) {
        result.end = SplitEnd::WriteCancelled;
        result.notices.push_back(splitCancelledNotice(result.written));
        return result;
    }
    if (result.written.status != SplitStatus::Done) {
        result.end = SplitEnd::WriteFailed;
        result.notices.push_back(splitFailedNotice(result.written));
        return result;
    }
    result.end = SplitEnd::Done;
    // A run can end Done and still report problems: a listed file that planning could not read or
    // cut, or a write result with pieces in notKept.
    result.problems = std::any_of(plan.files.begin(), plan.files.end(),
                                  [](const PlannedFile& file) { return !file.problem.empty(); }) ||
                      !result.written.notKept.empty();
    if (steps.deleteSources && steps.deleteSources()) {
        steps.run(kSplitTitle, [&](const RunSettings& run) {
            result.deletion = deleteSplitSources(files, result.written, run, batch);
        });
        if (auto notice = splitDeletionNotice(*result.deletion)) {
            result.notices.push_back(std::move(*notice));
        }
    }
    result.notices.push_back(
        splitDoneNotice(files, plan, result.written, result.deletion.has_value()));
    return result;
}

}  // namespace quillmark
