/*
 * Rewrites a list of files through one output batch: a job per file stages its outputs in a
 * StagedOutputs, these join the batch in list order, and each pass is then committed or dropped.
 * Passes come from listingRounds or form a single pass over all files. After the passes, job
 * failures, cancels and what the batch made of each output are folded into one status per file,
 * with owners or modes not kept gathered apart. A cancel drops what the current pass staged unless
 * the settings allow committing after it.
 */
#include "output/batch_rewrite.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/notice.h"
#include "encoding/text_errors.h"
#include "output/listing_rounds.h"

namespace quillmark {

// Rewrite and create both only queue the staged file with its stamp; the batch checks the stamp
// when the change is made.
void StagedOutputs::rewrite(StagedFile staged, const FileStamp& stamp) {
    outputs_.push_back(Output{std::move(staged), stamp});
}

void StagedOutputs::create(StagedFile staged, const FileStamp& stamp) {
    outputs_.push_back(Output{std::move(staged), stamp});
}

// A failure discards every output this file staged so far, so none of them joins the batch.
void StagedOutputs::fail(std::string_view reason) {
    outputs_.clear();
    failure_ = fileProblem(path_, reason);
}

void StagedOutputs::fail(const std::exception& error) {
    outputs_.clear();
    failure_ = fileProblem(path_, error);
}

// Runs the passes and gathers what the batch made of each output.
class RewriteRunner {
  public:
    // The per-file vectors are sized to the whole list so indexes from any pass address them
    // directly.
    RewriteRunner(const std::vector<std::string>& files, const RunSettings& run, OutputBatch& batch,
                  const RewriteSettings& settings, const RewriteJob& job)
        : files_(files), run_(run), batch_(batch), settings_(settings), job_(job) {
        result_.files.resize(files.size());
        failures_.resize(files.size());
        positions_.resize(files.size());
    }

    RewriteRun run() {
        // A cancel that comes while the changes are made stops them too:
        // what was staged but not put in place by then is left, and its file
        // counts as one not read.
        batch_.stopOn(run_.cancel, !settings_.commitAfterCancel);
        for (const std::vector<std::size_t>& pass : passes()) {
            runPass(pass);
            // The break skips the remaining passes, but gather still runs so every file gets a
            // status.
            if (result_.cancelled) {
                break;
            }
        }
        gather();
        return std::move(result_);
    }

  private:
    // One added output, in the order added.
    struct Added {
        std::size_t file;
        std::size_t position;
        std::string path;
    };

    std::vector<std::vector<std::size_t>> passes() const {
        if (settings_.passes) {
            return listingRounds(files_);
        }
        // One pass holding every index in list order; an empty list gives no pass at all.
        std::vector<std::vector<std::size_t>> one(files_.empty() ? 0 : 1);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            one[0].push_back(i);
        }
        return one;
    }

    void runPass(const std::vector<std::size_t>& pass) {
        std::vector<std::string> paths;
        paths.reserve(pass.size());
        for (const std::size_t index : pass) {
            paths.push_back(files_[index]);
        }
        std::vector<std::optional<StagedOutputs>> staged(pass.size());
        // Without settings_.random, a local generator seeded with 0 is used.
        Random unused(0);
        Random& random = settings_.random != nullptr ? *settings_.random : unused;
        const auto ran = runOverFiles<char>(
            paths, random, roundSettings(run_, result_.ran, files_.size()),
            [&](std::size_t local, const std::string& path, Random& fileRandom) {
                // Each slot is filled before its job runs so the job stages into outputs bound to
                // its path; the char returned is not used.
                runJob(pass[local], fileRandom, staged[local].emplace(path));
                return char{};
            },
            [&](std::size_t local, char&) {
                add(pass[local], *staged[local]);
                // Reset after the outputs joined the batch, so the slot no longer holds them.
                staged[local].reset();
            });
        // Marks the first ran.outcomes.size() files of the pass as read.
        for (std::size_t local = 0; local < ran.outcomes.size(); ++local) {
            result_.files[pass[local]].ran = true;
        }
        result_.ran += ran.outcomes.size();
        const bool cancelSeen = run_.cancel != nullptr && run_.cancel->load();
        // With commitAfterCancel false, a cancel flag set even after the last file was read still
        // counts, and the whole pass is dropped; with it true, only the runner's own cancel counts
        // and the pass is committed.
        result_.cancelled = ran.cancelled || (!settings_.commitAfterCancel && cancelSeen);
        if (result_.cancelled && !settings_.commitAfterCancel) {
            batch_.drop();
            dropped_ = true;
        } else {
            batch_.commit();
        }
        // An output left NotReached by any commit so far also marks the run as cancelled.
        result_.cancelled = result_.cancelled || anyNotReached();
    }

