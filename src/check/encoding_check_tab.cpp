// The encoding check of the file-list frame ("转码") and its repair, run by
// the preview pane's apply button. The reading and the repair are the
// encoding check's core; the handlers fill and read back the preview table.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "app/dialogs.h"
#include "app/rerurireva.h"
#include "check/encoding_check.h"

namespace quillmark {
namespace {

enum CodeColumn { kPathColumn, kSampleColumn, kLabelColumn, kStatusColumn };

QString statusText(CodeStatus status) {
    const std::string_view text = codeStatusText(status);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void rerurireva::ctrl_butFilesCode_clicked() {
    if (ctrl_listSourceFilePath->count() == 0) {
        return;
    }
    const std::vector<std::string> files = listEntries();
    std::vector<CodeCheckRow> rows;
    runInBackground(QStringLiteral("转码"), [&](const RunSettings& settings) {
        rows = checkTextFileCodes(files, random_, settings);
    });
    treeviewCodeAddItem(rows);
    codeKept_.clear();
    for (CodeCheckRow& row : rows) {
        codeKept_.emplace_back(row.path, std::move(row.kept));
    }
    if (rows.size() < files.size()) {
        dialogs_.show(&root, cancelledNotice("转码", rows.size(), files.size()));
    }
}

// The check has no caption (its target drop-down stands where one would
// run); apply is offered only when a file needs it.
void rerurireva::treeviewCodeAddItem(const std::vector<CodeCheckRow>& rows) {
    QList<QStringList> cells;
    cells.reserve(static_cast<qsizetype>(rows.size()));
    for (const CodeCheckRow& row : rows) {
        cells.append(
            {QString::fromStdString(row.path),
             QString::fromUcs4(row.sample.data(), static_cast<qsizetype>(row.sample.size())),
             QString::fromStdString(row.label), statusText(row.status)});
    }
    showPreview(INT_PREVIEW_CODE, cells, QString());
    // The path's bytes stay beside its text, so the repair finds a file whose
    // name is not UTF-8.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ctrl_tree->topLevelItem(static_cast<int>(i))
            ->setData(kPathColumn, Qt::UserRole, QByteArray::fromStdString(rows[i].path));
    }
    codeApplied_ = false;
    enableCodeApply();
}

void rerurireva::enableCodeApply() {
    if (codeApplied_) {
        return;
    }
    bool enabled = false;
    for (int i = 0; i < ctrl_tree->topLevelItemCount() && !enabled; ++i) {
        const CodeStatus status =
            codeStatusFromText(ctrl_tree->topLevelItem(i)->text(kStatusColumn).toStdString());
        enabled = status == CodeStatus::NeedsConversion ||
                  (ctrl_ckbCodeAll->isChecked() && status != CodeStatus::Unreadable);
    }
    ctrl_butApplication->setEnabled(enabled);
}

void rerurireva::convertTextFileCode() {
    if (ctrl_tree->topLevelItemCount() == 0) {
        return;
    }
    std::vector<CodeCheckRow> rows;
    for (int i = 0; i < ctrl_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ctrl_tree->topLevelItem(i);
        const QVariant path = item->data(kPathColumn, Qt::UserRole);
        rows.push_back({.path = path.isValid() ? path.toByteArray().toStdString()
                                               : item->text(kPathColumn).toStdString(),
                        .status = codeStatusFromText(item->text(kStatusColumn).toStdString())});
        const std::size_t at = rows.size() - 1;
        if (at < codeKept_.size() && codeKept_[at].first == rows.back().path) {
            rows.back().kept = codeKept_[at].second;
        }
    }
    // Apply stays off until a new check, which reads the files anew.
    codeKept_.clear();
    // The first entry is the repair as it always was; the others are the
    // targets in the core's order after GBK.
    ConversionSettings conversion;
    const int picked = ctrl_comCodeTarget->currentIndex();
    if (picked > 0 && static_cast<std::size_t>(picked) < kConversionTargets.size()) {
        conversion.target = &kConversionTargets[static_cast<std::size_t>(picked)];
    }
    conversion.all = ctrl_ckbCodeAll->isChecked();
    codeApplied_ = true;
    recordUndoable("转码", [&] {
        CodeRepairResult result;
        runInBackground(QStringLiteral("转码写入"), [&](const RunSettings& settings) {
            result = quillmark::convertTextFileCode(rows, settings, conversion);
        });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QTreeWidgetItem* item = ctrl_tree->topLevelItem(static_cast<int>(i));
            item->setText(kStatusColumn, statusText(rows[i].status));
            // Converted, or found sound now: the label it is in, as the
            // target drop-down names it.
            if (!rows[i].label.empty()) {
                const std::string_view shown = shownCodeLabel(rows[i].label);
                item->setText(
                    kLabelColumn,
                    QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
            }
        }
        for (const Notice& notice : result.notices) {
            dialogs_.show(&root, notice);
        }
    });
}

}  // namespace quillmark
