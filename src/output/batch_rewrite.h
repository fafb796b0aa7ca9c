#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/random.h"
#include "output/file_stamp.h"
#include "output/output_batch.h"
#include "output/staged_file.h"

namespace quillmark {

// What a job stages for its file, in the order the changes are applied.
class StagedOutputs {
  public:
    explicit StagedOutputs(std::string path) : path_(std::move(path)) {}

    // The file's new content (staged ThroughLink), put in place only while
    // the file is still as it was at stamp, taken before it was read.
    void rewrite(StagedFile staged, const FileStamp& stamp);
    // A new file (staged at its Name), put in place only while what stands
    // there is as it was at stamp, taken before it was staged.
    void create(StagedFile staged, const FileStamp& stamp);
    // Drops what was staged so far (a cancel between a source's pieces).
    void clear() { outputs_.clear(); }
    // The file is left as it was, and its line says why: "{path}：{reason}",
    // or the error's own file and reason.
    void fail(std::string_view reason);
    void fail(const std::exception& error);

    const std::string& path() const { return path_; }
    std::size_t size() const { return outputs_.size(); }

  private:
    friend class RewriteRunner;
    struct Output {
        StagedFile staged;
        FileStamp stamp;
    };
    std::string path_;
    std::vector<Output> outputs_;
    std::optional<std::string> failure_;  // the file's line
};

enum class RewriteStatus {
    Written,    // every output it staged is in place
    Unchanged,  // it staged nothing: left as it was
    Failed,     // left as it was (or some of its outputs not put in place); problem says why
    Changed,    // changed by another program meanwhile: left as that program left it
};

// One listed file's part of a run.
struct RewrittenFile {
    bool ran = false;  // false: a cancel came first, the file was not looked at
    RewriteStatus status = RewriteStatus::Unchanged;
    std::string problem;                // Failed, Changed: "{path}：{reason}"
    std::vector<OutputResult> outputs;  // one per output staged, in that order
};

struct RewriteRun {
    std::vector<RewrittenFile> files;  // one per listed file, in list order
    std::size_t ran = 0;               // files looked at
    bool cancelled = false;            // some files were not looked at
    // Written, but an owner, a mode or a folder flush not kept: one line
    // each, "{path}：{what}".
    std::vector<std::string> notKept;
};

struct RewriteSettings {
    // The n-th listing of a file, by any of its names, runs in pass n, after
    // pass n - 1 was written: it reads what the earlier listing wrote. Off
    // for jobs that do not rewrite their file.
    bool passes = true;
    // After a cancel, what the files looked at staged is put in place (a
    // cancel that comes while it is stops that); off: it is dropped, and a
    // cancel seen by the end (inside the last file) counts as well.
    bool commitAfterCancel = true;
    // Each file's draws come from a generator of its own, seeded from this
    // one in run order; none: the job draws nothing.
    Random* random = nullptr;
};

// The job for one listed file, run on the runner's threads: it reads the
// file, stages its outputs and returns what the operation keeps of it. A
// job that throws fails its file ("{path}：{reason}" of the error).
using RewriteJob = std::function<void(std::size_t index, const std::string& path, Random& random,
                                      StagedOutputs& outputs)>;

// The one routine every rewriting operation runs: the files on the runner
// (in passes for repeated listings), their staged outputs added to batch in
// list order, committed a batch at a time, and one result per listed file
// in list order. A cancel stops the reading between files, and one during
// a commit stops it between changes: a file whose changes were not made by
// then counts as not looked at (ran false) and is left as it was.
RewriteRun rewriteFiles(const std::vector<std::string>& files, const RunSettings& run,
                        OutputBatch& batch, const RewriteSettings& settings, const RewriteJob& job);

// rewriteFiles with each file's own outcome beside its result: what job
// returns for it (a default Outcome for a file not looked at or whose job
// threw).
template <typename Outcome, typename Job>
RewriteRun rewriteFiles(const std::vector<std::string>& files, const RunSettings& run,
                        OutputBatch& batch, const RewriteSettings& settings,
                        std::vector<Outcome>& outcomes, Job job) {
    outcomes.assign(files.size(), Outcome{});
    return rewriteFiles(
        files, run, batch, settings,
        [&](std::size_t index, const std::string& path, Random& random, StagedOutputs& outputs) {
            outcomes[index] = job(index, path, random, outputs);
        });
}

}  // namespace quillmark
