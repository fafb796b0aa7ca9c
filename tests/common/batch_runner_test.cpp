/*
 * Checks runOverFiles, which takes a list of file names, a caller's generator, RunSettings and an
 * operation called per file with its index, path and a generator for that file. It returns
 * per-index outcomes and failures plus a cancelled flag, and an optional second callback receives
 * an index with its outcome. Runs with one job are compared with runs with several to show that
 * the results, the callback order and the caller's generator afterwards do not depend on the job
 * count. Cancelling, progress reports and an empty list are checked on their own.
 */
#include "common/batch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

// names(3) gives file0.txt, file1.txt and file2.txt.
std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back("file" + std::to_string(i) + ".txt");
    }
    return files;
}

// What an operation makes of one file, random draws included.
using Operation = std::string (*)(std::size_t index, const std::string& path, Random& random);

// The result is the path, a colon and one draw, as in "file0.txt:48213", so any change in a file's
// generator shows in the outcome.
std::string sampleStart(std::size_t, const std::string& path, Random& random) {
    return path + ":" + std::to_string(randomBetween(random, 0, 1000000));
}

// File 6 makes 120000 extra draws and file 0 none. Each draw may flip the low bit of the first
// byte, so the result depends on every draw in the file's stream.
std::string shuffledName(std::size_t index, const std::string& path, Random& random) {
    std::string name = path;
    std::shuffle(name.begin(), name.end(), random);
    // Uneven work, so that threads finish out of list order.
    for (std::size_t i = 0; i < (index % 7) * 20000; ++i) {
        name[0] = static_cast<char>(name[0] ^ static_cast<char>(random() & 1));
    }
    return name;
}

// Throws for files 3, 8, 13 and so on, while the others return a draw, so one run fills both
// failures and outcomes.
std::string failsEveryFifth(std::size_t index, const std::string& path, Random& random) {
    if (index % 5 == 3) {
        throw std::runtime_error(path + " refused");
    }
    return std::to_string(random());
}

// outcomes and failures are indexed by list position, and seenInOrder is the order the second
// callback saw. generatorAfter is the next draw of the caller's generator after the run, which
// shows how far the run moved it. The defaulted == compares all four fields.
struct RunRecord {
    std::vector<std::string> outcomes;
    std::vector<std::string> failures;
    std::vector<std::size_t> seenInOrder;
    Random::result_type generatorAfter;

    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

RunRecord runWith(Operation operation, std::uint64_t seed, unsigned jobs) {
    Random random(seed);
    RunRecord run;
    const auto result = runOverFiles<std::string>(
        names(200), random, RunSettings{.jobs = jobs},
        [operation](std::size_t index, const std::string& path, Random& fileRandom) {
            return operation(index, path, fileRandom);
        },
        [&run](std::size_t index, std::string&) { run.seenInOrder.push_back(index); });
    run.outcomes = result.outcomes;
    run.failures = result.failures;
    // Drawing after the run records where the run left the caller's generator.
    run.generatorAfter = random();
    EXPECT_FALSE(result.cancelled);
    return run;
}

TEST(BatchRunner, ThreadsGiveTheSameResultsAsOneFileAfterAnother) {
    // Each of 3 operations with each of 3 seeds, the largest uint64 among them, runs with 1 job
    // and is compared field by field with runs of 2, 3 and 8 jobs.
    for (const Operation operation : {&sampleStart, &shuffledName, &failsEveryFifth}) {
        for (const std::uint64_t seed : {1ull, 42ull, 18446744073709551615ull}) {
            const RunRecord sequential = runWith(operation, seed, 1);
            ASSERT_EQ(sequential.outcomes.size(), 200u);
            for (const unsigned jobs : {2u, 3u, 8u}) {
                EXPECT_EQ(runWith(operation, seed, jobs), sequential)
                    << "seed " << seed << ", " << jobs << " jobs";
            }
        }
    }
    const RunRecord failing = runWith(&failsEveryFifth, 1, 4);
    // File 3's failure keeps its message, and file 4 after it still ran: it has no failure and a
    // non-empty outcome.
    EXPECT_EQ(failing.failures[3], "file3.txt refused");
    EXPECT_EQ(failing.failures[4], "");
    EXPECT_NE(failing.outcomes[4], "");
}

TEST(BatchRunner, SeedsRepeatAndDifferBetweenFiles) {
    const RunRecord a = runWith(&sampleStart, 7, 2);
    EXPECT_EQ(runWith(&sampleStart, 7, 2), a);
    EXPECT_NE(runWith(&sampleStart, 8, 2).outcomes, a.outcomes);
    // "file0.txt:" and "file1.txt:" are 10 characters long, so this compares only the drawn
    // numbers of two files under one seed.
    EXPECT_NE(a.outcomes[0].substr(10), a.outcomes[1].substr(10));
}

// Cancel is set during file 2, so files 0 to 2 must finish. With 1 job the bounds 3 and 2 + 1
// allow exactly 3 outcomes; with 4 jobs, at most 6.
TEST(BatchRunner, CancelStopsBetweenFiles) {
    for (const unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> cancel{false};
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        std::vector<std::size_t> seen;
        Random random(3);
        const auto result = runOverFiles<int>(
            names(100), random, RunSettings{.jobs = jobs, .cancel = &cancel},
            [&](std::size_t index, const std::string&, Random&) {
                ++started;
                if (index == 2) {
                    cancel = true;
                }
                ++finished;  // a file once begun is always completed
                return static_cast<int>(index);
            },
            [&](std::size_t index, int&) { seen.push_back(index); });
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(started.load(), finished.load());
        // Files already begun by other workers complete; no new one begins.
        EXPECT_GE(result.outcomes.size(), 3u);
        EXPECT_LE(result.outcomes.size(), 2u + jobs);
        EXPECT_EQ(static_cast<std::size_t>(started.load()), result.outcomes.size());
        // The outcomes form an unbroken run from index 0, and the callback saw them in that order.
        for (std::size_t i = 0; i < result.outcomes.size(); ++i) {
            EXPECT_EQ(result.outcomes[i], static_cast<int>(i));
            EXPECT_EQ(seen[i], i);
        }
        EXPECT_EQ(seen.size(), result.outcomes.size());
    }
}

// The operation throws if it is ever called; an empty, cancelled result shows that no file ran.
TEST(BatchRunner, ACancelBeforeTheStartDoesNothing) {
    std::atomic<bool> cancel{true};
    Random random(3);
    const auto result = runOverFiles<int>(
        names(5), random, RunSettings{.jobs = 2, .cancel = &cancel},
        [](std::size_t, const std::string&, Random&) -> int { throw std::logic_error("ran"); });
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.outcomes.empty());
}

