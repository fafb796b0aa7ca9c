/*
 * Registers the replace subcommand. It finds and replaces text across the listed files, or instead
 * applies a whole-text conversion (--special), shows the first match without writing (--test), or
 * lists the saved plans (--list-plans). settingsFrom builds the settings in three layers: the
 * ReplaceSettings defaults, then a plan read by its caption from the plan file, then any options
 * given. runReplaceCommand builds the file list, opens an undo recording named after the operation
 * and runs the engine. The engine hands back preview rows file by file through a callback that
 * prints them as tab-separated path, offset, found text and replacement. Notices follow, and the
 * exit code reports cancellation, refusal, an empty search and any file left alone.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/errors.h"
#include "replace/replace_engine.h"
#include "replace/replace_plan.h"
#include "replace/replace_run.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

// Each setting has a pair of flags (regex/literal, case/ignore-case, multiline/no-multiline), so
// settingsFrom can tell an option that was not given from one that was turned off;
// addReplaceCommand makes each pair exclusive.
struct ReplaceOptions {
    FileListOptions list;
    RunOptions run;
    LineEndStyle lineEnds = LineEndStyle::CrLf;
    std::string find;
    std::string replacement;
    bool regex = false;
    bool literal = false;
    bool caseSensitive = false;
    bool ignoreCase = false;
    bool multiLine = false;
    bool noMultiLine = false;
    std::string mode = "preview-replace";
    std::string plan;
    // Starts at kReplacePlanFile, and capture_default_str shows that value in the help.
    std::string planFile = std::string(kReplacePlanFile);
    bool listPlans = false;
    std::string special;
    bool test = false;
    UndoOptions undo;
    // Which of the value options were given, so that they override a plan.
    const CLI::Option* findOption = nullptr;
    const CLI::Option* replaceOption = nullptr;
    const CLI::Option* planOption = nullptr;
};

const std::map<std::string, ReplaceMode>& modeNames() {
    // The keys are the accepted --mode values; the map also gives runReplaceCommand the
    // ReplaceMode to put in the settings.
    static const std::map<std::string, ReplaceMode> names = {
        {"preview", ReplaceMode::PreviewOnly},
        {"preview-replace", ReplaceMode::PreviewAndReplace},
        {"replace", ReplaceMode::ReplaceCounting},
        {"direct", ReplaceMode::Direct},
        {"plain", ReplaceMode::Plain},
    };
    return names;
}

const std::map<std::string, SpecialConversion>& specialNames() {
    static const std::map<std::string, SpecialConversion> names = {
        {"upper", SpecialConversion::Upper},     {"lower", SpecialConversion::Lower},
        {"title", SpecialConversion::Title},     {"full", SpecialConversion::FullWidth},
        {"half", SpecialConversion::HalfWidth},  {"hant", SpecialConversion::Traditional},
        {"hans", SpecialConversion::Simplified},
    };
    return names;
}

template <typename Value>
std::vector<std::string> keys(const std::map<std::string, Value>& map) {
    std::vector<std::string> result;
    for (const auto& entry : map) {
        result.push_back(entry.first);
    }
    return result;
}

// The plan the window lists under this caption (the first of equal ones),
// read from the plan file (./ReplacePlan.ini unless --plan-file names
// another), which is never created or written here.
PlanSettings planNamed(const std::string& file, const std::string& name) {
    // Captions are compared as UTF-32 strings, so a match needs the same code points; the first
    // matching plan in the file is used.
    const std::u32string caption = utf8ToU32(name);
    for (const ListedPlan& plan : readListedPlans(file)) {
        if (plan.caption == caption) {
            // Bad flag lines are reported, but the plan is still used.
            if (!plan.settings.badFlagLines.empty()) {
                printMessage(badFlagNotice(plan.settings.badFlagLines).text);
            }
            return plan.settings;
        }
    }
    // Reached only when no caption matches; the Error carries the file and the plan name.
    throw Error("“" + file + "”中没有名为“" + name + "”的方案");
}

// The window's start-up state, then the plan, then the options given.
ReplaceSettings settingsFrom(const ReplaceOptions& o) {
    ReplaceSettings settings;
    // Whether --plan was given decides this, not the value it holds.
    if (o.planOption->count() > 0) {
        const PlanSettings plan = planNamed(o.planFile, o.plan);
        // value_or keeps the default for any field the plan leaves unset.
        settings.find = plan.find.value_or(settings.find);
        settings.replacement = plan.replace.value_or(settings.replacement);
        settings.regular = plan.regular.value_or(settings.regular);
        settings.caseSensitive = plan.caseSensitive.value_or(settings.caseSensitive);
        settings.multiLine = plan.multiLine.value_or(settings.multiLine);
    }
    if (o.findOption->count() > 0) {
        settings.find = utf8ToU32(o.find);
    }
    if (o.replaceOption->count() > 0) {
        settings.replacement = utf8ToU32(o.replacement);
    }
    // A setting changes only when one of its pair was given; e.g. --literal alone sets regular to
    // false, even over a plan that turned it on.
    if (o.regex || o.literal) {
        settings.regular = o.regex;
    }
    if (o.caseSensitive || o.ignoreCase) {
        settings.caseSensitive = o.caseSensitive;
    }
    if (o.multiLine || o.noMultiLine) {
        settings.multiLine = o.multiLine;
    }
    // at() finds the mode because --mode is checked by IsMember against this same map.
    settings.mode = modeNames().at(o.mode);
    settings.lineEnds = o.lineEnds;
    return settings;
}

// Rows go out as the files finish, in list order: a run that finds
// millions holds no more of them than a few files give.
void printRows(const std::vector<ReplacePreviewRow>& rows) {
    // 1U << 20 is 1,048,576 bytes: once the buffer passes that size it is written and cleared, and
    // the rest goes out after the loop.
    std::string out;
    for (const ReplacePreviewRow& row : rows) {
        out += tsvField(row.path) + '\t' + std::to_string(row.offset) + '\t' +
               tsvField(u32ToUtf8(row.found)) + '\t' + tsvField(u32ToUtf8(row.replacement)) + '\n';
        if (out.size() > (1U << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Read, Written and Unchanged are the statuses that count as handled; a file with any other status
// makes the exit 1.
bool anyFileLeftAlone(const ReplaceResult& result) {
    for (const ReplaceFileOutcome& file : result.files) {
        if (file.status != ReplaceFileStatus::Read && file.status != ReplaceFileStatus::Written &&
            file.status != ReplaceFileStatus::Unchanged) {
            return true;
        }
    }
    return false;
}

int runTest(const std::vector<std::string>& files, const ReplaceSettings& settings,
            CommandRun& run) {
    const ReplaceTestResult result = testReplace(files, settings, run.settings());
    run.endProgress();
    for (const Notice& notice : result.notices) {
        printMessage(notice.text);
    }
    // The notices are printed before the interruption test, so a cancelled test still shows what
    // it found.
    if (run.interrupted()) {
        return kInterruptedExit;
    }
    // Exit 0 needs a match and exactly one notice; a second notice of any kind makes it 1.
    return result.found && result.notices.size() == 1 ? 0 : 1;
}

// The captions the window would list, one a line, in its order.
int printPlans(const std::string& file) {
    for (const ListedPlan& plan : readListedPlans(file)) {
        // Writes only the captions, in the order readListedPlans returns them.
        std::fputs((tsvField(u32ToUtf8(plan.caption)) + '\n').c_str(), stdout);
    }
    return 0;
}

int runReplaceCommand(const ReplaceOptions& o) {
    // Tested before settingsFrom, so --list-plans reads no --plan and touches no file.
    if (o.listPlans) {
        return printPlans(o.planFile);
    }
    const ReplaceSettings settings = settingsFrom(o);
    const std::vector<std::string> files = buildFileList(o.list);
    // --special names the undo batch after its conversion; at() finds it because --special is
    // checked by IsMember.
    const CommandRecording recording(
        o.undo, o.special.empty()
                    ? std::string("替换")
                    : std::string(specialConversionName(specialNames().at(o.special))));
    CommandRun run(o.run);
    // Returns before runReplace is called, although the recording and the run are already open.
    if (o.test) {
        return runTest(files, settings, run);
    }
    const ReplaceResult result =
        o.special.empty()
            ? runReplace(files, settings, run.settings(),
                         [&run](std::vector<ReplacePreviewRow>& rows) {
                             // For each batch of rows, beforeOutput runs first, then the rows are
                             // printed, then stopIfOutputFailed is called.
                             run.beforeOutput();
                             printRows(rows);
                             stopIfOutputFailed();
                         })
            : runSpecialReplace(files, specialNames().at(o.special), run.settings(), o.lineEnds);
    // stdout is flushed so that the streamed rows are out before progress ends and the notices
    // print.
    std::fflush(stdout);
    run.endProgress();
    for (const Notice& notice : result.notices) {
        printMessage(notice.text);
    }
    if (result.cancelled) {
        return kInterruptedExit;
    }
    // Only the counting modes without --special can report that nothing was found; Direct and
    // Plain rewrite without counting, so a zero there says nothing.
    const bool counts = o.special.empty() && settings.mode != ReplaceMode::Direct &&
                        settings.mode != ReplaceMode::Plain;
    const bool nothingFound = counts && result.found == 0;
    // Any one of a refusal, an empty search, a file left alone or a file that lost its owner or
    // mode makes the exit 1.
    return result.refused || nothingFound || anyFileLeftAlone(result) || result.notKept > 0 ? 1 : 0;
}

}  // namespace

void addReplaceCommand(CLI::App& app, Context& context) {
    auto* command =
        app.add_subcommand("replace",
                           "Find and replace in the files, rewriting them in place; preview rows "
                           "(path, offset, found, replacement) on stdout");
    auto o = std::make_shared<ReplaceOptions>();
    addFileListOptions(*command, o->list, true);
    addRunOptions(*command, o->run);
    addLineEndsOption(*command, o->lineEnds);
    // The returned Option is kept so settingsFrom can ask whether --find was given.
    o->findOption = command->add_option("--find", o->find, "The text or expression to find");
    o->replaceOption = command->add_option(
        "--replace", o->replacement,
        "The replacement: \\1, \\g<name>, \\n and the like, except in --mode plain");
    auto* regex = command->add_flag("--regex", o->regex, "Find a regular expression (default)");
    // excludes() makes CLI11 reject --regex and --literal together; the same holds for the two
    // pairs below.
    command->add_flag("--literal", o->literal, "Find the text as written, with case")
        ->excludes(regex);
    auto* withCase = command->add_flag("--case", o->caseSensitive, "Match case (expressions only)");
    command->add_flag("--ignore-case", o->ignoreCase, "Ignore case (default)")->excludes(withCase);
    auto* multi = command->add_flag("--multiline", o->multiLine,
                                    "^ and $ at every line (default; expressions only)");
    command->add_flag("--no-multiline", o->noMultiLine, "^ and $ at the text's ends only")
        ->excludes(multi);
    command
        ->add_option("--mode", o->mode,
                     "preview: rows only; preview-replace: rows and rewrite (default); replace: "
                     "rewrite and count; direct: rewrite without counting; plain: plain text, "
                     "replacement as written")
        ->check(CLI::IsMember(keys(modeNames())));
    o->planOption = command->add_option(
        "--plan", o->plan, "A plan of the plan file by its name; options given override it");
    command
        ->add_option("--plan-file", o->planFile,
                     "The plan file --plan and --list-plans read (never written), e.g. the "
                     "window's ~/.local/share/quillmark/ReplacePlan.ini")
        ->type_name("PATH")
        ->capture_default_str();
    command->add_flag("--list-plans", o->listPlans,
                      "Print the plans' names as the window lists them, one a line; work on no "
                      "file");
    auto* special =
        command
            ->add_option("--special", o->special,
                         "A whole-text conversion instead: upper, lower, title, full, half, "
                         "hant (simplified to traditional), hans (traditional to simplified)")
            ->check(CLI::IsMember(keys(specialNames())));
    // --test cannot be combined with --special, since runTest only runs the find settings.
    command->add_flag("--test", o->test, "Show the first match with its context; write nothing")
        ->excludes(special);
    addUndoOption(*command, o->undo);
    command->callback([o, &context] { context.exitCode = runReplaceCommand(*o); });
}

}  // namespace quillmark::cli
