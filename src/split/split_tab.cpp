// The split tab: its controls and handlers. Planning, the guards, writing
// and the messages come from split_plan.h and split_output.h; the handlers
// read the controls and show the results.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <set>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/free_spin_box.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "filelist/entry_path.h"
#include "split/split_output.h"
#include "split/split_plan.h"
#include "split/split_run.h"

namespace quillmark {
namespace {

// A name kept as bytes, as readable text.
QString shown(const std::string& bytes) {
    return toQString(readableEntry(bytes));
}

// A label the layout gives no height takes its natural one.
QLabel* makeSplitLabel(QWidget* tab, const char* text, int x, int y, int height = 0) {
    // A height of zero or less means "natural": the label is placed again at its own width and its
    // size hint's height.
    QLabel* label = makeLabel(tab, QString::fromUtf8(text), x, y, height);
    if (height <= 0) {
        placeNaturalWidth(label, x, y, label->sizeHint().height());
    }
    return label;
}

// Blue labels are notes beside a field, always 18 pixels high.
void makeBlueLabel(QWidget* tab, const char* text, int x, int y) {
    QLabel* label = makeSplitLabel(tab, text, x, y, 18);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    label->setPalette(palette);
}

void addEntries(QComboBox* combo, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        combo->addItem(QString::fromStdString(entry));
    }
}

// The preview's columns: running number, source entry, the piece's start in code points of its
// decoded text, piece number and new name.
QStringList previewRow(std::size_t number, const std::string& source, const SplitPiece& piece) {
    return {QString::number(number), shown(source), QString::number(piece.start),
            QString::number(piece.unit), shown(piece.name)};
}

}  // namespace

