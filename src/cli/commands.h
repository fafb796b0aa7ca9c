#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "encoding/line_ends.h"

namespace quillmark {
class UndoRecording;
class UndoStore;
}  // namespace quillmark

namespace quillmark::cli {

// Exit status of the command that ran: 0 success, 1 refused or some file
// failed (2, a usage error, is CLI11's business in main).
struct Context {
    int exitCode = 0;
};

// The file list of a command, in this order: FILE arguments, the names read
// from each --files-from list (one a line, or NUL-separated with -0), then
// the entries "++" would add for --from-dir with the two filter texts (with
// --recursive, those of its subfolders too). Every name is taken exactly as
// given and made an absolute entry, "." and ".." parts folded.
struct FileListOptions {
    std::vector<std::string> files;
    std::vector<std::string> filesFrom;  // "-": the standard input
    bool nulSeparated = false;
    std::string fromDir;
    std::string extensionFilter;
    std::string regexFilter;
    bool recursive = false;
};
void addFileListOptions(CLI::App& command, FileListOptions& options, bool withFiles);
// Throws quillmark::Error (a refused expression, an unreadable folder or
// list of names).
std::vector<std::string> buildFileList(const FileListOptions& options);
// The names of a list as --files-from reads it ("-": the standard input):
// each line, or each NUL-separated name, byte for byte; empty ones are no
// names. Throws quillmark::Error when it cannot be read.
std::vector<std::string> readNameList(const std::string& source, bool nulSeparated);

// --jobs N of every command that works over files: N files at a time
// (default: one per core; 1: one after another).
struct RunOptions {
    unsigned jobs = 0;
};
void addRunOptions(CLI::App& command, RunOptions& options);

// --line-ends crlf|lf|keep of every command that writes files: how the
// written files' line ends are written (CR LF, as the window writes them;
// keep: each as its source had it). The default is crlf, or the value of
// $QUILLMARK_LINE_ENDS, which applyLineEndsEnvironment puts in place once
// the command line is read; the option given wins.
inline constexpr std::string_view kLineEndsVariable = "QUILLMARK_LINE_ENDS";
CLI::Option* addLineEndsOption(CLI::App& command, LineEndStyle& style);
// For the command in use: the environment's default where its --line-ends
// was not given (and is in use: check's needs --repair). Throws
// CLI::ValidationError for a value that names no style.
void applyLineEndsEnvironment();

// The exit status of a command stopped by Ctrl-C.
inline constexpr int kInterruptedExit = 130;
// The exit status of a command whose reader went away (a closed pipe), as
// a pipeline expects of a program that SIGPIPE ended.
inline constexpr int kClosedOutputExit = 141;

// Output that cannot be written (a reader that went away, a full disk) stops
// the run as Ctrl-C does: call after writing to stdout while a run goes on.
void stopIfOutputFailed();
// Whether Ctrl-C or failed output asked a run to stop.
bool stopRequested();
// Whether stdout's reader went away (a pipe or socket closed at its end).
bool outputReaderGone();

// A command's run over its files: the threads asked for, Ctrl-C as a
// request to stop between files (a second one stops at once, removing
// temporary files), and, when stderr is a terminal and the run lasts, one
// progress line (done/total, rate, time left), cleared at the end.
class CommandRun {
  public:
    explicit CommandRun(const RunOptions& options);
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;
    ~CommandRun();

    const RunSettings& settings() const { return settings_; }
    bool interrupted() const;
    // Clears the progress line; call before printing results.
    void endProgress();
    // Clears the progress line for output printed while the run goes on; the
    // line comes back with the next progress.
    void beforeOutput();

  private:
    struct Line;
    std::shared_ptr<Line> line_;
    RunSettings settings_;
};

// Messages go to stderr, one per line, control characters escaped.
void printMessage(const std::string& text);

// The arguments after argv[0] as CLI11 is to read them, in order. An option
// that takes a value never takes the next option as it: "--opt=" gives the
// empty text, and a value that begins with "-" is written "--opt=VALUE"
// (a negative number may follow on its own). Throws CLI::ValidationError;
// scope is then the command whose arguments were being read.
std::vector<std::string> argumentsForParsing(const CLI::App& app, int argc, const char* const* argv,
                                             const CLI::App*& scope);

// Whole-number options read by the program's own rules: decimal only, used
// exactly; a number beyond the target's type is refused, naming it.
CLI::Option* addNumberOption(CLI::App& command, const std::string& name, long long& target,
                             const std::string& description);
CLI::Option* addNumberOption(CLI::App& command, const std::string& name,
                             std::optional<std::uint64_t>& target, const std::string& description);

// --no-undo of every writing command.
struct UndoOptions {
    bool noUndo = false;
};
void addUndoOption(CLI::App& command, UndoOptions& options);

// A writing command's run recorded as one undoable batch, unless --no-undo:
// made before the run's first change; at its end the batch is closed and
// what the user must know of it printed (the run cannot be undone, or
// which files cannot). The exit status stays the run's.
class CommandRecording {
  public:
    CommandRecording(const UndoOptions& options, std::string operation);
    ~CommandRecording();
    CommandRecording(const CommandRecording&) = delete;
    CommandRecording& operator=(const CommandRecording&) = delete;

  private:
    std::unique_ptr<UndoStore> store_;
    std::unique_ptr<UndoRecording> recording_;
};

void addListCommand(CLI::App& app, Context& context);
void addRenameCommand(CLI::App& app, Context& context);
void addCatCommand(CLI::App& app, Context& context);
void addCheckCommand(CLI::App& app, Context& context);
void addConvertCommand(CLI::App& app, Context& context);
void addMergeCommand(CLI::App& app, Context& context);
void addReplaceCommand(CLI::App& app, Context& context);
void addWatermarkCommand(CLI::App& app, Context& context);
void addSplitCommand(CLI::App& app, Context& context);
void addUndoCommand(CLI::App& app, Context& context);
void addEpubCommand(CLI::App& app, Context& context);

}  // namespace quillmark::cli
