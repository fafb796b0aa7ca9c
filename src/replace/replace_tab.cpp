// The replace tab: its controls, the plan buttons, the enabling rule, the
// test and the run. Plans come from replace_plan, the run and its messages
// from replace_engine; the handlers read the controls and show the results.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <exception>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/fonts.h"
#include "app/placement.h"
#include "app/rerurireva.h"
#include "common/errors.h"
#include "replace/replace_engine.h"
#include "replace/replace_plan.h"
#include "replace/replace_run.h"

namespace quillmark {
namespace {

// The seven special conversions always head the plan drop-down, before any saved plan, so a saved
// plan's position is its order in the plan file plus kSpecialEntryCount; specialConversionAt and
// the enabling rule both rely on that layout.
const char* const kSpecialEntries[] = {
    "字母转成大写【特殊】", "字母转成小写【特殊】", "单词首字母大写【特殊】", "半角转全角【特殊】",
    "全角转半角【特殊】",   "简体转繁体【特殊】",   "繁体转简体【特殊】",
};

// Order matters: replaceSettings casts the selected index straight to ReplaceMode, so this list
// must keep the same order as that enum's values.
const char* const kWorkingModes[] = {
    "仅预览不替换", "预览且替换", "仅替换不预览", "直接替换(快，不统计)", "最快替换(不支持正则)",
};

}  // namespace

// Places every widget of the replace tab at a fixed position and wires the three plan buttons, the
// test button and the start button to their handlers; the drop-downs are filled later by
// initializeReplaceCombobox.
void rerurireva::createReplaceControls() {
    QWidget* tab = ctrl_tabReplaceRules;
    makeLabel(tab, QStringLiteral("替换方案"), 9, 9);
    ctrl_comRepalceRules = makeEditableComboBox(tab, "ctrl_comRepalceRules", {72, 9, 225, 23});
    makeLabel(tab, QStringLiteral("查找内容"), 9, 36);
    ctrl_textReplaceFind = makeTextField(tab, "ctrl_textReplaceFind", {9, 54, 261, 158}, true);
    // The text fields' own scroll bars get object names so they can be looked up by name like the
    // other controls.
    ctrl_Scrollbar1 = named(ctrl_textReplaceFind->horizontalScrollBar(), "ctrl_Scrollbar1");
    ctrl_Scrollbar2 = named(ctrl_textReplaceFind->verticalScrollBar(), "ctrl_Scrollbar2");
    ctrl_textReplaceContent =
        makeTextField(tab, "ctrl_textReplaceContent", {279, 54, 261, 158}, true);
    ctrl_Scrollbar3 = named(ctrl_textReplaceContent->horizontalScrollBar(), "ctrl_Scrollbar3");
    ctrl_Scrollbar4 = named(ctrl_textReplaceContent->verticalScrollBar(), "ctrl_Scrollbar4");
    makeLabel(tab, QStringLiteral("替换内容"), 279, 36);

    ctrl_butReplaceRulesApplication =
        makeButton(tab, "ctrl_butReplaceRulesApplication", "加载", {306, 6, 54, 27});
    connect(ctrl_butReplaceRulesApplication, &QPushButton::clicked, this,
            &rerurireva::but_GetReplacePlan_clicked);
    ctrl_butReplaceRulesSave =
        makeButton(tab, "ctrl_butReplaceRulesSave", "存入方案", {369, 6, 72, 27});
    connect(ctrl_butReplaceRulesSave, &QPushButton::clicked, this,
            &rerurireva::but_SaveReplacePlan_clicked);
    ctrl_butReplaceRulesEdit =
        makeButton(tab, "ctrl_butReplaceRulesEdit", "编辑方案", {450, 6, 72, 27});
    connect(ctrl_butReplaceRulesEdit, &QPushButton::clicked, this,
            &rerurireva::but_EditReplacePlan_clicked);

    ctrl_ckbReplaceRegular =
        makeCheckBox(tab, "ctrl_ckbReplaceRegular", "正则表达式", 8, 216, 25, true);
    ctrl_ckbReplaceCase = makeCheckBox(tab, "ctrl_ckbReplaceCase", "区分大小写", 95, 216, 25);
    ctrl_ckbReplaceMultipleLine =
        makeCheckBox(tab, "ctrl_ckbReplaceMultipleLine", "多行匹配", 180, 216, 25, true);
    ctrl_comReplacePreviewModel =
        makeReadOnlyComboBox(tab, "ctrl_comReplacePreviewModel", {260, 220, 147, 20});
    ctrl_butReplaceTest = makeButton(tab, "ctrl_butReplaceTest", "测 试", {412, 216, 50, 27});
    connect(ctrl_butReplaceTest, &QPushButton::clicked, this, &rerurireva::but_ReplaceTest_clicked);
    ctrl_butReplaceStart = makeButton(tab, "ctrl_butReplaceStart", "预览/替换", {467, 216, 71, 27});
    connect(ctrl_butReplaceStart, &QPushButton::clicked, this,
            &rerurireva::but_ReplaceStart_clicked);
}

// The working modes first, then the enabling rule's binding, then the plans.
void rerurireva::initializeReplaceCombobox() {
    for (const char* mode : kWorkingModes) {
        ctrl_comReplacePreviewModel->addItem(QString::fromUtf8(mode));
    }
    // Starts on preview-and-replace; this works only because each entry's index equals its
    // ReplaceMode value.
    ctrl_comReplacePreviewModel->setCurrentIndex(static_cast<int>(ReplaceMode::PreviewAndReplace));
    // activated fires only when the user picks an entry, not on setCurrentIndex or typing, so the
    // rule does not run for the selection loadReplcaePlan makes, and the controls keep their
    // enabled state from creation.
    connect(ctrl_comRepalceRules, &QComboBox::activated, this,
            &rerurireva::setReplaceControlEnabled);
    loadReplcaePlan();
}

void rerurireva::initializeReplaceTooltip() {
    // Shorthand that binds each tooltip through createToolTip.
    const auto tip = [this](QWidget* widget, const QString& text) { createToolTip(widget, text); };
    tip(ctrl_comRepalceRules,
        QStringLiteral("套用预设的替换方案\n为特殊时可不指定查找内容直接替换\n"
                       "也作为新预设的方案名用"));
    tip(ctrl_textReplaceFind,
        QStringLiteral("查找内容，换行符可用\\n表示，也可以用回车键直接换行表示"));
    tip(ctrl_textReplaceContent,
        QStringLiteral("替换内容，正则时返回分组时用 \\n 表示\nn为从1开始的数字"));
    tip(ctrl_butReplaceRulesApplication, QStringLiteral("加载左边选中的替换方案"));
    tip(ctrl_butReplaceRulesSave,
        QStringLiteral("将当前的查找替换存入预设方案\n预设方案在预设下拉菜单中输入"));
    tip(ctrl_butReplaceRulesEdit,
        QStringLiteral("直接打开预设文件“%1”进行编辑\n保存后重启程序后可调用")
            .arg(STR_REPLACE_PLAN));
    tip(ctrl_ckbReplaceCase, QStringLiteral("是否区分大小字"));
    tip(ctrl_ckbReplaceMultipleLine, QStringLiteral("是否支持多行查找"));
    tip(ctrl_comReplacePreviewModel,
        QStringLiteral("选择查找替换操作\n预览统计将花大量时间，数据量大时不建议使用"));
    tip(ctrl_butReplaceTest, QStringLiteral("测试查找结果，显示第一个匹配的替换数据"));
    tip(ctrl_butReplaceStart, QStringLiteral("开始预览\\替换"));
}

// Checkbox state as 1 or 0; every caller here compares the result with 1 to get a bool back.
int rerurireva::int_ckbReplaceRegular() const {
    return ctrl_ckbReplaceRegular->isChecked() ? 1 : 0;
}

int rerurireva::int_ckbReplaceCase() const {
    return ctrl_ckbReplaceCase->isChecked() ? 1 : 0;
}

int rerurireva::int_ckbReplaceMultipleLine() const {
    return ctrl_ckbReplaceMultipleLine->isChecked() ? 1 : 0;
}

// Exact, case-sensitive match of the typed text against the entries: −1 when the text names no
// entry, and the first match when two entries share a caption.
int rerurireva::replacePlanPosition() const {
    return ctrl_comRepalceRules->findText(ctrl_comRepalceRules->currentText());
}

// Built once: plans saved or edited later are listed at the next start. A
// plan file that cannot be created or read lists no plans (and start-up
// does not retry it).
void rerurireva::loadReplcaePlan() {
    const std::string path = STR_REPLACE_PLAN.toStdString();
    // Makes sure the plan file exists before it is read; if it is still unreadable, the catch
    // below leaves just the special entries.
    ensurePlanFile(path);
    QStringList entries;
    for (const char* entry : kSpecialEntries) {
        entries << QString::fromUtf8(entry);
    }
    std::size_t plans = 0;
    try {
        // Saved captions are appended after the special entries in file order, which is what keeps
        // position minus the special count a valid plan index.
        for (const std::u32string& caption : listedCaptions(readPlanFile(path).lines)) {
            entries << toQString(caption);
            ++plans;
        }
    } catch (const Error&) {
        // "加载" names the file when it is used.
    }
    ctrl_comRepalceRules->clear();
    ctrl_comRepalceRules->addItems(entries);
    // With saved plans, the first one (right after the special entries) is selected; otherwise the
    // first special entry.
    ctrl_comRepalceRules->setCurrentIndex(plans > 0 ? kSpecialEntryCount : 0);
}

void rerurireva::but_GetReplacePlan_clicked() {
    // Turns the drop-down position into a plan index counted from 1: the first saved plan, at
    // position kSpecialEntryCount, gives 1. Unlisted text (position −1) gives a negative index and
    // the reselect notice.
    const int index = replacePlanPosition() - (kSpecialEntryCount - 1);
    if (index < 0) {
        dialogs_.show(&root, selectPlanAgainNotice());
        return;
    }
    // The file is read again on each click, so edits made since start-up are picked up here even
    // though the drop-down still lists the old captions.
    PlanFile file;
    try {
        file = readPlanFile(STR_REPLACE_PLAN.toStdString());
    } catch (const Error&) {
        dialogs_.show(&root, planFileMissingNotice(STR_REPLACE_PLAN.toStdString()));
        return;
    }
    const PlanSettings plan = planSettings(file.lines, index);
    // Only what the plan actually sets overwrites a control; fields it leaves out keep whatever is
    // on screen.
    if (plan.find) {
        ctrl_textReplaceFind->setPlainText(toQString(*plan.find));
    }
    if (plan.replace) {
        ctrl_textReplaceContent->setPlainText(toQString(*plan.replace));
    }
    // Pairs each optional flag with its checkbox so one loop applies all three.
    const std::pair<const std::optional<bool>&, QCheckBox*> flags[] = {
        {plan.regular, ctrl_ckbReplaceRegular},
        {plan.caseSensitive, ctrl_ckbReplaceCase},
        {plan.multiLine, ctrl_ckbReplaceMultipleLine}};
    for (const auto& [value, box] : flags) {
        if (value) {
            box->setChecked(*value);
        }
    }
    // Bad flag lines are reported after the good values are applied, so a partly valid plan still
    // loads.
    if (!plan.badFlagLines.empty()) {
        dialogs_.show(&root, badFlagNotice(plan.badFlagLines));
    }
}

void rerurireva::but_SaveReplacePlan_clicked() {
    // toUcs4 yields code points, copied one for one into the plan name; the name is whatever is
    // typed, listed or not.
    const QList<uint> name = ctrl_comRepalceRules->currentText().toUcs4();
    const NewPlan plan{.name = std::u32string(name.begin(), name.end()),
                       .find = typedText(ctrl_textReplaceFind),
                       .replace = typedText(ctrl_textReplaceContent),
                       .regular = int_ckbReplaceRegular() == 1,
                       .caseSensitive = int_ckbReplaceCase() == 1,
                       .multiLine = int_ckbReplaceMultipleLine() == 1};
    dialogs_.show(&root, savePlan(STR_REPLACE_PLAN.toStdString(), plan).notice);
}

// The success message only when the desktop did open the file; a missing
// file is not handed to the desktop, which may report success regardless.
void rerurireva::but_EditReplacePlan_clicked() {
    if (QFileInfo(STR_REPLACE_PLAN).isFile() &&
        dialogs_.openWithAssociatedProgram(QDir::current().absoluteFilePath(STR_REPLACE_PLAN))) {
        dialogs_.show(&root, editPlanNotice());
    } else {
        dialogs_.show(&root, editPlanFailedNotice(STR_REPLACE_PLAN.toStdString()));
    }
}

// Enables the find/replace controls only for a saved plan; a special entry disables them and
// changes the start button's caption, because a special conversion needs no find text.
void rerurireva::setReplaceControlEnabled(int event) {
    (void)event;
    const bool plan = replacePlanPosition() >= kSpecialEntryCount;
    for (QWidget* control : std::initializer_list<QWidget*>{
             ctrl_butReplaceRulesApplication, ctrl_textReplaceFind, ctrl_textReplaceContent,
             ctrl_ckbReplaceRegular, ctrl_ckbReplaceCase, ctrl_ckbReplaceMultipleLine,
             ctrl_comReplacePreviewModel, ctrl_butReplaceTest}) {
        control->setEnabled(plan);
    }
    ctrl_butReplaceStart->setText(plan ? QStringLiteral("预览/替换") : QStringLiteral("开始替换"));
}

namespace {

// Collects the typed texts and flags into engine settings; mode is the working-mode index cast
// straight to ReplaceMode.
ReplaceSettings replaceSettings(const QPlainTextEdit* find, const QPlainTextEdit* replacement,
                                bool regular, bool caseSensitive, bool multiLine, int mode) {
    return ReplaceSettings{.find = typedText(find),
                           .replacement = typedText(replacement),
                           .regular = regular,
                           .caseSensitive = caseSensitive,
                           .multiLine = multiLine,
                           .mode = static_cast<ReplaceMode>(mode)};
}

// Holds the plan drop-down still while a run lasts: a pick then would run
// the enabling rule, whose disabled buttons the run's end enables again.
class HoldDropDown {
  public:
    // Records the prior state so the destructor restores it rather than blindly enabling, which
    // matters when the drop-down was already disabled.
    explicit HoldDropDown(QComboBox* combo) : combo_(combo), wasEnabled_(combo->isEnabled()) {
        combo_->setEnabled(false);
    }
    ~HoldDropDown() { combo_->setEnabled(wasEnabled_); }
    HoldDropDown(const HoldDropDown&) = delete;
    HoldDropDown& operator=(const HoldDropDown&) = delete;

