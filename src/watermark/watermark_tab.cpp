// The watermark tab: its controls, the enabling rules of its two location
// drop-downs, the preview and the insertion. Generation, placement and the
// messages come from the watermark core; the handlers read the controls and
// show the results.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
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
#include "watermark/watermark_insertion.h"

namespace quillmark {
namespace {

// Keeps the order of the core's entry lists, so each combo box index equals the index the core's
// switches and enums expect.
QStringList entries(const std::vector<std::u32string>& texts) {
    QStringList out;
    for (const std::u32string& text : texts) {
        out << toQString(text);
    }
    return out;
}

// The position of the selected entry: typed text equal to an entry selects
// the first such entry, other typed text none (-1).
int position(const QComboBox* combo) {
    // Uses findText's default exact, case-sensitive match. A code-set entry of typed characters
    // such as "@#" gives -1, which the core reads as "draw from the typed characters"; in the
    // placement combo, -1 puts no code at all.
    return combo->findText(combo->currentText());
}

}  // namespace

// The line-location combo, the count spin box and the fixed-position spin box start disabled; only
// setWatermarkFileLocationEnabled and setWatermarkLineLocationEnabled enable them, once the user
// picks a location.
void rerurireva::createWatermarkControls() {
    QWidget* tab = ctrl_tabWatermark;
    makeLabel(tab, QStringLiteral("水印内容"), 17, 11, 18);
    ctrl_textWatermark = makeEntry(tab, "ctrl_textWatermark", {81, 9, 441, 23});

    QWidget* control = ctrl_Frame2;
    ctrl_comWatermarkShift =
        makeReadOnlyComboBox(control, "ctrl_comWatermarkShift", {173, 6, 305, 23});
    makeLabel(control, QStringLiteral("插入水印转变控制规则"), 20, 10, 17);
    ctrl_ckbWatermarkInterfereCode =
        makeCheckBox(control, "ctrl_ckbWatermarkInterfereCode", "插入干扰码", 9, 38, 24);
    ctrl_comWatermarkInterfereCode =
        makeEditableComboBox(control, "ctrl_comWatermarkInterfereCode", {211, 36, 266, 27});
    makeLabel(control, QStringLiteral("最小字符数"), 240, 74, 18);
    ctrl_spbWatermarkInterfereCodeMin =
        makeSpinBox(control, "ctrl_spbWatermarkInterfereCodeMin", {317, 71, 54, 23}, 0, 50, 1);
    makeLabel(control, QStringLiteral("最大数"), 382, 74, 18);
    ctrl_spbWatermarkInterfereCodeMax =
        makeSpinBox(control, "ctrl_spbWatermarkInterfereCodeMax", {432, 72, 54, 23}, 1, 100, 2);
    makeLabel(control, QStringLiteral("指定干扰字符"), 120, 42, 18);
    ctrl_comWatermarkInterfereCodeLocatio =
        makeEditableComboBox(control, "ctrl_comWatermarkInterfereCodeLocatio", {72, 71, 162, 20});
    makeLabel(control, QStringLiteral("插入位置"), 9, 72, 18);

    QWidget* location = ctrl_Frame3;
    makeLabel(location, QStringLiteral("文件位置"), 9, 7, 18);
    makeLabel(location, QStringLiteral("中间位置数量"), 315, 10, 21);
    ctrl_spbWatermarkFileNumber =
        makeSpinBox(location, "ctrl_spbWatermarkFileNumber", {405, 5, 54, 23}, 1, 100, 1);
    ctrl_spbWatermarkFileNumber->setEnabled(false);
    makeLabel(location, QStringLiteral("处"), 465, 14, 18);
    makeLabel(location, QStringLiteral("行间位置"), 9, 42, 18);
    ctrl_comWatermarkFileLocation =
        makeReadOnlyComboBox(location, "ctrl_comWatermarkFileLocation", {72, 5, 234, 27});
    ctrl_comWatermarkLineLocation =
        makeReadOnlyComboBox(location, "ctrl_comWatermarkLineLocation", {72, 36, 144, 27});
    ctrl_comWatermarkLineLocation->setEnabled(false);
    makeLabel(location, QStringLiteral("行中位置"), 221, 41, 19);
    ctrl_spbWatermakeLineLocation =
        makeSpinBox(location, "ctrl_spbWatermakeLineLocation", {283, 38, 53, 22}, 0, 100, 5);
    ctrl_spbWatermakeLineLocation->setEnabled(false);
    ctrl_butWatermarkPreview =
        makeButton(location, "ctrl_butWatermarkPreview", "效果预览", {340, 36, 70, 27});
    // Both buttons read the controls afresh on each click, so nothing read here is cached.
    connect(ctrl_butWatermarkPreview, &QPushButton::clicked, this,
            &rerurireva::but_WatermakePreview_clicked);
    ctrl_butWatermarkStar =
        makeButton(location, "ctrl_butWatermarkStar", "插入水印", {420, 36, 70, 27});
    connect(ctrl_butWatermarkStar, &QPushButton::clicked, this,
            &rerurireva::but_WatermakeStart_clicked);
}

// Index 7 and index 3 match the InterferenceSettings defaults (code set 7, placement 3).
// QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so the enabled
// states set in createWatermarkControls stand until the user picks a location.
void rerurireva::initializeWatermarkCombobox() {
    ctrl_comWatermarkShift->addItems(entries(watermarkShiftEntries()));
    ctrl_comWatermarkShift->setCurrentIndex(0);
    ctrl_comWatermarkInterfereCode->addItems(entries(interfereCodeEntries()));
    ctrl_comWatermarkInterfereCode->setCurrentIndex(7);
    ctrl_comWatermarkInterfereCodeLocatio->addItems(entries(interfereCodeLocationEntries()));
    ctrl_comWatermarkInterfereCodeLocatio->setCurrentIndex(3);
    ctrl_comWatermarkFileLocation->addItems(entries(watermarkFileLocationEntries()));
    ctrl_comWatermarkFileLocation->setCurrentIndex(0);
    connect(ctrl_comWatermarkFileLocation, &QComboBox::activated, this,
            &rerurireva::setWatermarkFileLocationEnabled);
    ctrl_comWatermarkLineLocation->addItems(entries(watermarkLineLocationEntries()));
    ctrl_comWatermarkLineLocation->setCurrentIndex(0);
    connect(ctrl_comWatermarkLineLocation, &QComboBox::activated, this,
            &rerurireva::setWatermarkLineLocationEnabled);
}

void rerurireva::initializeWatermarkTooltip() {
    const auto tip = [this](QWidget* widget, const char* text) {
        createToolTip(widget, QString::fromUtf8(text));
    };
    tip(ctrl_textWatermark, "水印文本");
    tip(ctrl_comWatermarkShift, "水印变换模式");
    tip(ctrl_ckbWatermarkInterfereCode, "在水印中插入干扰码");
    tip(ctrl_comWatermarkInterfereCode, "指定干扰字符，也可以手动输入\n输入多个时将随机抽用");
    tip(ctrl_spbWatermarkInterfereCodeMin, "干扰码最小字符数");
    tip(ctrl_spbWatermarkInterfereCodeMax, "干扰码最大字符数");
    tip(ctrl_comWatermarkInterfereCodeLocatio, "干扰码的插入位置");
    tip(ctrl_spbWatermarkFileNumber, "位于文件中间时指定水印的重复数");
    tip(ctrl_comWatermarkFileLocation, "水印插入文件中的位置");
    tip(ctrl_comWatermarkLineLocation, "水印在行中的位置");
    tip(ctrl_spbWatermakeLineLocation, "水印在行中固定的位置");
    tip(ctrl_butWatermarkPreview, "预览水印效果，有随机时仅供参考");
    tip(ctrl_butWatermarkStar, "开始插入水印");
}

// Enables exactly what readWatermarkSettings will read: the fixed-position spin box only when the
// file location places watermarks in lines and the line location is kFixedPosition, the same two
// tests that decide whether the fixed position is read.
void rerurireva::setWatermarkFileLocationEnabled() {
    const int location = ctrl_comWatermarkFileLocation->currentIndex();
    const bool lines = fileLocationUsesLines(location);
    ctrl_comWatermarkLineLocation->setEnabled(lines);
    ctrl_spbWatermarkFileNumber->setEnabled(fileLocationUsesCount(location));
    ctrl_spbWatermakeLineLocation->setEnabled(
        lines && ctrl_comWatermarkLineLocation->currentIndex() == kFixedPosition);
}

// A disabled combo box emits no activated, so this runs only while the file location uses lines
// and the line combo is enabled.
void rerurireva::setWatermarkLineLocationEnabled() {
    ctrl_spbWatermakeLineLocation->setEnabled(ctrl_comWatermarkLineLocation->currentIndex() ==
                                              kFixedPosition);
}

// Returns true when there was a notice, after showing it, so callers can write "if
// (refuseWatermark(...)) return".
bool rerurireva::refuseWatermark(const std::optional<Notice>& notice) {
    if (notice) {
        dialogs_.show(&root, *notice);
    }
    return notice.has_value();
}

// The settings as the controls hold them; nothing after a message. Only the
// numbers the operation uses are read: the code lengths when codes are on,
// and for the insertion the count for the middle and the fixed position
// when a line placement cuts at it.
std::optional<WatermarkSettings> rerurireva::readWatermarkSettings(bool forInsertion) {
    // Only the text and shift are set before the first check, so it refuses an empty text before
    // any spin box is read or can show its own message.
    WatermarkSettings settings;
    WatermarkText& w = settings.watermark;
    w.text = toU32(ctrl_textWatermark->text());
    w.shift = ctrl_comWatermarkShift->currentIndex();
    if (refuseWatermark(checkWatermarkSettings(settings, false))) {
        return std::nullopt;
    }
    InterferenceSettings& codes = w.interference;
    codes.enabled = ctrl_ckbWatermarkInterfereCode->isChecked();
    // Both are combo indices by typed text, so -1 is possible here; codeSet -1 then draws from
    // typedCharacters.
    codes.codeSet = position(ctrl_comWatermarkInterfereCode);
    codes.typedCharacters = toU32(ctrl_comWatermarkInterfereCode->currentText());
    codes.placement = position(ctrl_comWatermarkInterfereCodeLocatio);
    // With codes off the spin boxes are not read at all, and minLength and maxLength keep their
    // defaults of 1 and 2.
    if (codes.enabled) {
        for (auto [spin, length] :
             {std::pair{ctrl_spbWatermarkInterfereCodeMin, &codes.minLength},
              std::pair{ctrl_spbWatermarkInterfereCodeMax, &codes.maxLength}}) {
            // spinValue yields nothing when it refused the text, and checkCodeLength refuses a
            // length above kMaxCodeLength; either stops here, so the cast below only sees checked
            // values.
            const auto value = spinValue(spin, kWatermarkTitle);
            if (!value || refuseWatermark(checkCodeLength(spin->text().toStdString(), *value))) {
                return std::nullopt;
            }
            *length = static_cast<std::size_t>(*value);
        }
    }
    // The preview needs no placement, so its numbers stay at their defaults and are never read or
    // checked.
    if (!forInsertion) {
        return settings;
    }
    WatermarkPlacement& p = settings.placement;
    p.fileLocation = ctrl_comWatermarkFileLocation->currentIndex();
    p.lineLocation = ctrl_comWatermarkLineLocation->currentIndex();
    // Outside kMiddle the count stays at 1 and the spin box, possibly disabled, is ignored.
    if (p.fileLocation == kMiddle) {
        const auto count = spinValue(ctrl_spbWatermarkFileNumber, kWatermarkTitle);
        if (!count) {
            return std::nullopt;
        }
        p.count = *count;
    }
    // The same condition that enables the fixed-position spin box in
    // setWatermarkFileLocationEnabled; otherwise fixedPosition stays at 5.
    if (fileLocationUsesLines(p.fileLocation) && p.lineLocation == kFixedPosition) {
        const auto fixed = spinValue(ctrl_spbWatermakeLineLocation, kWatermarkTitle);
        if (!fixed) {
            return std::nullopt;
        }
        p.fixedPosition = *fixed;
    }
    // The second check, with forInsertion true, is the one that tests the count and the fixed
    // position just read.
    if (refuseWatermark(checkWatermarkSettings(settings, true))) {
        return std::nullopt;
    }
    return settings;
}

// Row labels count from 0; the tree takes ownership of the items it is given.
void rerurireva::treeviewWatermakeAddItem(const std::vector<std::u32string>& samples) {
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        items.append(new QTreeWidgetItem(QStringList{QString::number(i), toQString(samples[i])}));
    }
    ctrl_tree->addTopLevelItems(items);
    ctrl_butApplication->setEnabled(true);
}

