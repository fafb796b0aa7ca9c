#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/notice.h"
#include "common/random.h"

namespace quillmark {

// Where a run stands: files finished (in list order) of the total, and the
// last of them (before any is finished, the file a worker started).
struct RunProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    std::string_view current;
};

struct RunSettings {
    unsigned jobs = 0;  // worker threads; 0: one per core, 1: one file after another
    // Checked before each file is started, never inside one.
    const std::atomic<bool>* cancel = nullptr;
    // Called from any worker, one call at a time.
    std::function<void(const RunProgress&)> progress;
};

// Runs one long step of an operation (a merge, the deletion after it) with
// the progress and cancel its caller shows: the window a progress box with
// the step's title, the command line its progress line.
using StepRunner = std::function<void(std::string_view title,
                                      const std::function<void(const RunSettings&)>& step)>;

// One per core the machine offers (at least 1).
unsigned defaultJobs();

// What the user is told after cancelling a run: how many files were done
// and that the others were left untouched.
Notice cancelledNotice(const std::string& title, std::size_t done, std::size_t total);
// The same with what the files done came to ("共插入12个水印"), so that one
// message tells all: nothing before it claims success.
Notice cancelledNotice(const std::string& title, std::size_t done, std::size_t total,
                       std::string_view outcome);

// The file-by-file core of runOverFiles. job(index, fileRandom) runs on a
// worker; inOrder(index) runs once per finished file in list order, one call
// at a time, while other files go on. Returns how many files were done: they
// are always the first ones of the list. Rethrows an exception of inOrder
// after the workers stopped.
std::size_t runFiles(const std::vector<std::string>& files, Random& random,
                     const RunSettings& settings,
                     const std::function<void(std::size_t, Random&)>& job,
                     const std::function<void(std::size_t)>& inOrder);

// runFiles for jobs that draw nothing.
std::size_t runFiles(const std::vector<std::string>& files, const RunSettings& settings,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void(std::size_t)>& inOrder);

template <typename Outcome>
struct RunResult {
    std::vector<Outcome> outcomes;      // of the files done, in list order
    std::vector<std::string> failures;  // beside them: what a job threw, or empty
    bool cancelled = false;             // files at the end were left untouched
};

// Runs job over the files on a pool of threads and returns the outcomes in
// list order, the same whatever the number of threads: a job's random draws
// come from a generator of its own, seeded in list order from random. A job
// that throws fails only its own file. onInOrder(index, outcome), if given,
// sees each outcome in list order as soon as the files before it are done.
template <typename Outcome, typename Job>
RunResult<Outcome> runOverFiles(const std::vector<std::string>& files, Random& random,
                                const RunSettings& settings, Job job,
                                const std::function<void(std::size_t, Outcome&)>& onInOrder = {}) {
    RunResult<Outcome> result;
    result.outcomes.resize(files.size());
    result.failures.resize(files.size());
    const std::size_t done = runFiles(
        files, random, settings,
        [&](std::size_t index, Random& fileRandom) {
            try {
                result.outcomes[index] = job(index, files[index], fileRandom);
            } catch (const std::exception& error) {
                result.failures[index] = error.what();
            }
        },
        [&](std::size_t index) {
            if (onInOrder) {
                onInOrder(index, result.outcomes[index]);
            }
        });
    result.outcomes.resize(done);
    result.failures.resize(done);
    result.cancelled = done < files.size();
    return result;
}

// runOverFiles for jobs that draw nothing: job(index, path).
template <typename Outcome, typename Job>
RunResult<Outcome> runOverFiles(const std::vector<std::string>& files, const RunSettings& settings,
                                Job job,
                                const std::function<void(std::size_t, Outcome&)>& onInOrder = {}) {
    Random unused(0);
    return runOverFiles<Outcome>(
        files, unused, settings,
        [&job](std::size_t index, const std::string& path, Random&) { return job(index, path); },
        onInOrder);
}

}  // namespace quillmark