  private:
    QComboBox* combo_;
    bool wasEnabled_;
};

}  // namespace

void rerurireva::but_ReplaceTest_clicked() {
    // Controls are read here on the GUI thread; the background lambda only ever sees these copies.
    const std::vector<std::string> files = listEntries();
    const ReplaceSettings settings =
        replaceSettings(ctrl_textReplaceFind, ctrl_textReplaceContent, int_ckbReplaceRegular() == 1,
                        int_ckbReplaceCase() == 1, int_ckbReplaceMultipleLine() == 1,
                        ctrl_comReplacePreviewModel->currentIndex());
    ReplaceTestResult result;
    {
        // The scope ends the hold when the background run returns, before any notice is shown.
        const HoldDropDown hold(ctrl_comRepalceRules);
        runInBackground(toQString(kReplaceTitle), [&](const RunSettings& run) {
            // The lambda captures by reference; result is read only after runInBackground has
            // returned.
            result = testReplace(files, settings, run);
        });
    }
    for (const Notice& notice : result.notices) {
        dialogs_.show(&root, notice);
    }
}

void rerurireva::but_ReplaceStart_clicked() {
    const int position = replacePlanPosition();
    // The special path is taken only with files listed; with an empty list the call falls through
    // to startReplace, whose empty-list check produces the refusal.
    if (ctrl_listSourceFilePath->count() > 0 && specialConversionAt(position)) {
        specialReplace();
        return;
    }
    const std::vector<std::string> files = listEntries();
    const ReplaceSettings settings =
        replaceSettings(ctrl_textReplaceFind, ctrl_textReplaceContent, int_ckbReplaceRegular() == 1,
                        int_ckbReplaceCase() == 1, int_ckbReplaceMultipleLine() == 1,
                        ctrl_comReplacePreviewModel->currentIndex());
    // The whole run, rows and notices included, goes inside recordUndoable under the label used
    // for this action.
    recordUndoable("替换", [&] {
        ReplaceResult result;
        QList<QTreeWidgetItem*> rows;
        {
            const HoldDropDown hold(ctrl_comRepalceRules);
            runInBackground(toQString(kReplaceTitle), [&](const RunSettings& run) {
                result = startReplace(files, position, settings, run);
                // Rows become tree items inside the worker call, and previewRows also empties
                // result.rows there.
                rows = previewRows(result);
            });
        }
        showReplaceResult(result, rows);
    });
}

void rerurireva::specialReplace() {
    // The position is looked up again; if it no longer names a special conversion, nothing runs.
    const std::optional<SpecialConversion> conversion = specialConversionAt(replacePlanPosition());
    if (!conversion) {
        return;
    }
    const std::vector<std::string> files = listEntries();
    recordUndoable(std::string(specialConversionName(*conversion)), [&] {
        ReplaceResult result;
        {
            const HoldDropDown hold(ctrl_comRepalceRules);
            runInBackground(toQString(kSpecialReplaceTitle), [&](const RunSettings& run) {
                result = runSpecialReplace(files, *conversion, run);
            });
        }
        // A special conversion builds no preview items, so an empty list is passed.
        showReplaceResult(result, {});
    });
}

// Made on the worker: with a hundred thousand rows the items take most of
// a second, which the window then need not stand still for.
QList<QTreeWidgetItem*> rerurireva::previewRows(ReplaceResult& result) {
    QList<QTreeWidgetItem*> items;
    // A run that should not open the pane yields no items, even if rows were collected.
    if (!result.showRows) {
        return items;
    }
    items.reserve(static_cast<qsizetype>(result.rows.size()));
    for (const ReplacePreviewRow& row : result.rows) {
        items.append(new QTreeWidgetItem(
            QStringList{QString::fromStdString(row.path), QString::number(row.offset),
                        toQString(row.found), toQString(row.replacement)}));
    }
    // Frees the row data once it is copied into items, since result stays alive until it is shown;
    // callers must not read rows afterwards.
    result.rows = {};
    return items;
}

void rerurireva::showReplaceResult(const ReplaceResult& result,
                                   const QList<QTreeWidgetItem*>& rows) {
    if (result.showRows) {
        // Fills the replace pane with the prepared items under kReplaceTitle.
        showPreviewItems(INT_PREVIEW_REPLACE, rows, toQString(kReplaceTitle));
    }
    // Notices are shown one after another in the order the run built them.
    for (const Notice& notice : result.notices) {
        dialogs_.show(&root, notice);
    }
}

}  // namespace quillmark
