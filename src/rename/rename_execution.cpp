#include "rename/rename_execution.h"

#include "common/system_error_text.h"
#include "filelist/entry_path.h"
#include "rename/no_replace_rename.h"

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

std::string renameSourcePath(const RenameRow& row) {
    return joinEntry(row.folder, row.oldName);
}

std::string renameTargetPath(const RenameRow& row) {
    return joinEntry(row.folder, newName(row));
}

RenameReport renameFiles(const std::vector<RenameRow>& rows) {
    if (rows.empty()) {
        return {{}, {NoticeKind::Information, "文件更名", "请加入要更名的文件！"}};
    }
    RenameReport report;
    report.outcomes.reserve(rows.size());
    std::size_t succeeded = 0;
    for (const RenameRow& row : rows) {
        RenameOutcome outcome;
        std::string target = renameTargetPath(row);
        const std::error_code error = isPlainName(newName(row))
                                          ? renameNoReplace(renameSourcePath(row), target)
                                          : std::make_error_code(std::errc::invalid_argument);
        if (error) {
            outcome.reason = systemErrorText(error);
        } else {
            outcome.renamed = true;
            outcome.newPath = std::move(target);
            ++succeeded;
        }
        report.outcomes.push_back(std::move(outcome));
    }
    const std::size_t failed = rows.size() - succeeded;
    if (failed > 0) {
        report.summary = {NoticeKind::Warning, "更名完成",
                          formatMessage("更名文件共有{}个，成功更名的有{}个，更换失败的有{}个！",
                                        {std::to_string(rows.size()), std::to_string(succeeded),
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

std::string renameMark(const RenameOutcome& outcome) {
    return outcome.renamed ? "√" : "×";
}

}  // namespace quillmark
