/*
 * Deletes sources through an output batch after merging listings of the same path, then sorts each
 * merged path's batch result into counts and lists. entriesStillThere separately filters a list
 * down to entries that exist, each once.
 */
#include "output/source_deletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "common/fs_path.h"

namespace quillmark {
namespace {

// One path, however often listed.
struct Source {
    std::string entry;
    std::vector<FileStamp> stamps;
    bool wanted = false;
};

// Merges listings by exact spelling in first-seen order: listings a (unwanted), b, a (wanted) give
// a with both stamps, then b.
std::vector<Source> bySpelling(const std::vector<SourceToDelete>& sources) {
    std::vector<Source> unique;
    std::map<std::string, std::size_t> at;
    for (const SourceToDelete& source : sources) {
        auto [it, fresh] = at.emplace(source.entry, unique.size());
        if (fresh) {
            unique.push_back({source.entry, {}, false});
        }
        Source& same = unique[it->second];
        same.stamps.push_back(source.stamp);
        same.wanted = same.wanted || source.wanted;
    }
    // Dropped only after merging, so an unwanted listing's stamp still guards a wanted listing of
    // the same path.
    std::erase_if(unique, [](const Source& source) { return !source.wanted; });
    return unique;
}

}  // namespace

SourceDeletion deleteSources(const std::vector<SourceToDelete>& sources, const RunSettings& run,
                             OutputBatch& batch) {
    const std::vector<Source> unique = bySpelling(sources);
    std::vector<std::size_t> positions;
    positions.reserve(unique.size());
    for (std::size_t i = 0; i < unique.size(); ++i) {
        // The batch may hold other changes, so each result is read back at the position it
        // returned, not at i.
        positions.push_back(batch.addDeletion(i, unique[i].entry, unique[i].stamps));
    }
    batch.commit(run);
    SourceDeletion deletion;
    for (std::size_t i = 0; i < unique.size(); ++i) {
        const OutputResult& result = batch.results()[positions[i]];
        switch (result.status) {
            case OutputStatus::Done:
                ++deletion.deleted;
                break;
            case OutputStatus::Changed:
                deletion.changed.push_back(unique[i].entry);
                break;
            case OutputStatus::Failed:
                deletion.undeleted.emplace_back(unique[i].entry, result.reason);
                break;
            case OutputStatus::NotReached:
                deletion.cancelled = true;
                ++deletion.notReached;
                break;
            // An entry already gone counts nowhere, not even as deleted.
            case OutputStatus::Gone:
                break;
        }
    }
    return deletion;
}

std::vector<std::string> entriesStillThere(const std::vector<std::string>& files) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        struct stat info {};
        // lstat, so a symbolic link counts as there even when what it names is gone; only existing
        // entries go into seen.
        if (::lstat(pathFromUtf8(file).c_str(), &info) == 0 && seen.insert(file).second) {
            kept.push_back(file);
        }
    }
    return kept;
}

}  // namespace quillmark
