// The merge tab: its controls and handlers. The merge itself, its checks and
// messages come from merge.h; the handlers read the controls and show the
// results.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <functional>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "filelist/entry_path.h"
#include "filelist/folder_scan.h"
#include "filelist/name_filters.h"
#include "merge/merge.h"
#include "merge/merge_run.h"

namespace quillmark {
namespace {

// Runs a call on a left button press, leaving the press to its widget: only
// a click, not a focus change by the keyboard, chooses the template target.
class LeftPress final : public QObject {
  public:
    // The filter is parented to the field it watches, so it is deleted with that field.
    LeftPress(QObject* parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

  protected:
    // Only a left button press runs the call; every other event and button passes untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            onPress_();
        }
        // The base filter returns false, so the widget still gets the press and moves its cursor
        // as usual.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onPress_;
};

// Counts code points, not UTF-16 units: a character outside the basic plane counts once here,
// where QString::size would count two.
qsizetype characters(const QString& text) {
    return text.toUcs4().size();
}

}  // namespace

void rerurireva::createMergeControls() {
    QWidget* tab = ctrl_tabMergeFile;
    makeLabel(tab, QStringLiteral("目标位置、名称"), 9, 9, 18);
    ctrl_textMergePath = makeEntry(tab, "ctrl_textMergePath", {108, 10, 243, 23});
    ctrl_textMergePathBrowse =
        makeButton(tab, "ctrl_textMergePathBrowse", "浏览", {353, 9, 54, 27});
    connect(ctrl_textMergePathBrowse, &QPushButton::clicked, this,
            &rerurireva::but_MergeFilePath_clicked);
    ctrl_ckbMergeDeleteSource =
        makeCheckBox(tab, "ctrl_ckbMergeDeleteSource", "合并完删除源文件", 408, 11, 23);
    ctrl_butMergeStar = makeButton(tab, "ctrl_butMergeStar", "开始合并", {455, 43, 73, 27});
    connect(ctrl_butMergeStar, &QPushButton::clicked, this,
            &rerurireva::but_MergeFileStart_clicked);

    makeLabel(tab, QStringLiteral("插入方案"), 10, 48, 20);
    ctrl_comMergePlan = makeReadOnlyComboBox(tab, "ctrl_comMergePlan", {75, 45, 115, 23});
    connect(ctrl_comMergePlan, &QComboBox::activated, this, &rerurireva::enableMergeInsertTemplate);
    makeLabel(tab, QStringLiteral("快速插入"), 200, 48, 20);
    ctrl_comMergeInsertTemplate =
        makeReadOnlyComboBox(tab, "ctrl_comMergeInsertTemplate", {258, 47, 190, 23});
    // The quick-insert list stays off until the plan combo chooses the template mode at index 1.
    ctrl_comMergeInsertTemplate->setEnabled(false);
    connect(ctrl_comMergeInsertTemplate, &QComboBox::activated, this,
            &rerurireva::insertMergeTemplate);

    makeLabel(tab, QStringLiteral("前端插入"), 10, 102, 20);
    ctrl_textMergeFrontText =
        makeTextField(tab, "ctrl_textMergeFrontText", {75, 75, 451, 83}, false);
    // The filter sits on the viewport, where mouse presses on a plain text field land.
    ctrl_textMergeFrontText->viewport()->installEventFilter(
        new LeftPress(ctrl_textMergeFrontText, [this] { focusMergeFrontText(); }));
    makeLabel(tab, QStringLiteral("后端插入"), 11, 196, 20);
    ctrl_textMergeBehindText =
        makeTextField(tab, "ctrl_textMergeBehindText", {75, 165, 451, 83}, false);
    ctrl_textMergeBehindText->viewport()->installEventFilter(
        new LeftPress(ctrl_textMergeBehindText, [this] { focusMergeBehindText(); }));
}

void rerurireva::initializeMergeCombobox() {
    ctrl_comMergePlan->addItems({QStringLiteral("固定文本模式"), QStringLiteral("自编文本模式")});
    ctrl_comMergePlan->setCurrentIndex(0);
    ctrl_comMergeInsertTemplate->addItems(
        {QStringLiteral("[!FILENAME]:当前文件名"), QStringLiteral("[!FILEPATH]:当前文件合路径"),
         QStringLiteral("[!DATE]:最后改变日期"), QStringLiteral("[!TIME]:最后改变时间"),
         QStringLiteral("[!SIZE]:文件尺寸(KB)"), QStringLiteral("[!#]:插入文件序号")});
    // Index -1 shows no entry at first, so the first choice the user makes, even the first item,
    // is an activation that inserts.
    ctrl_comMergeInsertTemplate->setCurrentIndex(-1);
}

void rerurireva::initializeMergeTooltip() {
    const auto tip = [this](QWidget* widget, const char* text) {
        createToolTip(widget, QString::fromUtf8(text));
    };
    tip(ctrl_textMergePath, "指定合并完存入的文件名及位置");
    tip(ctrl_ckbMergeDeleteSource, "自动删除源文件，慎用！！！");
    tip(ctrl_comMergePlan,
        "选择插入文件的模式\n固定模式直接插入下方文本\n自编模式可根据内容转变成文件信息");
    tip(ctrl_comMergeInsertTemplate,
        "选择后可快速插入相应表达式\n[!FILENAME]：表示当前文件名(不含扩展名)\n"
        "[!FILEPATH]：表示当前文件合路径\n[!DATE]：表示最后改变日期\n[!TIME]：表示最后改变时间\n"
        "[!SIZE]：表示文件尺寸(KB)\n[!#]：表示插入文件序号(按文件列表顺序)");
    tip(ctrl_textMergeFrontText,
        "每个文件最前面均会插入的文本\n选择自编模式后可插入文件信息：\n想为独立行时请在前后加上回车"
        "符");
    tip(ctrl_textMergeBehindText,
        "每个文件最后面均会插入的文本\n选择自编模式后可插入文件信息:\n如：第 [!#] 章——[!FILENAME]\n"
        "    表示文本为：第 n 章——“文件名”\n想为独立行时请在前后加上回车符");
}

// Called on each activation of the plan combo: index 0 turns the quick-insert list off again.
void rerurireva::enableMergeInsertTemplate() {
    ctrl_comMergeInsertTemplate->setEnabled(ctrl_comMergePlan->currentIndex() == 1);
}

void rerurireva::insertMergeTemplate() {
    const QString entry = ctrl_comMergeInsertTemplate->currentText();
    // The placeholder is the text before the first ASCII colon, e.g. "[!SIZE]:文件尺寸(KB)" gives
    // "[!SIZE]".
    const QString placeholder = entry.left(entry.indexOf(QLatin1Char(':')));
    // int_MergePlanInstructions is 1 after a left click in the front field and 2 after one in the
    // behind field; any value but 1 picks the behind field.
    QPlainTextEdit* field =
        int_MergePlanInstructions == 1 ? ctrl_textMergeFrontText : ctrl_textMergeBehindText;
    // At the end, wherever the user's cursor stands.
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    end.insertText(placeholder);
}

void rerurireva::focusMergeFrontText() {
    int_MergePlanInstructions = 1;
}

void rerurireva::focusMergeBehindText() {
    int_MergePlanInstructions = 2;
}

void rerurireva::but_MergeFilePath_clicked() {
    // The dialog's filters follow the file type chosen in the extension filter combo.
    const auto types = fileTypesFor(ctrl_comFileExtensionFilter->currentText().toStdString());
    const QString path = ctrl_textMergePath->text();
    QString folder;
    QString name;
    // A path of two characters or fewer, such as an empty one, is not split, so the dialog gets no
    // start folder or name.
    if (characters(path) > 2) {
        // With no separator the whole text becomes the folder and the name stays empty; with '/'
        // as separator, "out/all.txt" gives folder "out" and name "all.txt".
        const qsizetype cut = path.lastIndexOf(QLatin1Char(kNativeStyle.separator));
        folder = cut < 0 ? path : path.left(cut);
        name = cut < 0 ? QString() : path.mid(cut + 1);
    }
    const QString chosen = dialogs_.saveFile(&root, QStringLiteral("指定合并后的输出文件"),
                                             nameFilters(types), folder, name);
    // A choice of two characters or fewer, including an empty one, leaves the entry as it was.
    if (characters(chosen) > 2) {
        setEntryText(ctrl_textMergePath, QDir::toNativeSeparators(chosen));
    }
}

void rerurireva::but_MergeFileStart_clicked() {
    // The settings are read from the controls once, before the run, so the merge uses them as they
    // stood at the click.
    const MergeSettings settings{
        .files = listEntries(),
        .outputPath = ctrl_textMergePath->text().toStdString(),
        .frontText = typedText(ctrl_textMergeFrontText),
        .behindText = typedText(ctrl_textMergeBehindText),
        .plan = ctrl_comMergePlan->currentIndex() == 1 ? MergePlan::Template : MergePlan::Fixed};
    // The output and the sources deleted after the question: one batch.
    recordUndoable("合并", [&] {
        // The question is asked only after a done merge; with the box unchecked no dialog appears
        // and the sources stay.
        const MergeRun run =
            runMerge(settings, {.run = backgroundSteps(), .deleteSources = [this] {
                                    return ctrl_ckbMergeDeleteSource->isChecked() &&
                                           dialogs_.askYesNo(&root, toQString(kMergedTitle),
                                                             toQString(kMergeDeleteQuestion)) ==
                                               Dialogs::Answer::Yes;
                                }});
        // The kept entries are passed only when a deletion ran; otherwise null is passed with the
        // notices alone.
        showSourcesRunEnd(run.deletion ? &run.deletion->kept : nullptr, run.notices);
    });
}

}  // namespace quillmark