// The samples are drawn before showPreview so an invalid setting stops before the preview area
// changes.
void rerurireva::but_WatermakePreview_clicked() {
    const auto settings = readWatermarkSettings(false);
    if (!settings) {
        return;
    }
    const std::vector<std::u32string> samples = watermarkSamples(settings->watermark, random_);
    showPreview(INT_PREVIEW_WATERMARK, {},
                QStringLiteral("插入水印：") + ctrl_textWatermark->text());
    treeviewWatermakeAddItem(samples);
    dialogs_.information(&root, QStringLiteral("水印预览"),
                         QStringLiteral("如选有随机水印、干扰码等，实际效果将不完全相同！"));
}

// With no files, checkWatermarkInsertion produces the refusal from the empty list alone, before
// any setting is read or any spin box can show a message.
void rerurireva::but_WatermakeStart_clicked() {
    const std::vector<std::string> files = listEntries();
    if (files.empty()) {
        refuseWatermark(checkWatermarkInsertion(files, {}));
        return;
    }
    const auto settings = readWatermarkSettings(true);
    if (!settings) {
        return;
    }
    // The result is captured by reference and read only after runInBackground returns, so the
    // notices describe the finished insertion.
    recordUndoable("插入水印", [&] {
        WatermarkInsertion result;
        runInBackground(toQString(kInsertWatermarkTitle), [&](const RunSettings& run) {
            result = insertWatermarks(files, *settings, random_, run);
        });
        for (const Notice& notice : watermarkInsertionNotices(result)) {
            dialogs_.show(&root, notice);
        }
    });
}

}  // namespace quillmark
