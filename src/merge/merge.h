#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "output/file_stamp.h"
#include "output/output_batch.h"
#include "output/source_deletion.h"

#include "encoding/line_ends.h"

namespace quillmark {

inline constexpr std::string_view kMergeTitle = "文件合并";
inline constexpr std::string_view kMergedTitle = "合并文件";
inline constexpr std::string_view kMergeDeleteQuestion = "文件合并完成，是否要删除源文件？";

enum class MergePlan { Fixed = 0, Template = 1 };

struct MergeSettings {
    std::vector<std::string> files;  // list entries, in list order
    std::string outputPath;
    std::u32string frontText;
    std::u32string behindText;
    MergePlan plan = MergePlan::Fixed;
    // How the output's line ends are written; keep: each source's text as it
    // had them, the inserted texts in the first source's most common kind.
    LineEndStyle lineEnds = LineEndStyle::CrLf;
};

// What a template is filled with for one listed file.
struct PlaceholderFacts {
    std::string entry;  // the list entry
    std::size_t position = 0;
    std::size_t count = 0;  // listed files
    std::uintmax_t size = 0;
    std::time_t accessTime = 0;
};

// The six placeholders replaced over the whole text, one after another, so a
// value that brings in a later placeholder is replaced too.
std::u32string converCustomMergePlan(std::u32string_view text, const PlaceholderFacts& facts);

enum class MergeStatus { Refused, Failed, Cancelled, Done };

struct MergeResult {
    MergeStatus status = MergeStatus::Failed;
    std::optional<Notice> notice;  // refusal or failure; none when done or cancelled
    std::string label;             // the output's label as messages name it
    bool switchedToGb18030 = false;
    std::string firstLabel;  // the first file's label, when the output left it
    // Per listed file, taken before it was first read: a source changed
    // since is not deleted.
    std::vector<FileStamp> stamps;
    // Written, but its owner or mode not kept, or its folder not flushed.
    std::vector<std::string> notKept;
    // The output's name is on disk: only then may sources go.
    bool outputFlushed = false;
};

// Merges the listed files into the output, written completely and atomically
// before the call returns Done, and its folder flushed; on any other status
// the output path is as it was. A symbolic link at the output path is
// refused, and one planted meanwhile is replaced, never followed. Progress
// and cancel come through settings: cancel is seen between files and between
// the pieces of a big one, up to the moment the output is put in place.
MergeResult mergeFiles(const MergeSettings& merge, const RunSettings& run);
// The same through batch, which the deletion of the sources then uses too.
MergeResult mergeFiles(const MergeSettings& merge, const RunSettings& run, OutputBatch& batch);

// The final message of a merge that is done.
Notice mergeDoneNotice(const MergeSettings& merge, const MergeResult& result);

// What the user is told after cancelling: nothing was written or deleted.
Notice mergeCancelledNotice();

struct MergeDeletion {
    SourceDeletion sources;
    bool outputNotOnDisk = false;   // nothing deleted: the output's folder was not flushed
    std::vector<std::string> kept;  // listed entries still on the disk, each once
};

// Deletes the listed files of a merge that is done, in list order, a path
// listed twice once, on the runner (progress, cancel between files). A
// source changed since the merge read it is kept, as are all of them when
// the output could not be put on disk.
MergeDeletion deleteMergedSources(const std::vector<std::string>& files, const MergeResult& merged,
                                  const RunSettings& run = {});
MergeDeletion deleteMergedSources(const std::vector<std::string>& files, const MergeResult& merged,
                                  const RunSettings& run, OutputBatch& batch);

// The message naming sources that could not be deleted.
Notice undeletedNotice(const std::vector<std::string>& undeleted);

// What the user must know after the deletion: sources changed meanwhile,
// sources that could not be deleted, a cancel; nothing when all went.
std::optional<Notice> mergeDeletionNotice(const MergeDeletion& deletion);

}  // namespace quillmark