// The tab is built at fixed pixel positions. Chapters (index 0) is the default rule, so only the
// chapter fields start enabled, and the output folder and its browse button start disabled because
// "按原目录输出" starts checked. These starting states must match what setCuttingControlEnabled and
// enableCuttingDirectory would set.
void rerurireva::createCuttingControls() {
    QWidget* tab = ctrl_tabCutting;
    makeSplitLabel(tab, "分割方案", 9, 12, 18);
    ctrl_comCuttingRulse = makeReadOnlyComboBox(tab, "ctrl_comCuttingRulse", {81, 9, 332, 23});
    // activated fires only on a user's choice, not on setCurrentIndex, so the starting enabled
    // states are set by hand below.
    connect(ctrl_comCuttingRulse, &QComboBox::activated, this,
            &rerurireva::setCuttingControlEnabled);
    ctrl_ckbCuttingDeleteSource =
        makeCheckBox(tab, "ctrl_ckbCuttingDeleteSource", "删除源文件", 422, 8, 25, false);
    makeSplitLabel(tab, "输出文件夹", 9, 46, 18);
    ctrl_textCuttingOutputFolder =
        makeEntry(tab, "ctrl_textCuttingOutputFolder", {81, 45, 279, 23});
    ctrl_textCuttingOutputFolder->setEnabled(false);
    ctrl_buyCuttingOutputBrowse =
        makeButton(tab, "ctrl_buyCuttingOutputBrowse", "浏览", {360, 43, 54, 25});
    ctrl_buyCuttingOutputBrowse->setEnabled(false);
    connect(ctrl_buyCuttingOutputBrowse, &QPushButton::clicked, this,
            &rerurireva::but_CuttingDirectory_clicked);
    ctrl_ckbCuttingOutputSource =
        makeCheckBox(tab, "ctrl_ckbCuttingOutputSource", "按原目录输出", 420, 43, 25, true);
    // clicked, unlike toggled, does not fire on setChecked, so changing the box from code leaves
    // the folder field's state alone.
    connect(ctrl_ckbCuttingOutputSource, &QCheckBox::clicked, this,
            &rerurireva::enableCuttingDirectory);

    makeSplitLabel(tab, "章节分割正则表达式", 8, 80, 18);
    ctrl_comCuttingRegular =
        makeEditableComboBox(tab, "ctrl_comCuttingRegular", {140, 78, 374, 23});
    makeBlueLabel(tab, "（适用于按字符数分割）", 96, 139);
    ctrl_textCuttingCharNumber = makeEntry(tab, "ctrl_textCuttingCharNumber", {245, 137, 99, 23});
    setEntryText(ctrl_textCuttingCharNumber, QStringLiteral("100"));
    ctrl_textCuttingCharNumber->setEnabled(false);
    makeSplitLabel(tab, "倍率×", 355, 139, 18);
    ctrl_comCuttingCharRatio =
        makeReadOnlyComboBox(tab, "ctrl_comCuttingCharRatio", {407, 137, 90, 23});
    ctrl_comCuttingCharRatio->setEnabled(false);
    // Both count spin boxes accept 1 to 256 and start at 1.
    ctrl_cpbCuttingLinesNubmer =
        makeSpinBox(tab, "ctrl_cpbCuttingLinesNubmer", {372, 108, 63, 23}, 1, 256, 1);
    ctrl_cpbCuttingLinesNubmer->setEnabled(false);
    ctrl_ckbCuttingDeleteBlankLine =
        makeCheckBox(tab, "ctrl_ckbCuttingDeleteBlankLine", "忽略空行", 444, 110, 20, true);
    ctrl_ckbCuttingDeleteBlankLine->setEnabled(false);
    ctrl_spbCuttingArticleNumber =
        makeSpinBox(tab, "ctrl_spbCuttingArticleNumber", {111, 108, 54, 23}, 1, 256, 1);
    makeBlueLabel(tab, "套用上面表达式", 175, 110);
    makeSplitLabel(tab, "◎按行数分割", 285, 110);
    makeSplitLabel(tab, "◎按章节数分割", 9, 108);
    makeSplitLabel(tab, "◎分割字符数", 10, 139);

    makeSplitLabel(tab, "重命名规则", 9, 169, 18);
    ctrl_comCuttingRenameRulse =
        makeReadOnlyComboBox(tab, "ctrl_comCuttingRenameRulse", {81, 167, 432, 23});
    makeSplitLabel(tab, "新文件名开始序号", 7, 199, 18);
    // The index start runs from 1 to 100, and the index width from 1 to 10 with 2 as its default,
    // far below kMaxSplitIndexWidth.
    ctrl_spbCuttingIndexStart =
        makeSpinBox(tab, "ctrl_spbCuttingIndexStart", {120, 198, 72, 23}, 1, 100, 1);
    makeSplitLabel(tab, "序号字符数", 207, 199, 18);
    ctrl_spbCuttingIndexNumber =
        makeSpinBox(tab, "ctrl_spbCuttingIndexNumber", {288, 198, 54, 23}, 1, 10, 2);
    ctrl_butCuttingStar = makeButton(tab, "ctrl_butCuttingStar", "开始分割", {394, 198, 100, 27});
    connect(ctrl_butCuttingStar, &QPushButton::clicked, this,
            &rerurireva::but_CuttingStart_clicked);
}

void rerurireva::initializeCuttingCombobox() {
    addEntries(ctrl_comCuttingRulse, splitRuleEntries());
    ctrl_comCuttingRulse->setCurrentIndex(0);
    addEntries(ctrl_comCuttingRegular, chapterExpressionPresets());
    ctrl_comCuttingRegular->setCurrentIndex(0);
    addEntries(ctrl_comCuttingCharRatio, charRatioEntries());
    // The ratio starts at kDefaultCharRatio, the entry shown as "100", and the naming rule starts
    // at kDefaultSplitNaming, the same defaults SplitSettings holds.
    ctrl_comCuttingCharRatio->setCurrentIndex(kDefaultCharRatio);
    addEntries(ctrl_comCuttingRenameRulse, splitNamingEntries());
    ctrl_comCuttingRenameRulse->setCurrentIndex(kDefaultSplitNaming);
}

