#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "output/file_stamp.h"
#include "output/output_batch.h"
#include "split/split_plan.h"

namespace quillmark {

inline constexpr std::string_view kSplitDeleteQuestion = "文件分割完成，是否要删除源文件？";

// The preview caption for the selected split rule.
std::string splitPreviewComment(SplitRule rule);

// The guards before anything is written, in this order: every output folder
// exists; every name fits a file system; nothing but a regular file stands
// at a piece's name (a symbolic link would send the piece elsewhere); no
// piece lands on a listed file (a later source would be replaced before it
// is read, an earlier one lost); no two pieces share a path, unless both
// are the same stretch of the same file (a file listed twice), which are
// then marked as repeats and written once. The refusal names the clash.
std::optional<Notice> checkSplitOutput(SplitPlan& plan, const std::vector<std::string>& files);

struct SplitWriteResult {
    SplitStatus status = SplitStatus::Failed;
    std::vector<std::string> written;     // piece paths, in plan order
    std::vector<std::string> failed;      // "path：reason" of each piece not written
    std::vector<std::string> relabelled;  // sources whose pieces left their label, with it
    std::vector<std::string> notKept;     // owners or modes a replaced piece did not keep
    // Per listed file: it gave pieces and every one of them was written.
    std::vector<bool> sourceDone;
    // Per listed file: some piece's folder could not be flushed, so the
    // piece's name may not survive a power cut.
    std::vector<bool> sourceNotOnDisk;
    // Per listed file, taken before planning read it: a source changed
    // since is not deleted.
    std::vector<FileStamp> stamps;
};

// Writes every piece of a checked plan: each source as planning read it
// (its kept text, released once written, or read once more; a source
// changed since planning gives no piece), each piece in its
// source's label with CR LF (GBK, else GB18030, when the label cannot hold
// the text), durably, one flush per batch, as a new file at its name (a
// symbolic link planted there is refused or replaced, never followed).
// Status Done only when every piece was written and no cancel came; a
// cancel is seen between sources and between the pieces of one.
SplitWriteResult writeToCuttingFile(SplitPlan& plan, const std::vector<std::string>& files,
                                    const RunSettings& run = {});
// The same through batch, which the deletion of the sources then uses too.
SplitWriteResult writeToCuttingFile(SplitPlan& plan, const std::vector<std::string>& files,
                                    const RunSettings& run, OutputBatch& batch);

// A novel gives thousands of pieces: fewer, bigger batches flush less
// often. Staged pieces hold no open file, only their names.
inline constexpr OutputBatch::Limits kSplitBatchLimits{.files = 8192,
                                                       .bytes = std::size_t{256} << 20};

struct SplitDeletion {
    std::vector<std::string> undeleted;  // "entry：reason"
    std::vector<std::string> changed;    // changed since planning read them: kept
    std::vector<std::string> notOnDisk;  // a piece's folder not flushed: kept
    bool cancelled = false;
    std::size_t deleted = 0;
    std::size_t notReached = 0;  // left alone by the cancel
    // Entries that stay on the disk, each once, in list order: those that
    // gave no piece and those that could not be deleted.
    std::vector<std::string> kept;
};

// Deletes, in list order, the listed files all of whose pieces were
// written and put on disk, on the runner (progress, cancel between files);
// a path listed twice is deleted once. A file that gave no piece, or that
// another program changed since planning read it, is never deleted.
SplitDeletion deleteSplitSources(const std::vector<std::string>& files,
                                 const SplitWriteResult& written, const RunSettings& run = {});
SplitDeletion deleteSplitSources(const std::vector<std::string>& files,
                                 const SplitWriteResult& written, const RunSettings& run,
                                 OutputBatch& batch);

// "成功将{}个文件分割为{}个文件！" with the files listed when the run began,
// then what the user must know: files that gave no piece (kept when the
// sources were deleted), files that could not be read, sources written in
// another label.
Notice splitDoneNotice(const std::vector<std::string>& files, const SplitPlan& plan,
                       const SplitWriteResult& written, bool sourcesDeleted);
// Pieces not written: which, why, and which were; no source deleted.
Notice splitFailedNotice(const SplitWriteResult& written);
Notice splitCancelledNotice(const SplitWriteResult& written);
Notice splitUndeletedNotice(const SplitDeletion& deletion);
// Everything the user must know after the deletion (sources changed
// meanwhile, not deleted, a cancel); nothing when all went.
std::optional<Notice> splitDeletionNotice(const SplitDeletion& deletion);

}  // namespace quillmark
