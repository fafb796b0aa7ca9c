/*
 * Implements the epub command, which turns each listed file, or with --merge all of them, into an
 * EPUB whose table of contents holds chapters and volumes. addEpubCommand binds the flags to a
 * shared EpubOptionsGiven, and run converts that into EpubSettings. run then either previews the
 * tables of contents or makes the books inside a CommandRun and a CommandRecording. Preview rows
 * or written paths go to stdout as TSV, notices go out as messages, and exitCode maps the run's
 * status to the exit code.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "epub/epub_run.h"
#include "split/split_plan.h"
#include "text/utf.h"

namespace quillmark::cli {
namespace {

// Holds the flags as given; run derives the file list, output folder, script, indent and chapter
// expression of settings from them.
struct EpubOptionsGiven {
    FileListOptions files;
    RunOptions run;
    EpubSettings settings;
    std::string out;
    int chapterPreset = 0;
    bool traditional = false;
    bool simplified = false;
    bool noIndent = false;
    bool dryRun = false;
    UndoOptions undo;
};

std::string absoluteFolder(const std::string& out) {
    // Empty means no --out, which the help describes as writing beside each file.
    if (out.empty()) {
        return out;
    }
    // The folder is put through buildFileList like a single FILE argument, and its one entry is
    // taken.
    std::string folder = buildFileList(FileListOptions{.files = {out}}).front();
    // Trailing slashes are dropped but a lone root is kept: "/a/b//" becomes "/a/b", and "/" stays
    // "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

void printRows(const EpubRun& run, const std::vector<std::string>& files) {
    // Rows refer to their book and source file by index into run.books and into files.
    for (const TocRow& row : run.rows) {
        std::cout << tsvField(run.books[row.book].path) << '\t' << tsvField(files[row.file]) << '\t'
                  << levelName(row.level) << '\t' << tsvField(u32ToUtf8(row.title)) << '\t'
                  << row.position << '\t' << row.length << '\n';
    }
}

int exitCode(const EpubRun& run) {
    switch (run.status) {
        case EpubStatus::Cancelled:
            return kInterruptedExit;
        case EpubStatus::Done:
            // A finished run exits with 1 when some file's attributes were not kept.
            return run.notKept.empty() ? 0 : 1;
        case EpubStatus::Refused:
        case EpubStatus::Failed:
            break;
    }
    return 1;
}

int run(EpubOptionsGiven& options) {
    EpubSettings& settings = options.settings;
    settings.files = buildFileList(options.files);
    settings.outputFolder = absoluteFolder(options.out);
    // The two flags exclude each other, so at most one is set; with neither, the script is kept.
    settings.script = options.traditional  ? ScriptConversion::Traditional
                      : options.simplified ? ScriptConversion::Simplified
                                           : ScriptConversion::Keep;
    settings.indent = !options.noIndent;
    if (options.chapterPreset > 0) {
        // Preset N selects entry N-1 of chapterExpressionPresets; preset 3 is index 2. 0 means no
        // preset, and the preset cannot be combined with --chapter-regex.
        settings.headings.chapterExpression =
            chapterExpressionPresets()[static_cast<std::size_t>(options.chapterPreset - 1)];
    }
    CommandRun commandRun(options.run);
    // A dry run writes nothing and creates no recording.
    if (options.dryRun) {
        const EpubRun preview = previewEpubs(settings, commandRun.settings());
        commandRun.endProgress();
        printRows(preview, settings.files);
        if (preview.notice) {
            printMessage(preview.notice->text);
        }
        // Files that failed are listed only in the preview; the real run reports through its
        // notice.
        for (const std::string& failed : preview.failed) {
            printMessage(failed);
        }
        // A finished preview exits with 0 even when attributes would not be kept.
        return preview.status == EpubStatus::Done ? 0 : exitCode(preview);
    }
    // Created only for the real run, before any book is written, and held until run returns.
    const CommandRecording recording(options.undo, std::string(kEpubTitle));
    const EpubRun made = makeEpubs(settings, commandRun.settings());
    commandRun.endProgress();
    // One line per written book, escaped by tsvField.
    for (const std::string& path : made.written) {
        std::cout << tsvField(path) << '\n';
    }
    if (made.notice) {
        printMessage(made.notice->text);
    }
    return exitCode(made);
}

}  // namespace

void addEpubCommand(CLI::App& app, Context& context) {
    auto* command = app.add_subcommand(
        "epub",
        "Make an EPUB 3 of each file (or of all with --merge), chapters and volumes "
        "in its table of contents");
    auto o = std::make_shared<EpubOptionsGiven>();
    addFileListOptions(*command, o->files, true);
    addRunOptions(*command, o->run);
    command->add_option("--out", o->out, "Folder for the books (default: beside each file)")
        ->type_name("DIR");
    command->add_flag("--merge", o->settings.merge,
                      "One book of all files in list order, each a volume unless it has volumes");
    command->add_option("--title", o->settings.title,
                        "Title (default: 书名：/《》 in the first lines, else the file name)");
    command->add_option("--author", o->settings.author,
                        "Author (default: 作者： in the first lines)");
    auto* chapter = command
                        ->add_option("--chapter-regex", o->settings.headings.chapterExpression,
                                     "Chapter heading expression (default: built in)")
                        ->type_name("RE");
    command
        ->add_option("--chapter-preset", o->chapterPreset,
                     "Chapter expression: the split's preset 1-6")
        ->type_name("N")
        ->check(CLI::Range(1, 6))
        ->excludes(chapter);
    command
        ->add_option("--volume-regex", o->settings.headings.volumeExpression,
                     "Volume heading expression (default: built in)")
        ->type_name("RE");
    auto* traditional =
        command->add_flag("--traditional", o->traditional, "Convert to traditional Chinese");
    command->add_flag("--simplified", o->simplified, "Convert to simplified Chinese")
        ->excludes(traditional);
    command->add_flag("--vertical", o->settings.vertical,
                      "Vertical writing, pages from right to left");
    command->add_option("--cover", o->settings.coverPath, "Cover image (JPEG or PNG)")
        ->type_name("IMAGE");
    command->add_flag("--no-indent", o->noIndent,
                      "Paragraphs without the 2em indent, spaced apart instead");
    command
        ->add_option("--lang", o->settings.language,
                     "Language tag (default zh-CN; zh-TW with --traditional or a Big5 file)")
        ->type_name("TAG");
    command
        ->add_option("--identifier", o->settings.identifier,
                     "The book's identifier (default: a UUID derived from its content)")
        ->type_name("ID");
    command->add_flag("--dry-run", o->dryRun,
                      "Print each book's table of contents (book, source, level, title, "
                      "position, length); write nothing");
    addUndoOption(*command, o->undo);
    command->callback([o, &context] { context.exitCode = run(*o); });
}

}  // namespace quillmark::cli
