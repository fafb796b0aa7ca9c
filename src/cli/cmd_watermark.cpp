/*
 * Registers the watermark subcommand, which inserts a text watermark into the listed files, or
 * with --preview prints sample watermarks and writes nothing. settingsFrom turns the options into
 * WatermarkSettings, and interference codes are enabled only when --codes or --code-chars is
 * given. run makes one Random generator and passes it to preview or insert; --seed seeds it, so a
 * run can be repeated. insert checks the files and settings before opening an undo recording, then
 * inserts and reports through notices and the exit code.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "text/utf.h"
#include "watermark/watermark_insertion.h"

namespace quillmark::cli {
namespace {

// The defaults here are what settingsFrom uses for any option not given; seed stays empty unless
// --seed is given.
struct WatermarkOptions {
    FileListOptions files;
    RunOptions run;
    LineEndStyle lineEnds = LineEndStyle::CrLf;
    std::string text;
    int shift = 0;
    int codes = 7;
    std::string codeChars;
    long long codeMin = 1;
    long long codeMax = 2;
    int codeAt = 3;
    int fileAt = 0;
    long long count = 1;
    int lineAt = 0;
    long long linePos = 5;
    std::optional<std::uint64_t> seed;
    bool preview = false;
    UndoOptions undo;
};

// The settings as the window would start with them, changed by the options;
// nothing after printing why they cannot be used.
std::optional<WatermarkSettings> settingsFrom(const CLI::App& command, const WatermarkOptions& o) {
    WatermarkSettings settings;
    settings.lineEnds = o.lineEnds;
    WatermarkText& w = settings.watermark;
    w.text = utf8ToU32(o.text);
    w.shift = o.shift;
    InterferenceSettings& codes = w.interference;
    // The default of 7 for codes does not enable interference by itself; one of the two options
    // has to appear.
    codes.enabled = command.count("--codes") > 0 || command.count("--code-chars") > 0;
    // -1 selects the typed characters in place of a numbered code set, which is why --codes and
    // --code-chars exclude each other.
    codes.codeSet = command.count("--code-chars") > 0 ? -1 : o.codes;
    codes.typedCharacters = utf8ToU32(o.codeChars);
    codes.placement = o.codeAt;
    // Both lengths go through the same check. A refusal stops the command only when codes are
    // enabled, so an out-of-range length is ignored otherwise. Negative values are clamped to 0
    // before the cast to size_t: -3 becomes 0.
    for (auto [length, target] :
         {std::pair{o.codeMin, &codes.minLength}, std::pair{o.codeMax, &codes.maxLength}}) {
        if (const auto refusal = checkCodeLength(std::to_string(length), length);
            codes.enabled && refusal) {
            printMessage(refusal->text);
            return std::nullopt;
        }
        *target = static_cast<std::size_t>(std::max(length, 0LL));
    }
    settings.placement = {.fileLocation = o.fileAt,
                          .count = o.count,
                          .lineLocation = o.lineAt,
                          .fixedPosition = o.linePos};
    return settings;
}

int preview(const WatermarkSettings& settings, Random& random) {
    // The settings are checked here, so an unusable combination prints why and exits 1 before any
    // sample is drawn.
    if (const auto refusal = checkWatermarkSettings(settings, false)) {
        printMessage(refusal->text);
        return 1;
    }
    const std::vector<std::u32string> samples = watermarkSamples(settings.watermark, random);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples are numbered from 0, and each is a tab-separated row.
        std::cout << i << '\t' << tsvField(u32ToUtf8(samples[i])) << '\n';
    }
    return 0;
}

int insert(const WatermarkOptions& options, const WatermarkSettings& settings, Random& random) {
    const std::vector<std::string> files = buildFileList(options.files);
    // Checked before the recording is opened, so a refused insertion leaves no undo batch.
    if (const auto refusal = checkWatermarkInsertion(files, settings)) {
        printMessage(refusal->text);
        return 1;
    }
    const CommandRecording recording(options.undo, "插入水印");
    CommandRun commandRun(options.run);
    const WatermarkInsertion result =
        insertWatermarks(files, settings, random, commandRun.settings());
    commandRun.endProgress();
    for (const Notice& notice : watermarkInsertionNotices(result)) {
        printMessage(notice.text);
    }
    if (result.cancelled) {
        return kInterruptedExit;
    }
    // A file that lost its owner or mode is named above, and no success.
    return result.unchanged.empty() && result.notKept.empty() ? 0 : 1;
}

int run(const CLI::App& command, const WatermarkOptions& options) {
    const auto settings = settingsFrom(command, options);
    if (!settings) {
        return 1;
    }
    // The generator is made once and shared, so with a fixed --seed the same draws repeat in the
    // same order.
    Random random = options.seed ? Random(*options.seed) : makeSystemSeededRandom();
    return options.preview ? preview(*settings, random) : insert(options, *settings, random);
}

}  // namespace

void addWatermarkCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand("watermark", "Insert a text watermark into the files");
    auto o = std::make_shared<WatermarkOptions>();
    addFileListOptions(*command, o->files, true);
    addRunOptions(*command, o->run);
    addLineEndsOption(*command, o->lineEnds);
    command->add_option("--text", o->text, "The watermark text")->required();
    command->add_option("--shift", o->shift, "Transformation 0-9 (0: none)")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    auto* codes = command->add_option("--codes", o->codes, "Interference codes from code set 0-7")
                      ->check(CLI::Range(0, 7));
    auto* codeChars = command->add_option("--code-chars", o->codeChars,
                                          "Interference codes from these characters");
    codes->excludes(codeChars);
    addNumberOption(*command, "--code-min", o->codeMin, "Shortest interference code");
    addNumberOption(*command, "--code-max", o->codeMax, "Longest interference code");
    command->add_option("--code-at", o->codeAt, "Where codes go, 0-4 (3: between characters)")
        ->check(CLI::Range(0, 4))
        ->capture_default_str();
    command->add_option("--file-at", o->fileAt, "Place in each file, 0-7 (0: the very start)")
        ->check(CLI::Range(0, 7))
        ->capture_default_str();
    addNumberOption(*command, "--count", o->count,
                    "Watermarks in the middle of a file (--file-at 6)");
    command->add_option("--line-at", o->lineAt, "Place in a line, 0-5 (0: its start)")
        ->check(CLI::Range(0, 5))
        ->capture_default_str();
    addNumberOption(*command, "--line-pos", o->linePos,
                    "Characters before the watermark (--line-at 2)");
    addNumberOption(*command, "--seed", o->seed, "Seed of the random draws, to repeat a run");
    command->add_flag("--preview", o->preview, "Print 23 sample watermarks; write nothing");
    addUndoOption(*command, o->undo);
    // The command is captured so that settingsFrom can count which options were given.
    command->callback([o, command, &context] { context.exitCode = run(*command, *o); });
}

}  // namespace quillmark::cli
