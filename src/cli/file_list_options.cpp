#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/fs_path.h"
#include "filelist/entry_path.h"
#include "filelist/folder_scan.h"
#include "output/temporary_files.h"

namespace quillmark::cli {

void addFileListOptions(CLI::App& command, FileListOptions& options, bool withFiles) {
    options.extensionFilter = std::string(kAllFilesExtensionFilter);
    options.regexFilter = std::string(kAllNamesRegexFilter);
    if (withFiles) {
        command.add_option("FILE", options.files, "Files to work on, in this order");
    }
    command.add_option("--from-dir", options.fromDir,
                       "Add the files of this folder that pass both filters, as \"++\" does");
    command
        .add_option("--ext", options.extensionFilter,
                    "Extension filter text, e.g. \"*.txt,文本文件\"")
        ->capture_default_str();
    command
        .add_option("--name-regex", options.regexFilter,
                    "File-name expression filter text, e.g. \".*||所有文件\"")
        ->capture_default_str();
}

namespace {

// The absolute path with "." parts and doubled separators gone. ".." parts
// stay: folding them by text would ignore a symbolic link before them and
// name another file than the one the user named.
// working: the working folder, asked for once a list rather than once a
// file, and only for a relative path.
std::filesystem::path absoluteKeepingParents(const std::string& file,
                                             std::optional<std::filesystem::path>& working) {
    const std::filesystem::path given = pathFromUtf8(file);
    if (!given.is_absolute() && !given.empty() && !working) {
        working = std::filesystem::current_path();
    }
    const std::filesystem::path whole =
        given.is_absolute() || given.empty() ? std::filesystem::absolute(given) : *working / given;
    std::filesystem::path tidy;
    for (const auto& part : whole) {
        if (part != "." && !part.empty()) {
            tidy /= part;
        }
    }
    return tidy;
}

}  // namespace

std::vector<std::string> buildFileList(const FileListOptions& options) {
    std::vector<std::string> list;
    std::optional<std::filesystem::path> working;
    for (const std::string& file : options.files) {
        list.push_back(toListSeparators(pathToUtf8(absoluteKeepingParents(file, working))));
    }
    if (!options.fromDir.empty()) {
        const FolderFilter filter(options.extensionFilter, options.regexFilter);
        std::string folderText = pathToUtf8(absoluteKeepingParents(options.fromDir, working));
        // "dir/" normalises to "dir/"; the list joins with one separator itself.
        while (folderText.size() > 1 && folderText.back() == '/') {
            folderText.pop_back();
        }
        const auto entries = scanFolder(folderText, filter);
        list.insert(list.end(), entries.begin(), entries.end());
    }
    return list;
}

void printMessage(const std::string& text) {
    std::cerr << messageText(text) << '\n';
}

void addRunOptions(CLI::App& command, RunOptions& options) {
    command
        .add_option("--jobs", options.jobs,
                    "Work on N files at a time (default: one per core; 1: one after another)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
}

CLI::Option* addLineEndsOption(CLI::App& command, LineEndStyle& style) {
    return command
        .add_option_function<std::string>(
            "--line-ends",
            [&style](const std::string& value) {
                style = value == "lf"     ? LineEndStyle::Lf
                        : value == "keep" ? LineEndStyle::Keep
                                          : LineEndStyle::CrLf;
            },
            "Line ends of the files written: crlf (default, as the window writes them), lf, or "
            "keep (each line end as the file had it)")
        ->type_name("crlf|lf|keep")
        ->check(CLI::IsMember({"crlf", "lf", "keep"}));
}

namespace {

std::atomic<bool> interruptRequested{false};

using Clock = std::chrono::steady_clock;

std::string minutesAndSeconds(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

// The progress line: written at most ten times a second, and only once the
// run has lasted half a second.
struct CommandRun::Line {
    bool enabled = ::isatty(STDERR_FILENO) != 0;
    Clock::time_point start = Clock::now();
    Clock::time_point last{};
    bool shown = false;
    std::mutex mutex;

    void show(const RunProgress& progress) {
        std::lock_guard guard(mutex);
        const auto now = Clock::now();
        if (!enabled || now - start < std::chrono::milliseconds(500) ||
            now - last < std::chrono::milliseconds(100)) {
            return;
        }
        last = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const double rate = progress.done / elapsed;
        std::string text = "\r" + std::to_string(progress.done) + "/" +
                           std::to_string(progress.total) + "  " +
                           std::to_string(static_cast<long long>(rate + 0.5)) + " 个/秒";
        if (rate > 0) {
            text += "  剩余 " + minutesAndSeconds((progress.total - progress.done) / rate);
        }
        text += "\033[K";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        shown = true;
    }
    void clear(bool forGood = true) {
        std::lock_guard guard(mutex);
        if (shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shown = false;
        }
        enabled = enabled && !forGood;
    }
};

CommandRun::CommandRun(const RunOptions& options) : line_(std::make_shared<Line>()) {
    installInterruptFlag(&interruptRequested);
    settings_.jobs = options.jobs;
    settings_.cancel = &interruptRequested;
    settings_.progress = [line = line_](const RunProgress& progress) { line->show(progress); };
}

CommandRun::~CommandRun() {
    endProgress();
}

bool CommandRun::interrupted() const {
    return interruptRequested.load();
}

void stopIfOutputFailed() {
    if (std::ferror(stdout) != 0 || !std::cout) {
        interruptRequested.store(true);
    }
}

bool stopRequested() {
    return interruptRequested.load();
}

bool outputReaderGone() {
    pollfd out{.fd = STDOUT_FILENO, .events = 0, .revents = 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

void CommandRun::endProgress() {
    line_->clear();
}

void CommandRun::beforeOutput() {
    // Output to the same terminal would run on from the line.
    if (::isatty(STDOUT_FILENO) != 0) {
        line_->clear(false);
    }
}

}  // namespace quillmark::cli
