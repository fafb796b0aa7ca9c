/*
 * Carries out the preview's rename rows, and works out in advance which rows the run would refuse.
 * renameFiles queues one rename into an OutputBatch for each row whose new name is a plain name,
 * then commits the batch. It then walks the rows again to turn each batch result into a
 * RenameOutcome, stopping at the first row the batch never reached, and builds one summary Notice.
 * renameRefusals predicts the same refusals without changing the disk: NamesAfterRenames tracks
 * which names the earlier rows free and which they take. listUpdatesAfterRename, unflushedNotice
 * and renameMark turn a finished report into list edits, a flush warning and each row's mark.
 */
#include "rename/rename_execution.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "filelist/entry_path.h"
#include "output/no_replace_rename.h"
#include "output/output_batch.h"

namespace quillmark {

namespace {

// Adds a dot and the extension only when there is an extension: base "a" with extension "txt"
// gives "a.txt", and an empty extension gives "a".
std::string newName(const RenameRow& row) {
    std::string name = row.newBase;
    if (!row.extension.empty()) {
        name += '.';
        name += row.extension;
    }
    return name;
}

// True only for a single path component: empty, "." and ".." are rejected, as is any native
// separator, forward slash or NUL, so the target stays in the row's own folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find(kNativeStyle.separator) == std::string::npos &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::string renameSourcePath(const RenameRow& row) {
    return joinEntry(row.folder, row.oldName);
}

std::string renameTargetPath(const RenameRow& row) {
    return joinEntry(row.folder, newName(row));
}

RenameReport renameFiles(const std::vector<RenameRow>& rows, const RunSettings& settings) {
    // The same text as renameNoFilesNotice, and no batch is made.
    if (rows.empty()) {
        return {{}, {NoticeKind::Information, "文件更名", "请加入要更名的文件！"}};
    }
    // One batch, applied row after row: a row's success depends on the rows
    // before it. A new name that is no plain name is refused untried.
    OutputBatch batch;
    // positions[i] is the row's index in the batch's results; an empty one marks a row refused
    // before the batch, and its text is in refused[i].
    std::vector<std::optional<std::size_t>> positions(rows.size());
    std::vector<std::string> refused(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string source = renameSourcePath(rows[i]);
        if (isPlainName(newName(rows[i]))) {
            positions[i] = batch.addRename(i, source, renameTargetPath(rows[i]));
        } else {
            // The reason is what notAFileToRename says of the source when it says anything;
            // otherwise it is the invalid-argument text.
            refused[i] = notAFileToRename(source).value_or(
                systemErrorText(std::make_error_code(std::errc::invalid_argument)));
        }
    }
    // Every queued rename runs here, and the results are read only after commit returns.
    batch.commit(settings);
    RenameReport report;
    std::set<std::string> folders;
    std::set<std::string> unflushed;
    std::size_t succeeded = 0;
    // outcomes gets one entry per row up to the first row the batch did not reach, so after a
    // cancel it is shorter than rows; refused rows before that point still get their reason.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RenameOutcome outcome;
        if (!positions[i]) {
            outcome.reason = refused[i];
        } else if (const OutputResult& result = batch.results()[*positions[i]];
                   result.status == OutputStatus::NotReached) {
            // The first unreached row ends the walk: it and every later row get no outcome.
            report.cancelled = true;
            break;
        } else if (result.status == OutputStatus::Done) {
            outcome.renamed = true;
            outcome.newPath = renameTargetPath(rows[i]);
            ++succeeded;
            // The rename itself worked and counts as done; only the flush of its folder failed,
            // and the set keeps each such folder once.
            if (!result.flushError.empty()) {
                unflushed.insert(rows[i].folder);
            }
        } else {
            outcome.reason = result.reason;
        }
        report.outcomes.push_back(std::move(outcome));
    }
    report.unflushed.assign(unflushed.begin(), unflushed.end());
    const std::size_t tried = report.outcomes.size();
    // failed includes refused rows. Example: 5 rows, cancelled at the fourth after two renames and
    // one failure: tried 3, succeeded 2, failed 1, so the notice reports 3 of 5 tried with both
    // counts, as a warning.
    const std::size_t failed = tried - succeeded;
    if (report.cancelled) {
        // One message: what was renamed, and that the rest was not tried.
        const std::string outcome =
            failed > 0 ? formatMessage("成功更名{}个，更换失败{}个",
                                       {std::to_string(succeeded), std::to_string(failed)})
                       : formatMessage("成功更名{}个", {std::to_string(succeeded)});
        report.summary = cancelledNotice("文件更名", tried, rows.size(), outcome);
        if (failed > 0) {
            report.summary.kind = NoticeKind::Warning;
        }
    } else if (failed > 0) {
        report.summary = {NoticeKind::Warning, "更名完成",
                          formatMessage("更名文件共有{}个，成功更名的有{}个，更换失败的有{}个！",
                                        {std::to_string(tried), std::to_string(succeeded),
                                         std::to_string(failed)})};
    } else {
        report.summary = {NoticeKind::Information, "更名成功",
                          formatMessage("已成功更名{}个!", {std::to_string(succeeded)})};
    }
    return report;
}