// Every report must give a total of 20, and both the last report and the largest count must reach
// 20, with file19.txt as the current file.
TEST(BatchRunner, ReportsProgressUpToTheTotal) {
    std::mutex mutex;
    std::vector<std::size_t> done;
    std::vector<std::string> current;
    Random random(5);
    RunSettings settings{.jobs = 3, .progress = [&](const RunProgress& progress) {
                             std::lock_guard guard(mutex);
                             EXPECT_EQ(progress.total, 20u);
                             done.push_back(progress.done);
                             current.emplace_back(progress.current);
                         }};
    runOverFiles<int>(names(20), random, settings,
                      [](std::size_t, const std::string&, Random&) { return 0; });
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(*std::max_element(done.begin(), done.end()), 20u);
    EXPECT_EQ(done.back(), 20u);
    EXPECT_EQ(current.back(), "file19.txt");
}

// The file a report names is the one that made its count: the last done in
// list order ("486/3000" names the 486th), not one a worker started ahead.
TEST(BatchRunner, ProgressNamesTheFileThatMadeTheCount) {
    // A report with done = 7 must name files[6], file6.txt.
    const std::vector<std::string> files = names(40);
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::string>> reports;
    Random random(5);
    RunSettings settings{.jobs = 4, .progress = [&](const RunProgress& progress) {
                             std::lock_guard guard(mutex);
                             reports.emplace_back(progress.done, progress.current);
                         }};
    runOverFiles<int>(files, random, settings, [](std::size_t index, const std::string&, Random&) {
        // Later files finish first, so workers run ahead.
        std::this_thread::sleep_for(std::chrono::microseconds(400 - 10 * index));
        return 0;
    });
    ASSERT_FALSE(reports.empty());
    for (const auto& [done, current] : reports) {
        if (done > 0) {
            EXPECT_EQ(current, files[done - 1]) << done;
        }
    }
}

// The operation would return 1, so an empty outcomes list shows it was never called, and an empty
// list does not count as cancelled.
TEST(BatchRunner, AnEmptyListRunsNothing) {
    Random random(5);
    const auto result = runOverFiles<int>(
        {}, random, RunSettings{}, [](std::size_t, const std::string&, Random&) { return 1; });
    EXPECT_TRUE(result.outcomes.empty());
    EXPECT_FALSE(result.cancelled);
}

}  // namespace
}  // namespace quillmark
