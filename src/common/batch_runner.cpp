/*
 * Runs a job over a list of files on a pool of threads and hands each finished file on in list
 * order. runFiles builds one Run, starts helper threads and works in it too. All workers share
 * Run's state under mutex_: next_ is the next file to start, finished_ marks files done, and
 * delivered_ counts files handed to inOrder. Files start only within a window past delivered_. A
 * failure or a cancel sets stopped_, after which no new file starts, while files already running
 * still finish. Seeds drawn up front give each file the same draws however threads interleave.
 */
#include "common/batch_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillmark {
namespace {

// Workers run at most this many files ahead of the first unfinished one, so
// that what waits for its turn (results, temporary files) stays small.
constexpr std::size_t kAheadPerJob = 8;

// Holds references to the caller's list, settings and callbacks, so it must not outlive the
// runFiles call that builds it on its stack.
class Run {
  public:
    Run(const std::vector<std::string>& files, Random& random, const RunSettings& settings,
        unsigned jobs, const std::function<void(std::size_t, Random&)>& job,
        const std::function<void(std::size_t)>& inOrder)
        : files_(files),
          settings_(settings),
          job_(job),
          inOrder_(inOrder),
          finished_(files.size(), 0),
          window_(kAheadPerJob * jobs) {
        // Drawn in list order before anything runs: the same seed gives
        // every file the same draws, whatever runs first.
        seeds_.reserve(files.size());
        // Draws one value per file from the caller's generator, advancing it by files.size() draws
        // even if the run is later cancelled.
        for (std::size_t i = 0; i < files.size(); ++i) {
            seeds_.push_back(random());
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A worker sleeps while the next file lies outside the window. With 4 jobs the window
            // is 32: files 0 to 31 may start, and file 32 waits until file 0 is delivered.
            wake_.wait(lock, [this] {
                return stopped_ || next_ >= files_.size() || next_ < delivered_ + window_;
            });
            // Cancel is read under the lock just before a file is claimed, and setting stopped_
            // makes every other worker stop at its next claim as well.
            if (settings_.cancel != nullptr && settings_.cancel->load()) {
                stopped_ = true;
            }
            if (stopped_ || next_ >= files_.size()) {
                // Wakes the workers still waiting on the window so they see the end too.
                wake_.notify_all();
                return;
            }
            const std::size_t index = next_++;
            // done is read under the lock but reported after unlocking, so a progress callback
            // never runs while mutex_ is held.
            const std::size_t done = delivered_;
            lock.unlock();
            report(done, index);
            Random fileRandom(seeds_[index]);
            std::exception_ptr failure;
            try {
                job_(index, fileRandom);
            } catch (...) {
                // Only the first failure is kept, and it stops the run. The file is still marked
                // finished below, and deliver stops at error_.
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                error_ = error_ ? error_ : failure;
                stopped_ = true;
            }
            finished_[index] = 1;
            deliver(lock);
        }
    }

    std::size_t done() const { return delivered_; }
    std::exception_ptr error() const { return error_; }

  private:
    // Whoever finds the next file in list order finished hands it on; the
    // others go back to work meanwhile.
    void deliver(std::unique_lock<std::mutex>& lock) {
        // Only one worker delivers at a time, so inOrder calls never overlap. A worker that
        // finishes meanwhile just marks its file and returns to work, and the delivering worker's
        // loop picks that file up.
        if (delivering_) {
            return;
        }
        delivering_ = true;
        while (delivered_ < files_.size() && finished_[delivered_] != 0 && !error_) {
            const std::size_t index = delivered_;
            // inOrder runs with the lock released so other files keep running.
            lock.unlock();
            try {
                inOrder_(index);
            } catch (...) {
                // A throwing inOrder leaves delivered_ where it was, so its file is not counted as
                // done.
                lock.lock();
                error_ = error_ ? error_ : std::current_exception();
                stopped_ = true;
                break;
            }
            report(index + 1, index);
            lock.lock();
            ++delivered_;
        }
        delivering_ = false;
        // Delivering moves the window, so waiting workers are woken.
        wake_.notify_all();
    }

    // Named by the file that made the count (the last one done in list
    // order), so that count and name agree; before any is done, by the file
    // started.
    void report(std::size_t done, std::size_t started) {
        if (settings_.progress) {
            // progressMutex_ serialises progress calls, which are made with mutex_ released. With
            // done at 3 the name is files_[2].
            std::lock_guard guard(progressMutex_);
            settings_.progress({done, files_.size(), files_[done > 0 ? done - 1 : started]});
        }
    }

    const std::vector<std::string>& files_;
    const RunSettings& settings_;
    const std::function<void(std::size_t, Random&)>& job_;
    const std::function<void(std::size_t)>& inOrder_;
    std::vector<Random::result_type> seeds_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<char> finished_;
    // kAheadPerJob times the job count, which is at least 1, so the window is never zero.
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
    bool delivering_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    std::mutex progressMutex_;
};

}  // namespace

unsigned defaultJobs() {
    // hardware_concurrency may report 0 when unknown, and this raises that to 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

Notice cancelledNotice(const std::string& title, std::size_t done, std::size_t total) {
    // total - done is the untouched count, so done must not exceed total.
    return {NoticeKind::Information, title,
            formatMessage("已取消：处理完{}个文件，其余{}个文件未作改动。",
                          {std::to_string(done), std::to_string(total - done)})};
}

Notice cancelledNotice(const std::string& title, std::size_t done, std::size_t total,
                       std::string_view outcome) {
    return {NoticeKind::Information, title,
            formatMessage("已取消：处理完{}个文件，{}；其余{}个文件未作改动。",
                          {std::to_string(done), outcome, std::to_string(total - done)})};
}

std::size_t runFiles(const std::vector<std::string>& files, Random& random,
                     const RunSettings& settings,
                     const std::function<void(std::size_t, Random&)>& job,
                     const std::function<void(std::size_t)>& inOrder) {
    const unsigned jobs = settings.jobs == 0 ? defaultJobs() : settings.jobs;
    Run run(files, random, settings, jobs, job, inOrder);
    // The calling thread is one of the workers, so min(jobs, files) - 1 helpers start: 4 jobs over
    // 2 files start 1 helper, and an empty list starts none.
    const std::size_t helpers = std::min<std::size_t>(jobs, files.size()) - (files.empty() ? 0 : 1);
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < helpers; ++i) {
        workers.emplace_back([&run] { run.work(); });
    }
    run.work();
    // Destroying the jthreads joins them, so every worker has stopped before error_ and delivered_
    // are read.
    workers.clear();  // joins
    if (run.error()) {
        std::rethrow_exception(run.error());
    }
    return run.done();
}

std::size_t runFiles(const std::vector<std::string>& files, const RunSettings& settings,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void(std::size_t)>& inOrder) {
    // Run still draws one seed per file from this generator, but the wrapping job ignores the
    // per-file one.
    Random unused(0);  // drawn from by no one
    return runFiles(
        files, unused, settings, [&job](std::size_t index, Random&) { job(index); }, inOrder);
}

}  // namespace quillmark