void rerurireva::initializeCuttingTooltip() {
    const auto tip = [this](QWidget* widget, const char* text) {
        createToolTip(widget, QString::fromUtf8(text));
    };
    tip(ctrl_comCuttingRulse, "指定分割文件方规则");
    tip(ctrl_ckbCuttingDeleteSource, "分割完后删除源文件，慎用！！！");
    tip(ctrl_textCuttingOutputFolder, "指定分割文件输出的文件夹");
    tip(ctrl_ckbCuttingOutputSource, "使用源文件目录");
    tip(ctrl_comCuttingRegular, "按章节分割文件时的正则表达式\n也可用其他的正则表达式进行分割");
    tip(ctrl_textCuttingCharNumber, "按字符分割时设定的字符节数（可为小数）");
    tip(ctrl_comCuttingCharRatio, "字符数的倍率");
    tip(ctrl_cpbCuttingLinesNubmer, "按行数分割时设定的行数");
    tip(ctrl_ckbCuttingDeleteBlankLine,
        "按行数分割时，为了保证内容而忽略空行\n空行是指仅由空格或换行符组成的行。");
    tip(ctrl_spbCuttingArticleNumber, "按章节分割时设定的章节数");
    tip(ctrl_comCuttingRenameRulse, "分割后文件命名规则");
    tip(ctrl_spbCuttingIndexStart, "文件命名为序号的开始值");
    tip(ctrl_spbCuttingIndexNumber, "数字序号的位数宽度");
}

// The combo's positions are the SplitRule values (0 chapters, 1 lines, 2 characters), and each
// position enables only its own rule's fields.
void rerurireva::setCuttingControlEnabled() {
    const int rule = ctrl_comCuttingRulse->currentIndex();
    ctrl_comCuttingRegular->setEnabled(rule == 0);
    ctrl_spbCuttingArticleNumber->setEnabled(rule == 0);
    ctrl_cpbCuttingLinesNubmer->setEnabled(rule == 1);
    ctrl_ckbCuttingDeleteBlankLine->setEnabled(rule == 1);
    ctrl_comCuttingCharRatio->setEnabled(rule == 2);
    ctrl_textCuttingCharNumber->setEnabled(rule == 2);
}

void rerurireva::enableCuttingDirectory() {
    const bool own = ctrl_ckbCuttingOutputSource->isChecked();
    ctrl_textCuttingOutputFolder->setEnabled(!own);
    ctrl_buyCuttingOutputBrowse->setEnabled(!own);
}

void rerurireva::but_CuttingDirectory_clicked() {
    const QString folder = dialogs_.chooseFolder(&root, QStringLiteral("指定输入文件夹"),
                                                 ctrl_textCuttingOutputFolder->text());
    // An empty answer means the dialog was dismissed: the field keeps its text.
    if (!folder.isEmpty()) {
        setEntryText(ctrl_textCuttingOutputFolder, QDir::toNativeSeparators(folder));
    }
}

// Numbers go to planning as the text shown in their controls, and planSplit parses and checks
// them. An index of -1, when no entry is current, becomes Chapters through std::max. A
// two-character minimum for the folder applies because this field names a folder by its whole
// path. lineEnds is not set here, so it keeps its CrLf default.
SplitSettings rerurireva::cuttingSettings() const {
    return SplitSettings{
        .files = listEntries(),
        .rule = static_cast<SplitRule>(std::max(ctrl_comCuttingRulse->currentIndex(), 0)),
        .outputToSourceFolder = ctrl_ckbCuttingOutputSource->isChecked(),
        .outputFolder = ctrl_textCuttingOutputFolder->text().toStdString(),
        .shortestOutputFolder = 2,
        .expression = ctrl_comCuttingRegular->currentText().toStdString(),
        .chapterCount = ctrl_spbCuttingArticleNumber->text().toStdString(),
        .lineCount = ctrl_cpbCuttingLinesNubmer->text().toStdString(),
        .ignoreBlankLines = ctrl_ckbCuttingDeleteBlankLine->isChecked(),
        .charCount = ctrl_textCuttingCharNumber->text().toStdString(),
        .charRatio = ctrl_comCuttingCharRatio->currentText().toStdString(),
        .naming = ctrl_comCuttingRenameRulse->currentIndex(),
        .indexStart = ctrl_spbCuttingIndexStart->text().toStdString(),
        .indexWidth = ctrl_spbCuttingIndexNumber->text().toStdString()};
}

