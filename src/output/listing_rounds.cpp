/*
 * Groups a file list into rounds by how often each file was listed before, and makes a round's
 * progress count within the whole run. A file is known by device and inode, or by its resolved
 * path when stat fails, so no round holds one file twice.
 */
#include "output/listing_rounds.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "common/fs_path.h"

namespace quillmark {
namespace {

// What tells a file apart whatever name it goes by: its device and inode;
// for a name that names no file, its resolved path.
using FileIdentity = std::tuple<bool, dev_t, ino_t, std::string>;

FileIdentity identityOf(const std::string& path) {
    const std::filesystem::path name = pathFromUtf8(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        return {true, info.st_dev, info.st_ino, std::string()};
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
    if (error) {
        resolved = name.lexically_normal();
    }
    return {false, 0, 0, pathToUtf8(resolved)};
}

}  // namespace

std::vector<std::vector<std::size_t>> listingRounds(const std::vector<std::string>& files) {
    std::vector<std::vector<std::size_t>> rounds;
    std::map<FileIdentity, std::size_t> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The count so far is the round: [a, b, a, a] gives {0, 1}, {2}, {3}.
        const std::size_t round = seen[identityOf(files[i])]++;
        if (round == rounds.size()) {
            rounds.emplace_back();
        }
        rounds[round].push_back(i);
    }
    return rounds;
}

RunSettings roundSettings(const RunSettings& run, std::size_t before, std::size_t total) {
    RunSettings shifted = run;
    if (run.progress) {
        // Captures run by reference, which must outlive the result; with before 5 and total 8,
        // done 2 reports 7 of 8.
        shifted.progress = [&run, before, total](const RunProgress& progress) {
            run.progress(RunProgress{before + progress.done, total, progress.current});
        };
    }
    return shifted;
}

}  // namespace quillmark
