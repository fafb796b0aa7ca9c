/*
 * Implements the cat command, which decodes one file by the reading rule and streams its text as
 * UTF-8 to stdout, with an optional label line on stderr. addCatCommand binds the options to a
 * shared CatOptions, and its callback runs runCat. runCat passes each decoded piece to Output,
 * which records whether every write succeeded and reports that when it flushes.
 */
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "encoding/text_file.h"

namespace quillmark::cli {
namespace {

struct CatOptions {
    std::string file;
    // Defaults to the GBK fallback; capture_default_str shows this value in the help.
    std::string fallback = std::string(kGbkFallback);
    bool showLabel = false;
};

// Remembers a failed write, so the command can say so.
class Output {
  public:
    void write(std::string_view bytes) {
        // After the first short write ok_ stays false, and the short-circuit skips every later
        // fwrite.
        ok_ = ok_ && std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    }
    // Flushing first means a failure in bytes still held in stdio's buffer also counts.
    bool finish() { return std::fflush(stdout) == 0 && ok_; }

  private:
    bool ok_ = true;
};

// The text is streamed, never held whole: a novel costs a few pieces of
// memory, and the page faults of a text-sized buffer are saved.
int runCat(const CatOptions& options) {
    Output output;
    TextFileInfo info;
    try {
        info = streamTextFileAsUtf8(options.file, options.fallback,
                                    [&output](std::string_view bytes) { output.write(bytes); });
    } catch (const TextFileError& error) {
        printMessage(error.what());
        return 1;
    }
    if (!output.finish()) {
        // A reader that has gone away ends the command with kClosedOutputExit and prints no
        // message.
        if (outputReaderGone()) {
            return kClosedOutputExit;
        }
        printMessage("无法写出到标准输出");
        return 1;
    }
    // The label line comes only after the whole text was written; when no label was detected, the
    // field is empty.
    if (options.showLabel) {
        std::cerr << tsvField(info.label.value_or("")) << '\t'
                  << (info.usedFallback ? "fallback" : "strict") << '\n';
    }
    return 0;
}

}  // namespace

void addCatCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "cat", "Decode FILE by the reading rule and print its text as UTF-8 with LF line ends");
    // Shared so the options outlive this function; the callback holds the only other reference.
    auto options = std::make_shared<CatOptions>();
    command->add_option("FILE", options->file, "The file to decode")->required();
    command
        ->add_option("--fallback", options->fallback,
                     "Label to decode with when the detected one fails")
        ->capture_default_str();
    command->add_flag("--show-label", options->showLabel,
                      "Print the detected label and \"fallback\" or \"strict\" on stderr, "
                      "tab-separated");
    command->callback([options, &context] { context.exitCode = runCat(*options); });
}

}  // namespace quillmark::cli
