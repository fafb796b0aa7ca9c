/*
 * Registers the rename subcommand, which renames the listed files by exactly one of several rules.
 * After parsing, run checks that exactly one rule was chosen and refuses entries that are not
 * files. It then asks the matching preview function for rows. With --dry-run it marks the rows the
 * run would refuse and prints them; otherwise it renames through renameFiles under an undo
 * recording and progress display. Rows go to stdout as five tab-separated fields, and reasons and
 * the summary go through printMessage. The exit code is kInterruptedExit for a cancelled run, 0
 * only when the summary is informational, and 1 otherwise.
 */
#include <iostream>
#include <map>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "output/no_replace_rename.h"
#include "rename/rename_execution.h"
#include "rename/rename_rules.h"

namespace quillmark::cli {
namespace {

// Every rule's parameters sit side by side here; preview reads only the ones of the rule
// chosenRule picked.
struct RenameOptions {
    FileListOptions files;
    RunOptions run;
    bool dryRun = false;
    std::string rule;
    RenameFindReplace findReplace;
    RenameIndex index;
    std::string prefix;
    std::string suffix;
    RenameInsert insert;
    RenameDelete deletion;
    RenameExtension extension;
    UndoOptions undo;
};

// The rule names of --rule, in the order of the window's rule drop-down.
const std::map<std::string, std::size_t>& ruleNames() {
    // std::map sorts by key, so the --rule choices come out alphabetically, while the mapped
    // number indexes renameRuleEntries(); e.g. "hans" gives entry 5.
    static const std::map<std::string, std::size_t> names{{"upper", 0}, {"lower", 1}, {"title", 2},
                                                          {"full", 3},  {"half", 4},  {"hans", 5},
                                                          {"hant", 6}};
    return names;
}

void printRows(const std::vector<RenameRow>& rows) {
    for (const RenameRow& row : rows) {
        // Field order is folder, old name, new base, extension, mark; the mark is set by dryRun or
        // run before this is called.
        std::cout << tsvField(row.folder) << '\t' << tsvField(row.oldName) << '\t'
                  << tsvField(row.newBase) << '\t' << tsvField(row.extension) << '\t'
                  << tsvField(row.mark) << '\n';
    }
}

// The list holds files: an entry that is a folder or another kind of entry
// is refused before anything is renamed.
bool refuseEntriesThatAreNoFiles(const std::vector<std::string>& list) {
    // Every entry is checked and named, not only the first, and any refusal stops the command
    // before a preview is built.
    bool refused = false;
    for (const std::string& entry : list) {
        if (const auto reason = notAFileToRename(entry)) {
            printMessage(entry + ": " + *reason + "，不能更名");
            refused = true;
        }
    }
    return refused;
}

// The one rule the options chose, or a usage error.
std::string chosenRule(const CLI::App& command) {
    // count() is how often the option appeared, so an option given with an empty value still
    // counts as chosen.
    const auto given = [&](const char* name) { return command.count(name) > 0; };
    std::vector<std::string> chosen;
    for (const char* rule :
         {"--rule", "--find", "--index", "--insert", "--delete-from", "--ext-filter"}) {
        if (given(rule)) {
            chosen.emplace_back(rule);
        }
    }
    // Prefix and suffix together are one rule, so giving both counts once.
    if (given("--prefix") || given("--suffix")) {
        chosen.emplace_back("--prefix/--suffix");
    }
    // E.g. "--find a --index #" gives two rules and is rejected; giving no rule gives zero and is
    // rejected too.
    if (chosen.size() != 1) {
        throw CLI::ValidationError("rename", "请给出一种且只给出一种更名规则（给出了" +
                                                 std::to_string(chosen.size()) + "种）");
    }
    // A forgotten target would silently strip the extensions.
    if (chosen.front() == "--ext-filter" && !given("--ext-to")) {
        throw CLI::ValidationError(
            "rename", "“--ext-filter”需要与“--ext-to”一起使用（--ext-to= 去掉扩展名）");
    }
    return chosen.front();
}

RenamePreview preview(const std::string& rule, const RenameOptions& o,
                      const std::vector<std::string>& list) {
    if (rule == "--rule") {
        // at() finds the name because --rule is checked by IsMember against the keys of this same
        // map.
        return previewRenameRule(list, renameRuleEntries()[ruleNames().at(o.rule)]);
    }
    if (rule == "--find") {
        return previewRenameFindReplace(list, o.findReplace);
    }
    if (rule == "--index") {
        return previewRenameIndex(list, o.index);
    }
    if (rule == "--insert") {
        return previewRenameInsert(list, o.insert);
    }
    if (rule == "--delete-from") {
        return previewRenameDelete(list, o.deletion);
    }
    if (rule == "--ext-filter") {
        return previewRenameExtension(list, o.extension);
    }
    // Only --prefix/--suffix is left by this point; either one not given is an empty string.
    return previewRenamePrefixSuffix(list, o.prefix, o.suffix);
}

// The rows as the run would mark them: "×" for what it would refuse, named
// with the reason as the run names it; 1 when it would refuse any.
int dryRun(std::vector<RenameRow>& rows) {
    // Indexed alongside rows below, so entry i is read as the refusal for rows[i].
    const std::vector<std::optional<std::string>> refusals = renameRefusals(rows);
    bool refused = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (refusals[i]) {
            // renameMark of a default outcome gives the mark the real run gives a rename that did
            // not happen.
            rows[i].mark = renameMark(RenameOutcome{});
            refused = true;
        }
    }
    // All rows print first, then one reason line for each refused row.
    printRows(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (refusals[i]) {
            printMessage(renameSourcePath(rows[i]) + ": " + *refusals[i]);
        }
    }
    return refused ? 1 : 0;
}

int run(const CLI::App& command, const RenameOptions& options) {
    const std::string rule = chosenRule(command);
    const std::vector<std::string> list = buildFileList(options.files);
    // Stops before any preview or recording, so a refused list leaves no undo batch.
    if (refuseEntriesThatAreNoFiles(list)) {
        return 1;
    }
    const RenamePreview result = preview(rule, options, list);
    if (result.notice) {
        printMessage(result.notice->text);
    }
    // No rows means the preview refused the rule as a whole; its notice was printed just above.
    if (!result.rows) {
        return 1;
    }
    // A copy, because the marks are written into the rows before printing.
    std::vector<RenameRow> rows = *result.rows;
    if (options.dryRun) {
        return dryRun(rows);
    }
    // The recording and progress start only here, so a dry run opens neither.
    const CommandRecording recording(options.undo, "更名");
    CommandRun commandRun(options.run);
    const RenameReport report = renameFiles(rows, commandRun.settings());
    commandRun.endProgress();
    rows.resize(report.outcomes.size());  // a cancelled run lists the rows done
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].mark = renameMark(report.outcomes[i]);
    }
    printRows(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows that were renamed get no reason line; the others follow all the rows, as in dryRun.
        if (!report.outcomes[i].renamed) {
            printMessage(renameSourcePath(rows[i]) + ": " + report.outcomes[i].reason);
        }
    }
    printMessage(report.summary.text);
    // The notice about unflushed files is built from the whole report.
    if (!report.unflushed.empty()) {
        printMessage(unflushedNotice(report).text);
    }
    if (report.cancelled) {
        return kInterruptedExit;
    }
    // Cancellation was handled above; otherwise any summary that is not informational makes the
    // exit 1.
    return report.summary.kind == NoticeKind::Information ? 0 : 1;
}

}  // namespace

void addRenameCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand("rename", "Rename files by one of the seven rules");
    auto o = std::make_shared<RenameOptions>();
    addFileListOptions(*command, o->files, true);
    addRunOptions(*command, o->run);
    command->add_flag("--dry-run", o->dryRun, "Print the preview rows, rename nothing");
    addUndoOption(*command, o->undo);

    std::vector<std::string> ruleChoices;
    // Only the names are used; the order of the choices is the map's sorted order.
    for (const auto& [name, index] : ruleNames()) {
        ruleChoices.push_back(name);
    }
    command->add_option("--rule", o->rule, "Apply a rule to the base names")
        ->check(CLI::IsMember(ruleChoices));
    command->add_option("--find", o->findReplace.find, "Find this text in the base names");
    // needs() makes CLI11 reject --replace, and --regex below, without --find.
    command->add_option("--replace", o->findReplace.replacement, "… and replace it by this")
        ->needs("--find");
    command->add_flag("--regex", o->findReplace.regular, "Find a regular expression")
        ->needs("--find");
    command->add_option("--index", o->index.style, "Index style: # is the index, [!SELF] the name");
    addNumberOption(*command, "--start", o->index.start, "First index")->needs("--index");
    addNumberOption(*command, "--digits", o->index.digits, "Least number of digits")
        ->needs("--index");
    command->add_option("--prefix", o->prefix, "Put this before the base name");
    command->add_option("--suffix", o->suffix, "Put this after the base name");
    command->add_option("--insert", o->insert.text, "Insert this text into the base name");
    addNumberOption(*command, "--at", o->insert.position, "… at this position")->needs("--insert");
    command->add_flag("--from-end", o->insert.fromEnd, "Count the position from the end")
        ->needs("--insert");
    // --delete-from both chooses the rule and gives its start position.
    addNumberOption(*command, "--delete-from", o->deletion.start,
                    "Delete characters from this position");
    addNumberOption(*command, "--count", o->deletion.count, "… this many of them")
        ->needs("--delete-from");
    command->add_option("--ext-filter", o->extension.filter, "Extensions to change, e.g. \"htm*\"");
    // An empty --ext-to removes the extension, which is why chosenRule requires --ext-to to be
    // given whenever --ext-filter is.
    command->add_option("--ext-to", o->extension.target, "New extension (empty removes it)")
        ->needs("--ext-filter");

    // The command is captured so that chosenRule can count which options were given.
    command->callback([command, o, &context] { context.exitCode = run(*command, *o); });
}

}  // namespace quillmark::cli
