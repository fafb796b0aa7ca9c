/*
 * Runs a merge and, only when it is done, the optional deletion of its sources, collecting the
 * messages in the order they are shown: a cancel or a failure ends the run early, and a done merge
 * always ends with the done message, after any deletion message.
 */
#include "merge/merge_run.h"

#include "output/output_batch.h"

namespace quillmark {

MergeRun runMerge(const MergeSettings& settings, const MergeSteps& steps) {
    MergeRun result;
    // One batch for the output and the sources deleted after it.
    OutputBatch batch;
    steps.run(kMergeTitle,
              [&](const RunSettings& run) { result.merged = mergeFiles(settings, run, batch); });
    // A cancelled merge carries no notice of its own, so the cancel message is made here and
    // deletion is never offered.
    if (result.merged.status == MergeStatus::Cancelled) {
        result.notices.push_back(mergeCancelledNotice());
        return result;
    }
    if (result.merged.status != MergeStatus::Done) {
        if (result.merged.notice) {
            result.notices.push_back(*result.merged.notice);
        }
        return result;
    }
    // A missing deleteSources counts as no: the sources stay and only the done message follows.
    if (steps.deleteSources && steps.deleteSources()) {
        steps.run(kMergedTitle, [&](const RunSettings& run) {
            result.deletion = deleteMergedSources(settings.files, result.merged, run, batch);
        });
        if (auto notice = mergeDeletionNotice(*result.deletion)) {
            result.notices.push_back(std::move(*notice));
        }
    }
    result.notices.push_back(mergeDoneNotice(settings, result.merged));
    return result;
}

}  // namespace quillmark
