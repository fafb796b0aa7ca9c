#include "rename/rename_execution.h"

#include "filelist/entry_path.h"
#include "rename/no_replace_rename.h"

namespace quillmark {

std::string renameSourcePath(const RenameRow& row) { return joinEntry(row.folder, row.oldName); }

std::string renameTargetPath(const RenameRow& row) {
    std::string name = row.newBase;
    if (!row.extension.empty()) {
        name += '.';
        name += row.extension;
    }
    return joinEntry(row.folder, name);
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
        const std::error_code error = renameNoReplace(renameSourcePath(row), target);
        if (error) {
            outcome.reason = error.message();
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

std::string renameMark(const RenameOutcome& outcome) { return outcome.renamed ? "√" : "×"; }

}  // namespace quillmark