// plan.pieces[i].file is a position in the list planning read, so files must be that same list.
// Rows are numbered from 1 in plan order. showWrittenPieces relies on this order later.
void rerurireva::treeviewCuttingAddItem(const std::vector<std::string>& files,
                                        const SplitPlan& plan, SplitRule rule) {
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(plan.pieces.size()));
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        rows.append(previewRow(i + 1, files[plan.pieces[i].file], plan.pieces[i]));
    }
    showPreview(INT_PREVIEW_CUTTING, rows, toQString(splitPreviewComment(rule)));
    // The apply button is disabled while a split preview is shown.
    ctrl_butApplication->setEnabled(false);
}

void rerurireva::but_CuttingStart_clicked() {
    // The settings are read once, before the run, and the planned callback refers to this copy, so
    // it has to stay alive until runSplit returns.
    const SplitSettings settings = cuttingSettings();
    // The pieces and the sources deleted after the question: one batch.
    recordUndoable("分割", [&] {
        const SplitRun run = runSplit(
            settings,
            {.run = backgroundSteps(),
             .planned =
                 [this, &settings](const std::vector<std::string>& files, const SplitPlan& plan) {
                     treeviewCuttingAddItem(files, plan, settings.rule);
                 },
             .deleteSources =
                 [this] {
                     // The dialog appears only when the box is checked, because && stops early
                     // otherwise. runSplit calls this only after every piece is written.
                     return ctrl_ckbCuttingDeleteSource->isChecked() &&
                            dialogs_.askYesNo(&root, toQString(kSplitTitle),
                                              toQString(kSplitDeleteQuestion)) ==
                                Dialogs::Answer::Yes;
                 }});
        // Only a write that stopped partway needs the pane trimmed. Earlier stops leave whatever
        // preview, if any, the planned callback showed.
        if (run.end == SplitEnd::WriteCancelled || run.end == SplitEnd::WriteFailed) {
            showWrittenPieces(run.plan, run.written.written);
        }
        // A kept list exists only when a deletion ran; otherwise nullptr is passed.
        showSourcesRunEnd(run.deletion ? &run.deletion->kept : nullptr, run.notices);
    });
}

// A run that stopped before every piece was written: the pane keeps the
// rows of the pieces on disk, under their planned numbers, and no others.
void rerurireva::showWrittenPieces(const SplitPlan& plan, const std::vector<std::string>& written) {
    // Rows are matched to plan.pieces by position, so the pane must still hold the rows
    // treeviewCuttingAddItem added, in plan order. Paths are compared as exact byte strings. A
    // repeated piece shares its earlier piece's path, so its row is kept whenever that path was
    // written.
    const std::set<std::string> onDisk(written.begin(), written.end());
    // takeChildren hands the items over to this function: each one is either put back through
    // addTopLevelItems or deleted here, and none is left unowned.
    const QList<QTreeWidgetItem*> rows = ctrl_tree->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> kept;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const auto at = static_cast<std::size_t>(row);
        // Rows past the end of the plan have no matching piece and are dropped.
        if (at < plan.pieces.size() && onDisk.count(plan.pieces[at].path) > 0) {
            kept.append(rows[row]);
        } else {
            delete rows[row];
        }
    }
    ctrl_tree->addTopLevelItems(kept);
}

}  // namespace quillmark
