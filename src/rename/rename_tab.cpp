// The rename tab: its controls and the handlers of its seven previews and of
// the rename itself. Names, checks and messages come from rename_rules and
// rename_execution; the handlers read the controls and show the results.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/free_spin_box.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "rename/rename_execution.h"
#include "rename/rename_rules.h"

namespace quillmark {
namespace {

// The fifth cell that rowCells writes, and the one RenameStart reads back and marks.
constexpr int kMarkColumn = 4;

void makeNamedLabel(QWidget* tab, const char* member, const char* text, int x, int y) {
    named(makeLabel(tab, QString::fromUtf8(text), x, y), member);
}

QStringList toQt(const std::vector<std::string>& texts) {
    QStringList out;
    for (const std::string& text : texts) {
        out << QString::fromStdString(text);
    }
    return out;
}

// The cells are in RenameRow's column order: folder, old name, new base, extension, mark.
QStringList rowCells(const RenameRow& row) {
    return {QString::fromStdString(row.folder), QString::fromStdString(row.oldName),
            QString::fromStdString(row.newBase), QString::fromStdString(row.extension),
            QString::fromStdString(row.mark)};
}

// A row's folder, old name, new base and extension are kept as bytes beside
// the shown text, so a name that is not UTF-8 is renamed as it is.
constexpr int kCellBytesRole = Qt::UserRole;

// Only the first four columns get bytes; the mark stays plain text, which RenameStart writes
// later.
void keepRowBytes(QTreeWidgetItem* item, const RenameRow& row) {
    const std::string* cells[] = {&row.folder, &row.oldName, &row.newBase, &row.extension};
    for (int column = 0; column < 4; ++column) {
        item->setData(column, kCellBytesRole, QByteArray::fromStdString(*cells[column]));
    }
}

// A cell without stored bytes falls back to its shown text.
std::string cellBytes(const QTreeWidgetItem* item, int column) {
    const QVariant bytes = item->data(column, kCellBytesRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text(column).toStdString();
}

std::string text(const QLineEdit* entry) {
    return entry->text().toStdString();
}
std::string text(const QComboBox* combo) {
    return combo->currentText().toStdString();
}

}  // namespace

// Each preview button sits at x 465 in the rename tab, at the given height, and calls handler on
// this window when clicked.
QPushButton* rerurireva::makeRenamePreviewButton(const char* member, int y,
                                                 void (rerurireva::*handler)()) {
    auto* button = named(new QPushButton(QStringLiteral("预览 >>"), ctrl_tabRename), member);
    button->setFont(songFont(9));
    place(button, 465, y, 70, 27);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

// Builds the rename tab's widgets at fixed positions, each named after its member, with one
// preview button per rule.
void rerurireva::createRenameControls() {
    QWidget* tab = ctrl_tabRename;
    makeNamedLabel(tab, "ctrl_Label2", "套用规则", 9, 11);
    ctrl_comRenameRules = makeEditableComboBox(tab, "ctrl_comRenameRules", {69, 9, 385, 23});
    ctrl_butRenameRulesPreview = makeRenamePreviewButton(
        "ctrl_butRenameRulesPreview", 9, &rerurireva::but_RenameRulesPreview_clicked);

    makeNamedLabel(tab, "ctrl_Label4", "查找", 9, 47);
    ctrl_textRenameFind = makeEntry(tab, "ctrl_textRenameFind", {45, 45, 137, 23});
    makeNamedLabel(tab, "ctrl_Label5", "替换", 192, 47);
    // Ends where the "正则表达式" box begins, instead of under it.
    ctrl_textRenameReplace = makeEntry(tab, "ctrl_textRenameReplace", {227, 45, 139, 23});
    ctrl_butRenameReplacePreview = makeRenamePreviewButton(
        "ctrl_butRenameReplacePreview", 43, &rerurireva::but_RenameReplacePreview_clicked);
    ctrl_ckbRenameRegular = makeCheckBox(tab, "ctrl_ckbRenameRegular", "正则表达式", 366, 45, 25);

    makeNamedLabel(tab, "ctrl_Label6", "序号样式", 7, 83);
    ctrl_spbRenameIndexBegin =
        makeSpinBox(tab, "ctrl_spbRenameIndexBegin", {322, 81, 45, 20}, 1, 100, 1);
    makeNamedLabel(tab, "ctrl_Label7", "开始", 289, 84);
    makeNamedLabel(tab, "ctrl_Label8", "位数", 370, 84);
    ctrl_spbRenameIndexNumber =
        makeSpinBox(tab, "ctrl_spbRenameIndexNumber", {405, 81, 45, 20}, 1, 5, 1);
    ctrl_comRenameIndexModel =
        makeEditableComboBox(tab, "ctrl_comRenameIndexModel", {72, 81, 208, 23});
    ctrl_cmbRenameIndexPreview = makeRenamePreviewButton(
        "ctrl_cmbRenameIndexPreview", 76, &rerurireva::but_RenameIndexPreview_clicked);

    makeNamedLabel(tab, "ctrl_Label9", "加入前缀", 8, 118);
    ctrl_textRenamePrefix = makeEntry(tab, "ctrl_textRenamePrefix", {72, 115, 155, 23});
    makeNamedLabel(tab, "ctrl_Label10", "加入后缀", 238, 118);
    ctrl_textRenameSuffix = makeEntry(tab, "ctrl_textRenameSuffix", {299, 115, 155, 23});
    ctrl_butRenamePrefixPreview = makeRenamePreviewButton(
        "ctrl_butRenamePrefixPreview", 109, &rerurireva::but_RenamePrefixSuffixPreview_clicked);

    makeNamedLabel(tab, "ctrl_Label11", "中间插入字符", 8, 155);
    ctrl_textRenameInsert = makeEntry(tab, "ctrl_textRenameInsert", {99, 152, 148, 23});
    makeNamedLabel(tab, "ctrl_Label12", "插入位置", 255, 156);
    ctrl_spbRenameInsertLocation =
        makeSpinBox(tab, "ctrl_spbRenameInsertLocation", {329, 152, 54, 20}, 1, 100, 1);
    ctrl_ckbRenameInsertLast =
        makeCheckBox(tab, "ctrl_ckbRenameInsertLast", "从后计算", 384, 150, 27);
    ctrl_butspbRenameInsertPreview = makeRenamePreviewButton(
        "ctrl_butspbRenameInsertPreview", 145, &rerurireva::but_RanameInsertPreview_clicked);

    makeNamedLabel(tab, "ctrl_Label13", "部分删除：开始位置", 11, 185);
    ctrl_spbRenameDeleteStart =
        makeSpinBox(tab, "ctrl_spbRenameDeleteStart", {149, 182, 100, 20}, 0, 255, 0);
    makeNamedLabel(tab, "ctrl_Label14", "删除字符数", 260, 185);
    ctrl_spbRenameDeleteNumber =
        makeSpinBox(tab, "ctrl_spbRenameDeleteNumber", {353, 182, 100, 20}, 1, 255, 1);
    ctrl_butRenameDeletePreview = makeRenamePreviewButton(
        "ctrl_butRenameDeletePreview", 178, &rerurireva::but_RanameDeletePreview_clicked);

    makeNamedLabel(tab, "ctrl_Label15", "扩展名修改", 11, 213);
    ctrl_comRenameExtension =
        makeEditableComboBox(tab, "ctrl_comRenameExtension", {90, 212, 150, 23});
    makeNamedLabel(tab, "ctrl_Label16", "修改为", 256, 213);
    ctrl_comRenameExtensionTo =
        makeEditableComboBox(tab, "ctrl_comRenameExtensionTo", {306, 212, 150, 23});
    ctrl_butRenameExtensionPreview = makeRenamePreviewButton(
        "ctrl_butRenameExtensionPreview", 210, &rerurireva::but_RenameExtensionPreview_clicked);
}

// The drop-downs are filled from rename_rules' lists, so the entries offered are the ones the
// previews look for. The filter starts on "*,所有文件"; the target starts on no entry, and its empty
// text makes the extension rule remove matching extensions.
void rerurireva::initializeRenameCombobox() {
    ctrl_comRenameRules->addItems(toQt(renameRuleEntries()));
    ctrl_comRenameRules->setCurrentIndex(0);
    ctrl_comRenameIndexModel->addItems(toQt(renameIndexStyleEntries()));
    ctrl_comRenameIndexModel->setCurrentIndex(0);
    ctrl_comRenameExtension->addItems(toQt(renameExtensionFilterEntries()));
    ctrl_comRenameExtension->setCurrentIndex(2);
    ctrl_comRenameExtensionTo->addItems(toQt(renameExtensionTargetEntries()));
    ctrl_comRenameExtensionTo->setCurrentIndex(-1);
}

void rerurireva::initializeRenameTooltip() {
    const auto tip = [this](QWidget* widget, const char* text) {
        createToolTip(widget, QString::fromUtf8(text));
    };
    tip(ctrl_comRenameRules, "套用常用的更名规则");
    tip(ctrl_butRenameRulesPreview, "扩展预览窗口并显示【套用规则】的更名效果");
    tip(ctrl_textRenameFind, "在文件名中查找");
    tip(ctrl_textRenameReplace, "在文件名中替换");
    tip(ctrl_butRenameReplacePreview, "扩展预览窗口并显示【查找替换】的更名效果");
    tip(ctrl_ckbRenameRegular, "是否启用正则表达式");
    tip(ctrl_spbRenameIndexBegin, "序号开始数字值");
    tip(ctrl_spbRenameIndexNumber, "序号的位数");
    tip(ctrl_comRenameIndexModel, "约定：#=序号，<!SELF>=原文件名");
    tip(ctrl_cmbRenameIndexPreview, "扩展预览窗口并显示【插入序号】的更名效果");
    tip(ctrl_textRenamePrefix, "插入文件名前缀");
    tip(ctrl_textRenameSuffix, "插入文件名后缀");
    tip(ctrl_butRenamePrefixPreview, "扩展预览窗口并显示【插入前/后缀】的更名效果");
    tip(ctrl_textRenameInsert, "在文件名中间插入的文本");
    tip(ctrl_spbRenameInsertLocation, "中间插入的位置");
    tip(ctrl_ckbRenameInsertLast, "插入位置从后面计算");
    tip(ctrl_butspbRenameInsertPreview, "扩展预览窗口并显示【中间插入文本】的更名效果");
    tip(ctrl_spbRenameDeleteStart, "即从文件名第几个字符开始删除");
    tip(ctrl_spbRenameDeleteNumber, "要删除的字符数");
    tip(ctrl_butRenameDeletePreview, "扩展预览窗口并显示【删除文本】的更名效果");
    tip(ctrl_comRenameExtension, "更改指定的扩展名\n可直接输入要改的扩展名");
    tip(ctrl_comRenameExtensionTo, "更改为新的扩展名\n可直接输入新的扩展名");
    tip(ctrl_butRenameExtensionPreview, "扩展预览窗口并显示【扩展名修改】的更名效果");
}

// The rules with spin boxes check the list before the spin boxes' texts.
bool rerurireva::refuseEmptyRenameList() {
    if (ctrl_listSourceFilePath->count() > 0) {
        return false;
    }
    // Returns true after showing the no-files message, so the caller stops before reading any spin
    // box.
    dialogs_.show(&root, renameNoFilesNotice());
    return true;
}

// Rows replace the table in rename mode (which enables apply) and open the
// pane; typed rule text makes no rows yet still opens the pane.
void rerurireva::showRenamePreview(const RenamePreview& preview) {
    if (preview.emptyTable) {
        // Clearing comes first, in RenamePreview's order, so a notice is shown over a table that
        // is already empty.
        treeviewClear();
    }
    if (preview.notice) {
        dialogs_.show(&root, *preview.notice);
    }
    std::optional<QString> caption;
    if (preview.caption) {
        caption = QString::fromStdString(*preview.caption);
    }
    if (preview.rows) {
        QList<QStringList> cells;
        cells.reserve(static_cast<qsizetype>(preview.rows->size()));
        for (const RenameRow& row : *preview.rows) {
            cells.append(rowCells(row));
        }
        // showPreview fills the table from cells, and its items are then matched to rows by index,
        // so each item gets the bytes of the row it was made from.
        showPreview(INT_PREVIEW_RENAME, cells, caption);
        for (std::size_t i = 0; i < preview.rows->size(); ++i) {
            keepRowBytes(ctrl_tree->topLevelItem(static_cast<int>(i)), (*preview.rows)[i]);
        }
        // Returning here skips the pane and caption steps below, since showPreview has already
        // taken the caption.
        ctrl_butApplication->setEnabled(true);
        return;
    }
    // Without rows, the pane is switched to rename mode only when bool_PreviewWindow is set; the
    // caption is still updated below.
    if (preview.openPane && bool_PreviewWindow) {
        int_PreviewWindowState = INT_PREVIEW_RENAME;
        resizeWindow();
    }
    if (caption) {
        setPreviewComment(*caption);
    }
}

void rerurireva::but_RenameRulesPreview_clicked() {
    // The drop-down text is passed as typed, so text matching no entry reaches previewRenameRule's
    // own answer for it.
    showRenamePreview(previewRenameRule(listEntries(), text(ctrl_comRenameRules)));
}

void rerurireva::but_RenameReplacePreview_clicked() {
    showRenamePreview(previewRenameFindReplace(
        listEntries(), {text(ctrl_textRenameFind), text(ctrl_textRenameReplace),
                        ctrl_ckbRenameRegular->isChecked()}));
}

void rerurireva::but_RenameIndexPreview_clicked() {
    if (refuseEmptyRenameList()) {
        return;
    }
    const auto start = spinValue(ctrl_spbRenameIndexBegin, kRenameTitle);
    // The digits spin box is read only after the start has been read, so a bad start stops the
    // preview before the second box is looked at.
    const auto digits = start ? spinValue(ctrl_spbRenameIndexNumber, kRenameTitle) : std::nullopt;
    if (start && digits) {
        showRenamePreview(
            previewRenameIndex(listEntries(), {text(ctrl_comRenameIndexModel), *start, *digits}));
    }
}

void rerurireva::but_RenamePrefixSuffixPreview_clicked() {
    showRenamePreview(previewRenamePrefixSuffix(listEntries(), text(ctrl_textRenamePrefix),
                                                text(ctrl_textRenameSuffix)));
}

void rerurireva::but_RanameInsertPreview_clicked() {
    if (refuseEmptyRenameList()) {
        return;
    }
    // When no position comes back, nothing is previewed.
    if (const auto position = spinValue(ctrl_spbRenameInsertLocation, kRenameTitle)) {
        showRenamePreview(previewRenameInsert(
            listEntries(),
            {text(ctrl_textRenameInsert), *position, ctrl_ckbRenameInsertLast->isChecked()}));
    }
}

void rerurireva::but_RanameDeletePreview_clicked() {
    if (refuseEmptyRenameList()) {
        return;
    }
    const auto start = spinValue(ctrl_spbRenameDeleteStart, kRenameTitle);
    // As for the index rule, the count is read only after the start has been read.
    const auto count = start ? spinValue(ctrl_spbRenameDeleteNumber, kRenameTitle) : std::nullopt;
    if (start && count) {
        showRenamePreview(previewRenameDelete(listEntries(), {*start, *count}));
    }
}

void rerurireva::but_RenameExtensionPreview_clicked() {
    // Both drop-downs' full texts go in; previewRenameExtension keeps only what comes before each
    // comma.
    showRenamePreview(previewRenameExtension(
        listEntries(), {text(ctrl_comRenameExtension), text(ctrl_comRenameExtensionTo)}));
}

// The rows stand for the list's entries at the same positions. Only a table
// that holds rename columns is read: another mode's rows (left in place when
// typed rule text opens the pane) are not file names.
void rerurireva::RenameStart() {
    std::vector<RenameRow> rows;
    // The mode test sits in the loop condition: with another mode's table, rows stays empty and
    // renameFiles answers with the no-files message.
    for (int i = 0; tableColumnsMode_ == INT_PREVIEW_RENAME && i < ctrl_tree->topLevelItemCount();
         ++i) {
        const QTreeWidgetItem* item = ctrl_tree->topLevelItem(i);
        // The path parts come from the stored bytes, the mark from the shown text.
        rows.push_back({cellBytes(item, 0), cellBytes(item, 1), cellBytes(item, 2),
                        cellBytes(item, 3), item->text(kMarkColumn).toStdString()});
    }
    // The run, the marks, the list updates and the messages all happen inside the callback given
    // to recordUndoable.
    recordUndoable("更名", [&] {
        RenameReport report;
        // settings come from runInBackground; the code below reads report after this call returns.
        runInBackground(QStringLiteral("文件更名"),
                        [&](const RunSettings& settings) { report = renameFiles(rows, settings); });
        // Only rows with an outcome get a mark, so rows after a cancel keep their old one.
        for (std::size_t i = 0; i < report.outcomes.size(); ++i) {
            ctrl_tree->topLevelItem(static_cast<int>(i))
                ->setText(kMarkColumn, QString::fromStdString(renameMark(report.outcomes[i])));
        }
        // The list is read again after the renames, and an entry is replaced only at a renamed
        // row's position while it still holds that row's old path.
        for (const auto& [position, path] : listUpdatesAfterRename(listEntries(), rows, report)) {
            setEntryAt(static_cast<int>(position), path);
        }
        dialogs_.show(&root, report.summary);
        // The flush warning follows the summary as a message of its own.
        if (!report.unflushed.empty()) {
            dialogs_.show(&root, unflushedNotice(report));
        }
    });
}

}  // namespace quillmark
