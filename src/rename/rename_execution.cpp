#include "rename/rename_execution.h"

#include <filesystem>
#include <set>

#include "common/fs_path.h"
#include "common/system_error_text.h"
#include "filelist/entry_path.h"
#include "output/batch_writer.h"
#include "output/no_replace_rename.h"

namespace quillmark {

namespace {

std::string newName(const RenameRow& row) {
    std::string name = row.newBase;
    if (!row.extension.empty()) {
        name += '.';
        name += row.extension;
    }
    return name;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find(kNativeStyle.separator) == std::string::npos &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> notAFileToRename(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path native = pathFromUtf8(path);
    const fs::file_type type = fs::status(native, error).type();
    if (type == fs::file_type::regular) {
        return std::nullopt;
    }
    if (type == fs::file_type::directory) {
        return "是文件夹，不是文件";
    }
    if (type == fs::file_type::not_found) {
        if (fs::symlink_status(native, error).type() == fs::file_type::not_found) {
            return std::nullopt;
        }
        return "是指向不存在之处的链接，不是文件";
    }
    if (type == fs::file_type::none) {  // the system could not tell
        return std::nullopt;
    }
    return "不是普通文件";
}

namespace {

RenameOutcome renameOne(const RenameRow& row) {
    RenameOutcome outcome;
    std::string target = renameTargetPath(row);
    const std::string source = renameSourcePath(row);
    std::error_code error;
    if (const auto notAFile = notAFileToRename(source)) {
        outcome.reason = *notAFile;
    } else if (!isPlainName(newName(row))) {
        outcome.reason = systemErrorText(std::make_error_code(std::errc::invalid_argument));
    } else if ((error = renameNoReplace(source, target))) {
        outcome.reason = systemErrorText(error);
    } else {
        outcome.renamed = true;
        outcome.newPath = std::move(target);
    }
    return outcome;
}

}  // namespace

std::string renameSourcePath(const RenameRow& row) {
    return joinEntry(row.folder, row.oldName);
}

std::string renameTargetPath(const RenameRow& row) {
    return joinEntry(row.folder, newName(row));
}

RenameReport renameFiles(const std::vector<RenameRow>& rows, const RunSettings& settings) {
    if (rows.empty()) {
        return {{}, {NoticeKind::Information, "文件更名", "请加入要更名的文件！"}};
    }
    std::vector<std::string> sources;
    for (const RenameRow& row : rows) {
        sources.push_back(renameSourcePath(row));
    }
    RunSettings oneByOne = settings;
    oneByOne.jobs = 1;
    Random unused(0);  // renaming draws nothing
    auto run = runOverFiles<RenameOutcome>(
        sources, unused, oneByOne, [&rows](std::size_t index, const std::string&, Random&) {
            return renameOne(rows[index]);
        });
    RenameReport report;
    report.outcomes = std::move(run.outcomes);
    report.cancelled = run.cancelled;
    std::set<std::string> folders;
    std::size_t succeeded = 0;
    for (std::size_t i = 0; i < report.outcomes.size(); ++i) {
        if (report.outcomes[i].renamed) {
            ++succeeded;
            folders.insert(rows[i].folder);
        }
    }
    for (const std::string& folder : folders) {
        if (flushFolder(pathFromUtf8(folder)) != 0) {
            report.unflushed.push_back(folder);
        }
    }
    const std::size_t tried = report.outcomes.size();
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

std::vector<std::pair<std::size_t, std::string>> listUpdatesAfterRename(
    const std::vector<std::string>& list, const std::vector<RenameRow>& rows,
    const RenameReport& report) {
    std::vector<std::pair<std::size_t, std::string>> updates;
    for (std::size_t i = 0; i < report.outcomes.size() && i < list.size(); ++i) {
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
