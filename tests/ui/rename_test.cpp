// The rename tab through the window: controls, previews, refusals and apply.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "app/free_spin_box.h"
#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::FreeSpinBox;
using quillmark::rerurireva;
using quillmark::testkit::column;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;

namespace {

using Box = ScriptedDialogs::Box;

// The box every rename button shows when the source list is empty.
const Box kNoFiles{QStringLiteral("information"), QStringLiteral("文件更名"),
                   QStringLiteral("请加入要更名的文件！")};
// A warning shared by the prefix and index-style refusals whenever a name would hold any of the
// listed characters.
const Box kForbidden{QStringLiteral("warning"), QStringLiteral("文件名不正确"),
                     QStringLiteral("文件名中不得存在“<>/\\|:\"*?”字符")};

// Returns the list's item texts in row order, so a whole list can be compared in one QCOMPARE.
QStringList entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

// Makes the files in the working folder and lists them.
void listFiles(WindowFixture& f, rerurireva& w, const QStringList& names) {
    // Each file holds its own name as UTF-8, so reading a renamed file tells which file it came
    // from. A failed QVERIFY here returns only from this helper, not from the calling test.
    for (const QString& name : names) {
        QFile file(f.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        w.ctrl_listSourceFilePath->addItem(f.path(name));
    }
}

// Returns an empty string when the file cannot be opened, so a missing file fails against any
// non-empty expected text.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Types into the spin box's inner line edit, the same path user typing takes. Non-numeric and
// out-of-range text therefore reaches the box unfiltered. It relies on the box having a QLineEdit
// child.
void setSpin(FreeSpinBox* spin, const QString& text) {
    spin->findChild<QLineEdit*>()->setText(text);
}

}  // namespace

// Registers Box so it can be a QTest data column, as used by addColumn<Box> and QFETCH in the
// refusal table.
Q_DECLARE_METATYPE(Box)

class RenameTabTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsStartAsTheTabDescribes() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(w.ctrl_comRenameRules->count(), 7);
        QCOMPARE(w.ctrl_comRenameRules->currentText(), QStringLiteral("文件名转换成大写"));
        QCOMPARE(w.ctrl_comRenameIndexModel->currentText(), QStringLiteral("# [!SELF]"));
        QCOMPARE(w.ctrl_comRenameExtension->currentText(), QStringLiteral("*,所有文件"));
        QCOMPARE(w.ctrl_comRenameExtensionTo->count(), 3);
        // The target-extension combo holds three items but selects none, so its text starts empty.
        QCOMPARE(w.ctrl_comRenameExtensionTo->currentIndex(), -1);
        QCOMPARE(w.ctrl_comRenameExtensionTo->currentText(), QString());
        QCOMPARE(w.ctrl_spbRenameIndexBegin->text(), QStringLiteral("1"));
        QCOMPARE(w.ctrl_spbRenameDeleteStart->text(), QStringLiteral("0"));
        QVERIFY(!w.ctrl_ckbRenameRegular->isChecked());
        QCOMPARE(w.ctrl_butRenameExtensionPreview->geometry().topLeft(), QPoint(465, 210));
        QCOMPARE(w.ctrl_spbRenameInsertLocation->size(), QSize(54, 20));
        QCOMPARE(w.ctrl_textRenameFind->objectName(), QStringLiteral("ctrl_textRenameFind"));
        // The replacement entry ends where the check box begins: the box
        // covers none of it.
        QVERIFY(
            !w.ctrl_ckbRenameRegular->geometry().intersects(w.ctrl_textRenameReplace->geometry()));
        // QRect::right() is left + width - 1, so adding 1 gives the first pixel past the entry.
        // Equality means the two controls touch with no gap.
        QCOMPARE(w.ctrl_textRenameReplace->geometry().right() + 1, w.ctrl_ckbRenameRegular->x());