namespace {

// The names the rows see, as the renames before them leave the disk.
class NamesAfterRenames {
  public:
    // What the system says of the name: nothing when no file has it,
    // "exists" when one does, or why it cannot be looked at (too long).
    std::error_code look(const std::string& path) const {
        // A path that an earlier row renamed from or to is answered from the map, not the disk;
        // true means a file now has the name.
        if (const auto known = changed_.find(path); known != changed_.end()) {
            return known->second ? std::make_error_code(std::errc::file_exists)
                                 : std::make_error_code(std::errc::no_such_file_or_directory);
        }
        struct stat status {};
        // lstat does not follow links, so a link counts as a taken name even when it points
        // nowhere.
        if (::lstat(pathFromUtf8(path).c_str(), &status) == 0) {
            return std::make_error_code(std::errc::file_exists);
        }
        // Any other failure, such as a name that is too long, is passed on as errno, so the caller
        // shows the system's own text.
        return {errno, std::generic_category()};
    }
    void move(const std::string& from, const std::string& to) {
        // from is marked before to, so a row that renames a file to its own path leaves that name
        // marked present.
        changed_[from] = false;
        changed_[to] = true;
    }

  private:
    // Maps a path to whether a file holds it after the renames recorded so far; a path not in the
    // map is looked up on disk.
    std::map<std::string, bool> changed_;
};

}  // namespace

std::vector<std::optional<std::string>> renameRefusals(const std::vector<RenameRow>& rows) {
    std::vector<std::optional<std::string>> refusals(rows.size());
    NamesAfterRenames names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string source = renameSourcePath(rows[i]);
        const std::string target = renameTargetPath(rows[i]);
        if (!isPlainName(newName(rows[i]))) {
            refusals[i] = notAFileToRename(source).value_or(
                systemErrorText(std::make_error_code(std::errc::invalid_argument)));
        } else if (const std::error_code from = names.look(source);
                   from != std::errc::file_exists) {
            // The source must exist as the earlier rows leave it: after a row renames a to b, a
            // later row renaming a is refused and one renaming b goes ahead.
            refusals[i] = systemErrorText(from);
        } else if (const std::error_code to = names.look(target);
                   target != source && to != std::errc::no_such_file_or_directory) {
            // A target equal to the source is allowed; any other target must be free, so a name an
            // earlier row moved onto is refused like a file already on disk.
            refusals[i] = systemErrorText(to);
        } else {
            // Only rows that would be renamed change the simulated names; a refused row leaves
            // them as they were.
            names.move(source, target);
        }
    }
    return refusals;
}

std::vector<std::pair<std::size_t, std::string>> listUpdatesAfterRename(
    const std::vector<std::string>& list, const std::vector<RenameRow>& rows,
    const RenameReport& report) {
    std::vector<std::pair<std::size_t, std::string>> updates;
    // Bounded by both sizes: a cancelled report covers fewer rows, and the list may have shrunk
    // since the preview.
    for (std::size_t i = 0; i < report.outcomes.size() && i < list.size(); ++i) {
        // An entry is replaced only while it still equals the row's old path, so a list edited
        // since the preview keeps its other files.
        if (report.outcomes[i].renamed && list[i] == renameSourcePath(rows[i])) {
            updates.emplace_back(i, report.outcomes[i].newPath);
        }
    }
    return updates;
}

Notice unflushedNotice(const RenameReport& report) {
    std::string text = "以下文件夹中的更名未能写入磁盘，断电后可能丢失：";
    for (const std::string& folder : report.unflushed) {
        text += "\n" + folder;
    }
    return {NoticeKind::Warning, "更名完成", text};
}

std::string renameMark(const RenameOutcome& outcome) {
    return outcome.renamed ? "√" : "×";
}

}  // namespace quillmark
