#include "output/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "common/temporary_name.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOurNames = "quillmark";

std::mutex sweptMutex;
std::set<std::string> swept;
std::atomic<std::size_t> sweeps{0};

// The program a link in /proc names, without the mark of a replaced file.
std::string linkTarget(const std::string& link) {
    std::error_code error;
    std::string target = fs::read_symlink(link, error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) {
        target.resize(target.size() - kDeleted.size());
    }
    return error ? std::string() : target;
}

bool isOurProgram(const std::string& program) {
    static const std::string self = linkTarget("/proc/self/exe");
    return (!self.empty() && program == self) ||
           fs::path(program).filename().string().starts_with(kOurNames);
}

// A regular file, not followed if it is a link, removed from the open folder.
void removeIfStale(int folder, const char* name) {
    const std::optional<long> process = temporaryNameProcess(name);
    if (!process || isLivingProcessOfOurs(*process)) {
        return;
    }
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    // Failing to tidy up is no failure of the run; the next run tries again.
    ::unlinkat(folder, name, 0);
}

void sweep(const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        removeIfStale(::dirfd(listing), entry->d_name);
    }
    ::closedir(listing);
}

}  // namespace

bool isLivingProcessOfOurs(long processId) {
    if (processId == static_cast<long>(::getpid())) {
        return true;
    }
    const auto pid = static_cast<pid_t>(processId);
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(processId);
    if (const std::string program = linkTarget(proc + "/exe"); !program.empty()) {
        return isOurProgram(program);
    }
    // No executable to look at (another user's process, a zombie): its name.
    std::ifstream comm(proc + "/comm");
    std::string name;
    if (!std::getline(comm, name)) {
        return true;
    }
    return name.starts_with(kOurNames);
}

void sweepStaleTemporariesOnce(const fs::path& folder) {
    {
        const std::lock_guard lock(sweptMutex);
        if (!swept.insert(folder.string()).second) {
            return;
        }
    }
    ++sweeps;
    sweep(folder);
}

void forgetSweptFolders() {
    const std::lock_guard lock(sweptMutex);
    swept.clear();
}

std::size_t folderSweepCount() {
    return sweeps.load();
}

}  // namespace quillmark
