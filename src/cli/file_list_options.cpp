/*
 * Holds the options every file command shares and the state behind them: the file list, --jobs,
 * --line-ends with its environment default, and the stop flag and progress line of a run.
 * buildFileList takes FILE arguments first, then each --files-from list split by readNameList,
 * then the --from-dir scan, turning each name into an absolute entry through listEntry.
 * addLineEndsOption records each command's option in a static list that applyLineEndsEnvironment
 * walks once parsing ends. One atomic flag, given to installInterruptFlag and set by
 * stopIfOutputFailed, is both every CommandRun's cancel and what stopRequested reports.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/errors.h"
#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "filelist/entry_path.h"
#include "filelist/folder_scan.h"
#include "filelist/given_path.h"
#include "output/temporary_files.h"

namespace quillmark::cli {

// The match-all filter texts are stored before the options are added, so capture_default_str shows
// them in help and they stay in force when --ext or --name-regex is not given.
void addFileListOptions(CLI::App& command, FileListOptions& options, bool withFiles) {
    options.extensionFilter = std::string(kAllFilesExtensionFilter);
    options.regexFilter = std::string(kAllNamesRegexFilter);
    if (withFiles) {
        command.add_option("FILE", options.files, "Files to work on, in this order");
    }
    // expected(1) with TakeAll makes each --files-from take exactly one LIST, and a repeated
    // option adds its list after the earlier ones instead of replacing them.
    auto* filesFrom =
        command
            .add_option("--files-from", options.filesFrom,
                        "Also work on the files named in this list (- : the standard input), "
                        "one name a line, each taken exactly; after the FILE arguments")
            ->type_name("LIST")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // needs() makes -0 without --files-from a usage error.
    command
        .add_flag("-0,--null", options.nulSeparated,
                  "The --files-from lists separate names by NUL bytes (find -print0, fd -0)")
        ->needs(filesFrom);
    auto* fromDir =
        command
            .add_option("--from-dir", options.fromDir,
                        "Add the files of this folder that pass both filters, as \"++\" does")
            ->type_name("DIR");
    command
        .add_flag("--recursive", options.recursive,
                  "With --from-dir: its subfolders too, each after the files above it, in name "
                  "order (links and hidden folders are not entered)")
        ->needs(fromDir);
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

// Reads until end of file into one string, retrying a read that a signal cut short (EINTR); any
// other failure throws, naming source. The descriptor is left open for the caller to close.
std::string readAll(int fd, const std::string& source) {
    std::string bytes;
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return bytes;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("无法读取文件列表“" + source + "”：" + systemErrorText(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// A list entry for a name as given: absolute, "." and ".." parts folded.
// working: the working folder, asked for once a list rather than once a
// file, and only for a relative path.
std::string listEntry(const std::string& name, std::optional<std::filesystem::path>& working) {
    // The current folder is looked up only when the first relative name appears; an absolute name
    // gets an empty base. For example, "a/../b.txt" with a working folder of /home/u becomes
    // /home/u/b.txt.
    const std::filesystem::path given = pathFromUtf8(name);
    if (!given.is_absolute() && !working) {
        working = std::filesystem::current_path();
    }
    return toListSeparators(
        pathToUtf8(normalisedPath(given, working ? *working : std::filesystem::path())));
}

}  // namespace

// The whole list is read before it is split. With newline separators, "a\r\n\nb" gives "a\r" and
// "b": a CR stays part of the name and the empty line yields nothing.
std::vector<std::string> readNameList(const std::string& source, bool nulSeparated) {
    std::string bytes;
    if (source == "-") {
        bytes = readAll(STDIN_FILENO, "-");
    } else {
        const int fd = ::open(pathFromUtf8(source).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw Error("无法读取文件列表“" + source + "”：" + systemErrorText(errno));
        }
        // If readAll throws, the descriptor is closed and the error is rethrown to the caller.
        try {
            bytes = readAll(fd, source);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        if (end > start) {
            names.emplace_back(bytes, start, end - start);
        }
        // This skips the separator. After the last name, end equals the size, so start moves past
        // it and the loop ends; a trailing separator therefore adds no name.
        start = end + 1;
    }
    return names;
}

// Names are added in option order and never merged, so a file named twice appears twice. One
// working folder is shared by the whole list.
std::vector<std::string> buildFileList(const FileListOptions& options) {
    std::vector<std::string> list;
    std::optional<std::filesystem::path> working;
    for (const std::string& file : options.files) {
        list.push_back(listEntry(file, working));
    }
    for (const std::string& source : options.filesFrom) {
        for (const std::string& name : readNameList(source, options.nulSeparated)) {
            list.push_back(listEntry(name, working));
        }
    }
    // An empty --from-dir means the option was not given. The folder is made an entry like any
    // other name before it is scanned.
    if (!options.fromDir.empty()) {
        const FolderFilter filter(options.extensionFilter, options.regexFilter);
        const std::string folder = listEntry(options.fromDir, working);
        const auto entries =
            options.recursive ? scanFolderTree(folder, filter) : scanFolder(folder, filter);
        list.insert(list.end(), entries.begin(), entries.end());
    }
    return list;
}

void printMessage(const std::string& text) {
    std::cerr << messageText(text) << '\n';
}

// The range refuses an explicit 0, so 0 can only be the default, which means one job per core.
void addRunOptions(CLI::App& command, RunOptions& options) {
    command
        .add_option("--jobs", options.jobs,
                    "Work on N files at a time (default: one per core; 1: one after another)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
}

namespace {

// Matching is exact, so "LF" or "Crlf" returns nullopt.
std::optional<LineEndStyle> lineEndStyleNamed(std::string_view name) {
    if (name == "crlf") {
        return LineEndStyle::CrLf;
    }
    if (name == "lf") {
        return LineEndStyle::Lf;
    }
    if (name == "keep") {
        return LineEndStyle::Keep;
    }
    return std::nullopt;
}

// Each command's --line-ends, for the default the environment gives.
struct LineEndsBinding {
    const CLI::App* command;
    const CLI::Option* option;
    LineEndStyle* style;
};

std::vector<LineEndsBinding>& lineEndsBindings() {
    static std::vector<LineEndsBinding> bindings;
    return bindings;
}

}  // namespace

// CLI11 runs the IsMember check before the callback, so the lookup in the callback always finds a
// style. The binding keeps pointers to command, option and style, which must stay alive until
// applyLineEndsEnvironment has run.
CLI::Option* addLineEndsOption(CLI::App& command, LineEndStyle& style) {
    auto* option =
        command
            .add_option_function<std::string>(
                "--line-ends",
                [&style](const std::string& value) { style = *lineEndStyleNamed(value); },
                "Line ends of the files written: crlf (as the window writes them), lf, or keep "
                "(each line end as the file had it). Default: $" +
                    std::string(kLineEndsVariable) + " when set, else crlf")
            ->type_name("crlf|lf|keep")
            ->check(CLI::IsMember({"crlf", "lf", "keep"}));
    lineEndsBindings().push_back({&command, option, &style});
    return option;
}

// An unset or empty variable changes nothing. A bad value throws only when some binding is in use,
// so commands without --line-ends are not affected by it.
void applyLineEndsEnvironment() {
    const char* value = std::getenv(std::string(kLineEndsVariable).c_str());
    if (value == nullptr || *value == '\0') {
        return;
    }
    for (const LineEndsBinding& binding : lineEndsBindings()) {
        if (!binding.command->parsed() || binding.option->count() > 0) {
            continue;
        }
        // An option that needs another (check's --repair) is not in use without it.
        bool inUse = true;
        // An option with no needs counts as in use; with several needs, every one of them must
        // have been given.
        for (const CLI::Option* needed : binding.option->get_needs()) {
            inUse = inUse && needed->count() > 0;
        }
        if (!inUse) {
            continue;
        }
        const std::optional<LineEndStyle> style = lineEndStyleNamed(value);
        if (!style) {
            throw CLI::ValidationError(std::string(kLineEndsVariable),
                                       "环境变量" + std::string(kLineEndsVariable) + "的值“" +
                                           value + "”无效，可选的值：crlf、lf、keep");
        }
        *binding.style = *style;
    }
}

namespace {

// One flag for the whole process: Ctrl-C and failed output both set it, and nothing clears it.
std::atomic<bool> interruptRequested{false};

using Clock = std::chrono::steady_clock;

// Rounds to the nearest whole second: 125.6 becomes 126, which prints as "2:06".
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
    // False when stderr is not a terminal, so show prints nothing; clear(true) also sets it false
    // for good.
    bool enabled = ::isatty(STDERR_FILENO) != 0;
    Clock::time_point start = Clock::now();
    // Starts at the clock's epoch, so the 100 ms spacing check never holds back the first line.
    Clock::time_point last{};
    bool shown = false;
    // Guards every field, so show and clear never interleave their writes to stderr.
    std::mutex mutex;

    // Example: 300 of 1000 done after 2 s gives a rate of 150, and 700/150 ≈ 4.7 s left rounds to
    // 0:05. While done is 0 the rate is 0, so the time left is omitted. "\033[K" erases whatever
    // remains of the longer line before it.
    void show(const RunProgress& progress) {
        std::lock_guard guard(mutex);
        const auto now = Clock::now();
        if (!enabled || now - start < std::chrono::milliseconds(500) ||
            now - last < std::chrono::milliseconds(100)) {
            return;
        }
        last = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // elapsed is at least half a second by this point, so the division never divides by zero.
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
    // clear(false) erases the line but keeps it enabled, so the next show draws it again.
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

// The progress callback holds its own shared_ptr to the Line, so any copy of settings_ keeps the
// line alive.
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

// Both the C stdio error flag and the iostream state are checked, because output may have gone
// through either one.
void stopIfOutputFailed() {
    if (std::ferror(stdout) != 0 || !std::cout) {
        interruptRequested.store(true);
    }
}

bool stopRequested() {
    return interruptRequested.load();
}

// With no events requested and a zero timeout, poll returns at once and reports only conditions
// such as POLLERR, which a pipe shows once its reader has closed.
bool outputReaderGone() {
    pollfd out{.fd = STDOUT_FILENO, .events = 0, .revents = 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

void CommandRun::endProgress() {
    line_->clear();
}

// Output that goes to a file or a pipe does not mix with the line on stderr, so the line is left
// alone in that case.
void CommandRun::beforeOutput() {
    // Output to the same terminal would run on from the line.
    if (::isatty(STDOUT_FILENO) != 0) {
        line_->clear(false);
    }
}

}  // namespace quillmark::cli