    bool anyNotReached() const {
        const std::vector<OutputResult>& results = batch_.results();
        return std::any_of(results.begin(), results.end(), [](const OutputResult& result) {
            return result.status == OutputStatus::NotReached;
        });
    }

    void runJob(std::size_t index, Random& random, StagedOutputs& outputs) {
        try {
            job_(index, outputs.path(), random, outputs);
        } catch (const std::exception& error) {
            outputs.fail(error);
        }
        // A failure set through fail, by the job itself or by the catch above, is kept per file
        // for gather.
        failures_[index] = std::move(outputs.failure_);
    }

    // In list order: the file's outputs join the batch, which commits
    // itself when full while the workers read on.
    void add(std::size_t index, StagedOutputs& outputs) {
        for (StagedOutputs::Output& output : outputs.outputs_) {
            std::string path = output.staged.path();
            // The returned position indexes the batch's results, where this output's outcome
            // appears after commit.
            const std::size_t position = batch_.add(index, std::move(output.staged), output.stamp);
            positions_[index].push_back(position);
            added_.push_back({index, position, std::move(path)});
        }
        outputs.clear();
    }

    void gather() {
        const std::vector<OutputResult>& results = batch_.results();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            RewrittenFile& file = result_.files[i];
            if (failures_[i]) {
                file.status = RewriteStatus::Failed;
                file.problem = *failures_[i];
                continue;
            }
            // A file with no outputs starts as not untouched, so it stays counted as read; one
            // whose outputs are all NotReached, with nothing dropped, is counted back as not read.
            bool untouched = !positions_[i].empty();
            for (const std::size_t position : positions_[i]) {
                file.outputs.push_back(results[position]);
                untouched = untouched && results[position].status == OutputStatus::NotReached;
            }
            // Staged, but a cancel came during the commit before its
            // changes: untouched, as a file never read.
            if (untouched && file.ran && !dropped_) {
                file.ran = false;
                --result_.ran;
            }
        }
        // Judged in the order the outputs joined the batch, so each file's first output is judged
        // before its others.
        for (const Added& added : added_) {
            judge(added, results[added.position]);
        }
    }

    // A file is written when every output is in place; the first output
    // that is not says why.
    void judge(const Added& added, const OutputResult& output) {
        RewrittenFile& file = result_.files[added.file];
        // The first output sets Written; later ones only lower it. Example: outputs Done, Gone,
        // Failed give Written, then Unchanged, then Failed with that output's reason.
        const bool first = added.position == positions_[added.file].front();
        if (first) {
            file.status = RewriteStatus::Written;
        }
        switch (output.status) {
            case OutputStatus::Done:
                // A Done output keeps the file's status but still reports an owner, mode or other
                // reason not kept into notKept.
                if (std::string problem = attributeProblem(added.path, output.report);
                    !problem.empty()) {
                    result_.notKept.push_back(std::move(problem));
                }
                if (!output.reason.empty()) {
                    result_.notKept.push_back(fileProblem(added.path, output.reason));
                }
                return;
            case OutputStatus::Failed:
            case OutputStatus::Changed:
                // Only the first Failed or Changed output sets the problem; a later one leaves the
                // earlier reason in place.
                if (file.status == RewriteStatus::Written ||
                    file.status == RewriteStatus::Unchanged) {
                    file.status = output.status == OutputStatus::Failed ? RewriteStatus::Failed
                                                                        : RewriteStatus::Changed;
                    file.problem = fileProblem(added.path, output.reason);
                }
                return;
            case OutputStatus::NotReached:
            case OutputStatus::Gone:
                if (file.status == RewriteStatus::Written) {
                    file.status = RewriteStatus::Unchanged;
                }
                return;
        }
    }

    const std::vector<std::string>& files_;
    const RunSettings& run_;
    OutputBatch& batch_;
    const RewriteSettings& settings_;
    const RewriteJob& job_;
    RewriteRun result_;
    std::vector<std::optional<std::string>> failures_;  // per file: its line
    std::vector<std::vector<std::size_t>> positions_;   // per file: its outputs' positions
    // Every output in the order it joined the batch, for judge.
    std::vector<Added> added_;
    bool dropped_ = false;  // a cancel dropped what was staged
};

RewriteRun rewriteFiles(const std::vector<std::string>& files, const RunSettings& run,
                        OutputBatch& batch, const RewriteSettings& settings,
                        const RewriteJob& job) {
    // The runner holds references to the arguments and is used once, for this call only.
    return RewriteRunner(files, run, batch, settings, job).run();
}

}  // namespace quillmark