        // Counts every widget under the tab with a non-empty tooltip. The expected 23 equals the
        // number of rows in controlsSitAtTheirPlacesWithTheirTooltips_data.
        int tips = 0;
        for (QWidget* child : w.ctrl_tabRename->findChildren<QWidget*>()) {
            if (!quillmark::toolTipText(child).isEmpty()) {
                ++tips;
            }
        }
        QCOMPARE(tips, 23);
        QCOMPARE(quillmark::toolTipText(w.ctrl_comRenameIndexModel),
                 QStringLiteral("约定：#=序号，<!SELF>=原文件名"));
    }

    void controlsSitAtTheirPlacesWithTheirTooltips_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QRect>("place");  // a zero width: the control's natural width
        QTest::addColumn<QString>("tooltip");
        // Each row is named after the member, so a failure report names the control.
        const auto row = [](const char* member, QRect place, const char* tooltip) {
            QTest::newRow(member) << QString::fromLatin1(member) << place
                                  << QString::fromUtf8(tooltip);
        };
        row("ctrl_comRenameRules", {69, 9, 385, 23}, "套用常用的更名规则");
        row("ctrl_butRenameRulesPreview", {465, 9, 70, 27},
            "扩展预览窗口并显示【套用规则】的更名效果");
        row("ctrl_textRenameFind", {45, 45, 137, 23}, "在文件名中查找");
        row("ctrl_textRenameReplace", {227, 45, 139, 23}, "在文件名中替换");
        row("ctrl_butRenameReplacePreview", {465, 43, 70, 27},
            "扩展预览窗口并显示【查找替换】的更名效果");
        // A zero width: check boxes keep whatever width their text gives them, so only position
        // and height are checked.
        row("ctrl_ckbRenameRegular", {366, 45, 0, 25}, "是否启用正则表达式");
        row("ctrl_spbRenameIndexBegin", {322, 81, 45, 20}, "序号开始数字值");
        row("ctrl_spbRenameIndexNumber", {405, 81, 45, 20}, "序号的位数");
        row("ctrl_comRenameIndexModel", {72, 81, 208, 23}, "约定：#=序号，<!SELF>=原文件名");
        row("ctrl_cmbRenameIndexPreview", {465, 76, 70, 27},
            "扩展预览窗口并显示【插入序号】的更名效果");
        row("ctrl_textRenamePrefix", {72, 115, 155, 23}, "插入文件名前缀");
        row("ctrl_textRenameSuffix", {299, 115, 155, 23}, "插入文件名后缀");
        row("ctrl_butRenamePrefixPreview", {465, 109, 70, 27},
            "扩展预览窗口并显示【插入前/后缀】的更名效果");
        row("ctrl_textRenameInsert", {99, 152, 148, 23}, "在文件名中间插入的文本");
        row("ctrl_spbRenameInsertLocation", {329, 152, 54, 20}, "中间插入的位置");
        row("ctrl_ckbRenameInsertLast", {384, 150, 0, 27}, "插入位置从后面计算");
        row("ctrl_butspbRenameInsertPreview", {465, 145, 70, 27},
            "扩展预览窗口并显示【中间插入文本】的更名效果");
        row("ctrl_spbRenameDeleteStart", {149, 182, 100, 20}, "即从文件名第几个字符开始删除");
        row("ctrl_spbRenameDeleteNumber", {353, 182, 100, 20}, "要删除的字符数");
        row("ctrl_butRenameDeletePreview", {465, 178, 70, 27},
            "扩展预览窗口并显示【删除文本】的更名效果");
        row("ctrl_comRenameExtension", {90, 212, 150, 23},
            "更改指定的扩展名\n可直接输入要改的扩展名");
        row("ctrl_comRenameExtensionTo", {306, 212, 150, 23},
            "更改为新的扩展名\n可直接输入新的扩展名");
        row("ctrl_butRenameExtensionPreview", {465, 210, 70, 27},
            "扩展预览窗口并显示【扩展名修改】的更名效果");
    }

    void controlsSitAtTheirPlacesWithTheirTooltips() {
        QFETCH(QString, member);
        QFETCH(QRect, place);
        QFETCH(QString, tooltip);
        WindowFixture f;
        rerurireva& w = f.start();
        // Looks up by objectName under the rename tab, so a renamed or re-parented control fails
        // here rather than crashing below.
        auto* control = w.ctrl_tabRename->findChild<QWidget*>(member);
        QVERIFY(control);
        QCOMPARE(control->pos(), place.topLeft());
        QCOMPARE(control->height(), place.height());
        if (place.width() > 0) {
            QCOMPARE(control->width(), place.width());
        }
        QCOMPARE(quillmark::toolTipText(control), tooltip);
    }

    void labelsShowTheirTexts_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("position");
        const auto row = [](const char* member, const char* text, QPoint position) {
            QTest::newRow(member) << QString::fromLatin1(member) << QString::fromUtf8(text)
                                  << position;
        };
        row("ctrl_Label2", "套用规则", {9, 11});
        row("ctrl_Label4", "查找", {9, 47});
        row("ctrl_Label5", "替换", {192, 47});
        row("ctrl_Label6", "序号样式", {7, 83});
        row("ctrl_Label7", "开始", {289, 84});
        row("ctrl_Label8", "位数", {370, 84});
        row("ctrl_Label9", "加入前缀", {8, 118});
        row("ctrl_Label10", "加入后缀", {238, 118});
        row("ctrl_Label11", "中间插入字符", {8, 155});
        row("ctrl_Label12", "插入位置", {255, 156});
        row("ctrl_Label13", "部分删除：开始位置", {11, 185});
        row("ctrl_Label14", "删除字符数", {260, 185});
        row("ctrl_Label15", "扩展名修改", {11, 213});
        row("ctrl_Label16", "修改为", {256, 213});
    }

    void labelsShowTheirTexts() {
        QFETCH(QString, member);
        QFETCH(QString, text);
        QFETCH(QPoint, position);
        WindowFixture f;
        rerurireva& w = f.start();
        auto* label = w.ctrl_tabRename->findChild<QLabel*>(member);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), position);
        // Every label on the tab is expected to be 18 pixels high.
        QCOMPARE(label->height(), 18);
    }

    void spinBoxesStepWithinTheRangeButTakeAnyTypedValue() {
        WindowFixture f;
        rerurireva& w = f.start();
        FreeSpinBox* spin = w.ctrl_spbRenameIndexNumber;  // 1 to 5
        // Stepping clamps to the 1 to 5 range: +10 from 1 stops at 5, and -10 stops at 1.
        spin->stepBy(10);
        QCOMPARE(spin->text(), QStringLiteral("5"));
        spin->stepBy(-10);
        QCOMPARE(spin->text(), QStringLiteral("1"));
        // Typed text is kept even past the maximum: value() gives 9. Stepping +1 from there gives
        // 10, which is then clamped back to 5.
        setSpin(spin, QStringLiteral("9"));
        QCOMPARE(spin->value(), 9LL);
        spin->stepBy(1);
        QCOMPARE(spin->text(), QStringLiteral("5"));
        setSpin(spin, QStringLiteral("abc"));
        // Non-numeric text has no value rather than a default number.
        QCOMPARE(spin->value(), std::nullopt);
    }

    void previewOpensThePaneWithTheRows() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Two names cover the extension split: "a.b.txt" splits only at its last dot, and "readme"
        // has no extension.
        listFiles(f, w, {QStringLiteral("a.b.txt"), QStringLiteral("readme")});
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
        // The window widens to 1200 to show the pane; everyRuleNeedsFiles shows the width of 570
        // when the pane stays closed.
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(column(w.ctrl_tree, 0), QStringList({f.dir().path(), f.dir().path()}));
        QCOMPARE(column(w.ctrl_tree, 1),
                 QStringList({QStringLiteral("a.b.txt"), QStringLiteral("readme")}));
        // The upper-case rule touches only the name part: "a.b" becomes "A.B", and the extension
        // stays "txt".
        QCOMPARE(column(w.ctrl_tree, 2),
                 QStringList({QStringLiteral("A.B"), QStringLiteral("README")}));
        QCOMPARE(column(w.ctrl_tree, 3), QStringList({QStringLiteral("txt"), QString()}));
        // The result column stays blank until apply is pressed.
        QCOMPARE(column(w.ctrl_tree, 4), QStringList({QString(), QString()}));
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件更名：套用规则——文件名转换成大写"));
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始更名"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
    }

    void refusalsLeaveTheTableAsItWas_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Box>("box");
        // Copied into a local so the table rows can stream it by value next to the info(...)
        // boxes.
        const Box forbidden = kForbidden;
        const auto info = [](const char* text) {
            return Box{QStringLiteral("information"), QStringLiteral("文件更名"),
                       QString::fromUtf8(text)};
        };
        QTest::newRow("empty find") << "ctrl_butRenameReplacePreview"
                                    << "ctrl_textRenameFind"
                                    << "" << info("请输入要查找的内容！");
        QTest::newRow("bad prefix") << "ctrl_butRenamePrefixPreview"
                                    << "ctrl_textRenamePrefix"
                                    << "a:b" << forbidden;
        QTest::newRow("no prefix or suffix") << "ctrl_butRenamePrefixPreview"
                                             << "ctrl_textRenamePrefix"
                                             << "" << info("请输入需要插入的文件名前缀或后缀！");
        QTest::newRow("empty insert") << "ctrl_butspbRenameInsertPreview"
                                      << "ctrl_textRenameInsert"
                                      << "" << info("请输入要插入的文本！");
        QTest::newRow("index style") << "ctrl_cmbRenameIndexPreview"
                                     << "ctrl_comRenameIndexModel"
                                     << "#?" << forbidden;
        QTest::newRow("spin text") << "ctrl_butRenameDeletePreview"
                                   << "ctrl_spbRenameDeleteStart"
                                   << "两" << info("“两”不是有效的数字！");
        // One past the largest long long, so the text is refused as out of range rather than read
        // as a number.
        QTest::newRow("start beyond long long")
            << "ctrl_cmbRenameIndexPreview"
            << "ctrl_spbRenameIndexBegin"
            << "9223372036854775808"
            << info(
                   "“9223372036854775808”超出了可以处理的范围"
                   "（-9223372036854775808到9223372036854775807）！");
        // A fraction beyond the range is reported as out of range too, not as an invalid number.
        QTest::newRow("count beyond long long")
            << "ctrl_butRenameDeletePreview"
            << "ctrl_spbRenameDeleteNumber"
            << "-99999999999999999999.5"
            << info(
                   "“-99999999999999999999.5”超出了可以处理的范围"
                   "（-9223372036854775808到9223372036854775807）！");
        // A digit count of 300 is refused against the 255 limit stated in the box.
        QTest::newRow("index wider than a name")
            << "ctrl_cmbRenameIndexPreview"
            << "ctrl_spbRenameIndexNumber"
            << "300" << info("序号位数“300”超出了可以处理的范围（最多255位）！");
    }

    // Each row starts from a rules preview of a.txt, which gives a known column 2 and preview
    // comment. After the refusal, both must be exactly as before.
    void refusalsLeaveTheTableAsItWas() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(Box, box);
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("a.txt")});
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);
        const QStringList before = column(w.ctrl_tree, 2);

        QWidget* control = w.root.findChild<QWidget*>(field);
        QVERIFY(control);
        // The field is filled by its type: line edits take setText, editable combos like the index
        // style take setEditText, and anything else is treated as a FreeSpinBox.
        if (auto* entry = qobject_cast<QLineEdit*>(control)) {
            entry->setText(value);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setEditText(value);
        } else {
            setSpin(qobject_cast<FreeSpinBox*>(control), value);
        }
        QTest::mouseClick(w.root.findChild<QPushButton*>(button), Qt::LeftButton);
        // Exactly one box, the expected one, is shown per refusal.
        QCOMPARE(f.dialogs.boxes, QList<Box>{box});
        QCOMPARE(column(w.ctrl_tree, 2), before);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件更名：套用规则——文件名转换成大写"));
    }

    void typedNumbersAreUsedExactly() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("abcdef.txt")});
        setSpin(w.ctrl_spbRenameIndexBegin, QStringLiteral("2000000000000000000"));
        QTest::mouseClick(w.ctrl_cmbRenameIndexPreview, Qt::LeftButton);
        // With the default "# [!SELF]" style, # becomes the start number and [!SELF] the old name.
        // The 19-digit start appears digit for digit, with no float rounding.
        QCOMPARE(column(w.ctrl_tree, 2), QStringList{QStringLiteral("2000000000000000000 abcdef")});
        setSpin(w.ctrl_spbRenameDeleteStart, QStringLiteral("-2000000000000000"));
        setSpin(w.ctrl_spbRenameDeleteNumber, QStringLiteral("2000000000000003"));
        QTest::mouseClick(w.ctrl_butRenameDeletePreview, Qt::LeftButton);
        // The start of -2000000000000000 plus the count of 2000000000000003 ends at 3. The span,
        // clipped to the name, removes "abc" and leaves "def".
        QCOMPARE(column(w.ctrl_tree, 2), QStringList{QStringLiteral("def")});
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void namesARuleLeavesAloneAreRenamedOntoThemselves() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("第1章.txt"), QStringLiteral("第二章.txt")});
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);  // upper case
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // "第1章" and "第二章" have no letters to upper-case, so each new name equals the old one. Both
        // still count as renamed.
        QCOMPARE(column(w.ctrl_tree, 4), QStringList({QStringLiteral("√"), QStringLiteral("√")}));
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("更名成功"),
                              QStringLiteral("已成功更名2个!")}}));
        // The file keeps its content under the same name.
        QCOMPARE(read(f.path(QStringLiteral("第1章.txt"))), QStringLiteral("第1章.txt"));
    }

    void aFolderInTheListIsNotRenamed() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("a.txt")});
        QVERIFY(QDir(f.dir().path()).mkdir(QStringLiteral("folder")));
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("folder")));
        w.ctrl_textRenamePrefix->setText(QStringLiteral("x_"));
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // The folder row is marked failed while the file beside it is renamed, and the summary
        // counts both.
        QCOMPARE(column(w.ctrl_tree, 4), QStringList({QStringLiteral("√"), QStringLiteral("×")}));
        QCOMPARE(f.dialogs.boxes.last().text,
                 QStringLiteral("更名文件共有2个，成功更名的有1个，更换失败的有1个！"));
        QVERIFY(QFileInfo(f.path(QStringLiteral("folder"))).isDir());
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("x_folder"))));
    }

    void everyRuleNeedsFiles() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.ctrl_textRenameFind->setText(QStringLiteral("a"));
        // The empty list is told of before a spin box's text.
        setSpin(w.ctrl_spbRenameDeleteStart, QStringLiteral("两"));
        for (QPushButton* button : w.ctrl_tabRename->findChildren<QPushButton*>()) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The tab has seven push buttons, and each one shows the empty-list box.
        QCOMPARE(f.dialogs.boxes, QList<Box>(7, kNoFiles));
        // The pane never opens when a button is refused, so the window stays at 570.
        QCOMPARE(w.root.size(), QSize(570, 550));
    }

    void typedRuleTextOpensThePaneButRenamesNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("a.txt")});
        // Rows of another mode stay in the table when the pane opens this way.
        w.showPreview(quillmark::INT_PREVIEW_CODE,
                      {{f.path(QStringLiteral("a.txt")), QStringLiteral("a"),
                        QStringLiteral("UTF-8"), QStringLiteral("正常")}},
                      std::nullopt);
        // Opens the pane straight away, with the transcode row still in it.
        QTest::mouseClick(w.ctrl_butRenameExtensionWindow, Qt::LeftButton);
        // A rule name typed by hand matches none of the seven rules.
        w.ctrl_comRenameRules->setEditText(QStringLiteral("我的规则"));
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes, QList<Box>{kNoFiles});
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_RENAME);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件更名：套用规则——我的规则"));
        // The pane switches to rename mode with the typed rule in its comment, but the transcode
        // row is still the only row.
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 1);

        // Apply is forced on to show that apply itself refuses with no rename rows: the file
        // stays, and the button turns off again.
        w.ctrl_butApplication->setEnabled(true);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes, QList<Box>({kNoFiles, kNoFiles}));
        QVERIFY(QFile::exists(f.path(QStringLiteral("a.txt"))));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    void extensionRuleWithoutFilterEmptiesTheTable() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("a.txt")});
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);
        w.ctrl_comRenameExtension->setEditText(QString());
        QTest::mouseClick(w.ctrl_butRenameExtensionPreview, Qt::LeftButton);
        // With an empty extension filter, the preview gives an information box and leaves the
        // table with no rows.
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("文件更名"),
                              QStringLiteral("请选择过滤条件！")}}));
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 0);
    }

    void applyRenamesMarksRowsAndUpdatesTheList() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w,
                  {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
        // The file x_b.txt already exists, so renaming b.txt onto it must fail without touching
        // it.
        QFile taken(f.path(QStringLiteral("x_b.txt")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("taken");
        taken.close();
        w.ctrl_textRenamePrefix->setText(QStringLiteral("x_"));
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件更名：插入前缀【x_】，后缀【】"));

        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 4),
                 QStringList({QStringLiteral("√"), QStringLiteral("×"), QStringLiteral("√")}));
        QCOMPARE(
            f.dialogs.boxes,
            QList<Box>({{QStringLiteral("warning"), QStringLiteral("更名完成"),
                         QStringLiteral("更名文件共有3个，成功更名的有2个，更换失败的有1个！")}}));
        // Only renamed entries change in the list; b.txt keeps its old path.
        QCOMPARE(entries(w.ctrl_listSourceFilePath),
                 QStringList({f.path(QStringLiteral("x_a.txt")), f.path(QStringLiteral("b.txt")),
                              f.path(QStringLiteral("x_c.txt"))}));
        QCOMPARE(read(f.path(QStringLiteral("x_b.txt"))), QStringLiteral("taken"));
        QCOMPARE(read(f.path(QStringLiteral("x_a.txt"))), QStringLiteral("a.txt"));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    void aNameThatIsNotUtf8IsRenamedAsItIs() {
        WindowFixture f;
        rerurireva& w = f.start();
        // "第1.txt" with its first character in GBK bytes, as archives from
        // Windows leave names.
        // A folder of its own: the working folder holds the plan file.
        QVERIFY(f.dir().mkdir(QStringLiteral("names")));
        // The path is kept as a std::string so the name's raw bytes are never passed through
        // QString.
        const std::string folder = f.dir().path().toStdString() + "/names";
        const std::string name =
            "\xb5\xda"
            "1.txt";
        std::ofstream(folder + "/" + name) << "x";
        // The scripted folder dialog returns this folder when the add-folder button asks for one.
        f.dialogs.folderChoices << QString::fromStdString(folder);
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);

        w.ctrl_textRenamePrefix->setText(QStringLiteral("x_"));
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 4), QStringList{QStringLiteral("√")});
        // Checked through std::filesystem with byte strings, so the raw name is looked up exactly
        // as it is on disk.
        QVERIFY(std::filesystem::exists(folder + "/x_" + name));
        QVERIFY(!std::filesystem::exists(folder + "/" + name));
        // The list follows the file, bytes and all: a second rename finds it.
        w.ctrl_textRenamePrefix->setText(QStringLiteral("y_"));
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QVERIFY(std::filesystem::exists(folder + "/y_x_" + name));
    }

    void applyLeavesEntriesOfAChangedListAlone() {
        WindowFixture f;
        rerurireva& w = f.start();
        listFiles(f, w, {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        w.ctrl_textRenameSuffix->setText(QStringLiteral("_1"));
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        // The list is reversed after the preview: its entries are other files now.
        QTest::mouseClick(w.ctrl_butFilesReverse, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // Both preview rows are renamed, yet the reversed list entries still read b.txt and a.txt,
        // because apply leaves entries that no longer match its rows alone.
        QCOMPARE(f.dialogs.boxes.last().text, QStringLiteral("已成功更名2个!"));
        QCOMPARE(entries(w.ctrl_listSourceFilePath),
                 QStringList({f.path(QStringLiteral("b.txt")), f.path(QStringLiteral("a.txt"))}));
        QVERIFY(QFile::exists(f.path(QStringLiteral("a_1.txt"))));
    }
};

// Generates main(), which runs every private slot of RenameTabTest, including each data-driven
// row.
QTEST_MAIN(RenameTabTest)
#include "rename_test.moc"
