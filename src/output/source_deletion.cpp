#include "output/source_deletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "common/fs_path.h"
#include "output/staged_file.h"

namespace quillmark {
namespace {

// One path, however often listed.
struct Source {
    std::string entry;
    std::vector<FileStamp> stamps;
    bool wanted = false;
};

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
    std::erase_if(unique, [](const Source& source) { return !source.wanted; });
    return unique;
}

bool gone(const std::string& entry) {
    struct stat info {};
    return ::lstat(pathFromUtf8(entry).c_str(), &info) != 0 && errno == ENOENT;
}

void deleteOne(const Source& source, SourceDeletion& deletion) {
    if (gone(source.entry)) {
        return;  // already deleted under another spelling, or by someone else
    }
    const FileStamp now = stampFile(source.entry);
    for (const FileStamp& stamp : source.stamps) {
        if (!(stamp == now)) {
            deletion.changed.push_back(source.entry);
            return;
        }
    }
    if (::unlink(pathFromUtf8(source.entry).c_str()) != 0) {
        deletion.undeleted.emplace_back(source.entry, reasonFor(errno));
        return;
    }
    ++deletion.deleted;
}

}  // namespace

SourceDeletion deleteSources(const std::vector<SourceToDelete>& sources, const RunSettings& run) {
    const std::vector<Source> unique = bySpelling(sources);
    std::vector<std::string> entries;
    entries.reserve(unique.size());
    for (const Source& source : unique) {
        entries.push_back(source.entry);
    }
    SourceDeletion deletion;
    // One file after another: deletions keep list order and a cancel takes
    // effect at the next file.
    RunSettings oneByOne = run;
    oneByOne.jobs = 1;
    Random unused(0);
    const std::size_t done = runFiles(
        entries, unused, oneByOne, [](std::size_t, Random&) {},
        [&](std::size_t index) { deleteOne(unique[index], deletion); });
    deletion.cancelled = done < unique.size();
    deletion.notReached = unique.size() - done;
    return deletion;
}

std::vector<std::string> entriesStillThere(const std::vector<std::string>& files) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        struct stat info {};
        if (::lstat(pathFromUtf8(file).c_str(), &info) == 0 && seen.insert(file).second) {
            kept.push_back(file);
        }
    }
    return kept;
}

}  // namespace quillmark
