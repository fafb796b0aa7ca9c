// The replace tab through the window: its controls, the plan list and the
// plan buttons, the enabling rule, and the test and the run with their
// messages and rows.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::column;
using quillmark::testkit::entries;
using quillmark::testkit::pick;
using quillmark::testkit::readFile;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Box = ScriptedDialogs::Box;

// The plan file's name. The fixture's path() places it for each test, and the edit test resolves
// it against the current directory; tests read it byte for byte to prove a refused action left it
// unchanged.
const QString kPlanFile = QStringLiteral("ReplacePlan.ini");

// The seven special entries that head the plan drop-down in this order. Every expected list is
// these followed by the plans read from the file, so the first plan sits at index 7.
const QStringList kSpecials = {
    QStringLiteral("字母转成大写【特殊】"),   QStringLiteral("字母转成小写【特殊】"),
    QStringLiteral("单词首字母大写【特殊】"), QStringLiteral("半角转全角【特殊】"),
    QStringLiteral("全角转半角【特殊】"),     QStringLiteral("简体转繁体【特殊】"),
    QStringLiteral("繁体转简体【特殊】")};

// The controls the enabling rule switches.
QList<QWidget*> switched(const rerurireva& w) {
    // The eight controls that picking a special entry disables and picking a plan enables again.
    // The save button, the edit button and the plan drop-down are not among them.
    return {
        w.ctrl_butReplaceRulesApplication, w.ctrl_textReplaceFind, w.ctrl_textReplaceContent,
        w.ctrl_ckbReplaceRegular,          w.ctrl_ckbReplaceCase,  w.ctrl_ckbReplaceMultipleLine,
        w.ctrl_comReplacePreviewModel,     w.ctrl_butReplaceTest};
}

// True only when every switched control matches the wanted state.
bool allEnabled(const rerurireva& w, bool enabled) {
    for (QWidget* control : switched(w)) {
        if (control->isEnabled() != enabled) {
            return false;
        }
    }
    // Whatever state is wanted, these three must stay enabled, so allEnabled(w, false) still
    // requires save, edit and the drop-down to be usable.
    return w.ctrl_butReplaceRulesSave->isEnabled() && w.ctrl_butReplaceRulesEdit->isEnabled() &&
           w.ctrl_comRepalceRules->isEnabled();
}

// Each slot builds its own WindowFixture and starts its own window. The fixture's ScriptedDialogs
// records every message box, progress title and opened path, so the tests compare those lists
// rather than anything on screen.
class ReplaceTabTest : public QObject {
    Q_OBJECT

  private slots:
    // Geometries are exact rectangles relative to the replace tab, so any layout change must
    // update these boxes.
    void controlsStandAtTheirPlacesWithTheirStates() {
        WindowFixture f;
        rerurireva& w = f.start();
        struct Place {
            QWidget* widget;
            QRect box;
        };
        // Each QRect is x, y, width, height. For example, the test button starts at x 412 and is
        // 50 wide, so it ends at 462; the start button begins five pixels later, at 467.
        const Place places[] = {
            {w.ctrl_comRepalceRules, {72, 9, 225, 23}},
            {w.ctrl_textReplaceFind, {9, 54, 261, 158}},
            {w.ctrl_textReplaceContent, {279, 54, 261, 158}},
            {w.ctrl_butReplaceRulesApplication, {306, 6, 54, 27}},
            {w.ctrl_butReplaceRulesSave, {369, 6, 72, 27}},
            {w.ctrl_butReplaceRulesEdit, {450, 6, 72, 27}},
            {w.ctrl_comReplacePreviewModel, {260, 220, 147, 20}},
            {w.ctrl_butReplaceTest, {412, 216, 50, 27}},
            {w.ctrl_butReplaceStart, {467, 216, 71, 27}},
        };
        for (const Place& p : places) {
            QCOMPARE(p.widget->parentWidget(), w.ctrl_tabReplaceRules);
            QCOMPARE(p.widget->geometry(), p.box);
        }
        // Only the case box's top-left corner is fixed; its size is not checked.
        QCOMPARE(w.ctrl_ckbReplaceCase->geometry().topLeft(), QPoint(95, 216));
        QCOMPARE(w.ctrl_butReplaceTest->text(), QStringLiteral("测 试"));
        QCOMPARE(w.ctrl_butReplaceStart->text(), QStringLiteral("预览/替换"));
        QVERIFY(w.ctrl_comRepalceRules->isEditable());
        QVERIFY(!w.ctrl_comReplacePreviewModel->isEditable());
        // The int_ accessors report checkbox states as 0 or 1. Regular and multi-line start
        // checked; case starts unchecked.
        QCOMPARE(w.int_ckbReplaceRegular(), 1);
        QCOMPARE(w.int_ckbReplaceCase(), 0);
        QCOMPARE(w.int_ckbReplaceMultipleLine(), 1);
        QCOMPARE(
            entries(w.ctrl_comReplacePreviewModel),
            (QStringList{QStringLiteral("仅预览不替换"), QStringLiteral("预览且替换"),
                         QStringLiteral("仅替换不预览"), QStringLiteral("直接替换(快，不统计)"),
                         QStringLiteral("最快替换(不支持正则)")}));
        // The default mode is index 1, preview and replace. Tests that never set a mode run in it.
        QCOMPARE(w.ctrl_comReplacePreviewModel->currentIndex(), 1);
        // The named scroll bars are the text edits' own bars, not separate widgets.
        QCOMPARE(w.ctrl_Scrollbar1, w.ctrl_textReplaceFind->horizontalScrollBar());
        QCOMPARE(w.ctrl_Scrollbar4, w.ctrl_textReplaceContent->verticalScrollBar());
        // At start-up all switched controls are enabled even though entry 7, a plan, is already
        // selected.
        QVERIFY(allEnabled(w, true));
    }

    // The table lists twelve widgets. The regular-expression box expects an empty text, which
    // leaves eleven that carry a tooltip.
    void elevenControlsCarryTheirTooltips() {
        WindowFixture f;
        rerurireva& w = f.start();
        // In these literals "\\n" is a backslash and an n shown to the user, while "\n" breaks the
        // tooltip onto a new line.
        const std::pair<QWidget*, QString> tips[] = {
            {w.ctrl_comRepalceRules,
             QStringLiteral(
                 "套用预设的替换方案\n为特殊时可不指定查找内容直接替换\n也作为新预设的方案名用")},
            {w.ctrl_textReplaceFind,
             QStringLiteral("查找内容，换行符可用\\n表示，也可以用回车键直接换行表示")},
            {w.ctrl_textReplaceContent,
             QStringLiteral("替换内容，正则时返回分组时用 \\n 表示\nn为从1开始的数字")},
            {w.ctrl_butReplaceRulesApplication, QStringLiteral("加载左边选中的替换方案")},
            {w.ctrl_butReplaceRulesSave,
             QStringLiteral("将当前的查找替换存入预设方案\n预设方案在预设下拉菜单中输入")},
            {w.ctrl_butReplaceRulesEdit,
             QStringLiteral("直接打开预设文件“ReplacePlan.ini”进行编辑\n保存后重启程序后可调用")},
            {w.ctrl_ckbReplaceRegular, QString()},
            {w.ctrl_ckbReplaceCase, QStringLiteral("是否区分大小字")},
            {w.ctrl_ckbReplaceMultipleLine, QStringLiteral("是否支持多行查找")},
            {w.ctrl_comReplacePreviewModel,
             QStringLiteral("选择查找替换操作\n预览统计将花大量时间，数据量大时不建议使用")},
            {w.ctrl_butReplaceTest, QStringLiteral("测试查找结果，显示第一个匹配的替换数据")},
            {w.ctrl_butReplaceStart, QStringLiteral("开始预览\\替换")},
        };
        for (const auto& [widget, text] : tips) {
            QCOMPARE(quillmark::toolTipText(widget), text);
        }
    }

    void startUpCreatesTheDefaultPlansAndSelectsTheFirst() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(
            entries(w.ctrl_comRepalceRules),
            (kSpecials + QStringList{QStringLiteral("删除空行"), QStringLiteral("删除多余空格")}));
        // Index 7 is the first entry after the seven specials, so start-up selects the first plan
        // whenever the file holds one.
        QCOMPARE(w.ctrl_comRepalceRules->currentIndex(), 7);
        const QByteArray bytes = readFile(f.path(kPlanFile));
        // The created file has 21 CRLF pairs; any change to the default plans changes this count.
        QCOMPARE(bytes.count("\r\n"), 21);
        QVERIFY(bytes.contains("Find002=^[ \xA1\xA1\\s]+\r\n"));  // U+3000 in code page 936
        // Creating the default file shows no message.
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void startUpListsWhatTheFileHoldsOrOnlyTheSpecials() {
        struct Case {
            const char* name;
            QByteArray content;  // null: a folder stands at the plan file's name
            QStringList plans;
            int selected;
        };
        // The first case mixes CRLF, LF and a bare CR. Only a then b are expected, ordered by
        // number rather than by position in the file. When no caption exists, the selection falls
        // back to index 0.
        const Case cases[] = {
            {"gap and order",
             "Caption001=a\r\nCaption003=c\nCaption002=b\rCaption004=d\r\n",
             {QStringLiteral("a"), QStringLiteral("b")},
             7},
            {"no plan", "# none\r\n", {}, 0},
            {"UTF-8 saved by an editor",
             "Caption001=删除空行\r\n",
             {QStringLiteral("删除空行")},
             7},
            {"a folder, never replaced", QByteArray(), {}, 0},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            // A null content makes a directory under the plan file's name. Start-up must leave it
            // there, and readFile of it is expected to give an empty array.
            if (c.content.isNull()) {
                QVERIFY(f.dir().mkdir(kPlanFile));
            } else {
                writeFile(f.path(kPlanFile), c.content);
            }
            rerurireva& w = f.start();
            QCOMPARE(entries(w.ctrl_comRepalceRules), kSpecials + c.plans);
            QCOMPARE(w.ctrl_comRepalceRules->currentIndex(), c.selected);
            // Selecting at start-up does not run the enabling rule.
            QVERIFY(allEnabled(w, true));
            QCOMPARE(w.ctrl_butReplaceStart->text(), QStringLiteral("预览/替换"));
            // The file is compared with what was written, so start-up reads an existing file, even
            // a UTF-8 one, without rewriting it.
            QCOMPARE(readFile(f.path(kPlanFile)), c.content.isNull() ? QByteArray() : c.content);
        }
    }

    void loadPutsThePlanIntoTheFieldsAndBoxes() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The replace field is pre-filled with "old" to show that loading overwrites it.
        w.ctrl_textReplaceContent->setPlainText(QStringLiteral("old"));
        w.ctrl_butReplaceRulesApplication->click();
        // The first plan loads its escapes as typed text: backslash-n stays two characters here
        // and is not turned into a line break.
        QCOMPARE(w.ctrl_textReplaceFind->toPlainText(), QStringLiteral("(\\n\\s*)+"));
        QCOMPARE(w.ctrl_textReplaceContent->toPlainText(), QStringLiteral("\\n"));
        // A sum of 3 means the first plan leaves all three boxes checked.
        QCOMPARE(
            w.int_ckbReplaceRegular() + w.int_ckbReplaceCase() + w.int_ckbReplaceMultipleLine(), 3);

        w.ctrl_comRepalceRules->setCurrentIndex(8);
        w.ctrl_butReplaceRulesApplication->click();
        // The second plan's find text holds the ideographic space as a real character, although
        // the file stores it as code-page bytes.
        QCOMPARE(w.ctrl_textReplaceFind->toPlainText(), QStringLiteral("^[ 　\\s]+"));
        // A plan with an empty replacement clears the field.
        QCOMPARE(w.ctrl_textReplaceContent->toPlainText(), QString());
        QCOMPARE(w.int_ckbReplaceRegular(), 1);
        QCOMPARE(w.int_ckbReplaceCase(), 0);
        QCOMPARE(w.int_ckbReplaceMultipleLine(), 0);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void loadRefusesWithoutAPlanOrAFile() {
        struct Case {
            const char* name;
            QString text;   // put into the drop-down
            bool dropFile;  // remove the plan file first
            QList<Box> boxes;
        };
        // The same "choose again" box answers both a typed special name and an unknown name, so
        // loading is judged by the drop-down's text.
        const Box again{QStringLiteral("information"), QStringLiteral("查找替换"),
                        QStringLiteral("请重新选择替换方案！")};
        const Case cases[] = {
            {"special entry", kSpecials[0], false, {again}},
            // Index 0, which no plan has: nothing to load, nothing said.
            {"the last special entry", kSpecials[6], false, {}},
            {"typed text", QStringLiteral("没有这个"), false, {again}},
            {"file gone",
             QStringLiteral("删除空行"),
             true,
             {{QStringLiteral("error"), QStringLiteral("套用替换方案"),
               QStringLiteral("找不到“ReplacePlan.ini”文件！")}}},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            rerurireva& w = f.start();
            if (c.dropFile) {
                QVERIFY(QFile::remove(f.path(kPlanFile)));
            }
            // Only the edit text changes here; no entry is picked, so the enabling rule does not
            // run.
            w.ctrl_comRepalceRules->setEditText(c.text);
            w.ctrl_textReplaceFind->setPlainText(QStringLiteral("keep"));
            w.ctrl_butReplaceRulesApplication->click();
            QVERIFY2(f.dialogs.boxes == c.boxes, c.name);
            // In every case the find field still reads "keep": no refusal touches the fields.
            QCOMPARE(w.ctrl_textReplaceFind->toPlainText(), QStringLiteral("keep"));
        }
    }

    void loadTellsOfFlagsThatAreNoNumbers() {
        WindowFixture f;
        // Case001 is a number and MulLine001 is not; Regular001 is absent.
        writeFile(f.path(kPlanFile),
                  "Caption001=p\r\nFind001=x\r\nCase001=1\r\nMulLine001=yes\r\n");
        rerurireva& w = f.start();
        w.ctrl_butReplaceRulesApplication->click();
        QCOMPARE(w.ctrl_textReplaceFind->toPlainText(), QStringLiteral("x"));
        // Case takes the numeric flag. Multi-line keeps its start value, and the warning quotes
        // the offending line exactly as it stands in the file.
        QCOMPARE(w.int_ckbReplaceCase(), 1);
        QCOMPARE(w.int_ckbReplaceMultipleLine(), 1);  // unchanged
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("warning"));
        QVERIFY(f.dialogs.boxes[0].text.endsWith(QStringLiteral("\nMulLine001=yes")));
    }

    void saveAppendsAndTheListWaitsForTheNextStart() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QByteArray before = readFile(f.path(kPlanFile));
        w.ctrl_comRepalceRules->setEditText(QStringLiteral("新方案"));
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("a\nb"));
        w.ctrl_ckbReplaceCase->setChecked(true);
        // Save numbers the new block after the last plan: the defaults are 001 and 002, so this
        // one becomes 003.
        w.ctrl_butReplaceRulesSave->click();
        QCOMPARE(
            f.dialogs.boxes,
            (QList<Box>{
                {QStringLiteral("information"), QStringLiteral("保入预设方案"),
                 QStringLiteral(
                     "“新方案”预设方案保存成功！\n注意：存入的预设方案需要重启程序才可用！")}}));
        // The block begins with an extra CRLF and uses CRLF throughout, and the find text's line
        // break is stored as a backslash and an n. Regular and multi-line keep their start-up
        // ticks; Case takes the tick just set.
        QCOMPARE(readFile(f.path(kPlanFile)),
                 before +
                     "\r\nCaption003=\xD0\xC2\xB7\xBD\xB0\xB8\r\nFind003=a\\nb\r\n"
                     "Replace003=\r\nEscape003=1\r\nRegular003=1\r\nCase003=1\r\n"
                     "MulLine003=1\r\n");
        // The count stays 9 because the drop-down is not refreshed after a save.
        QCOMPARE(w.ctrl_comRepalceRules->count(), 9);

        // Stopping and starting gives a new window over the same files, and only that brings the
        // saved plan into the list.
        f.stop();
        rerurireva& again = f.start();
        QCOMPARE(again.ctrl_comRepalceRules->itemText(9), QStringLiteral("新方案"));
        again.ctrl_comRepalceRules->setCurrentIndex(9);
        again.ctrl_butReplaceRulesApplication->click();
        // The stored backslash-n loads back as a real line break.
        QCOMPARE(again.ctrl_textReplaceFind->toPlainText(), QStringLiteral("a\nb"));
    }

    // A saved plan loads back exactly as it was typed, line breaks included,
    // so a literal run finds what the saved one did.
    void aSavedPlanLoadsBackAsTyped() {
        WindowFixture f;
        // The file holds x, a, LF, b, a literal backslash and n, y, LF.
        writeFile(f.path(QStringLiteral("a.txt")), "xa\nb\\ny\n");
        rerurireva& w = f.start();
        w.ctrl_comRepalceRules->setEditText(QStringLiteral("两行"));
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("a\nb"));
        w.ctrl_textReplaceContent->setPlainText(QStringLiteral("1\n2\\n"));
        // With regular expressions off, the plan is saved and later run as plain text.
        w.ctrl_ckbReplaceRegular->setChecked(false);
        w.ctrl_butReplaceRulesSave->click();

        f.stop();
        rerurireva& again = f.start();
        again.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        pick(again.ctrl_comRepalceRules, 9);
        again.ctrl_butReplaceRulesApplication->click();
        QCOMPARE(again.ctrl_textReplaceFind->toPlainText(), QStringLiteral("a\nb"));
        QCOMPARE(again.ctrl_textReplaceContent->toPlainText(), QStringLiteral("1\n2\\n"));
        QVERIFY(!again.ctrl_ckbReplaceRegular->isChecked());
        // Mode 4 is the fastest mode, which has no regular-expression support.
        again.ctrl_comReplacePreviewModel->setCurrentIndex(4);
        // This clears the save message so that only the run's box is compared.
        f.dialogs.boxes.clear();
        again.ctrl_butReplaceStart->click();
        // "a\nb" matches across the first line break, so x is followed by the replacement's 1, a
        // line break, 2 and a literal backslash-n, then the file's own backslash-n and y. Every
        // line break is written as CRLF, including the one from the replacement.
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), QByteArray("x1\r\n2\\n\\ny\r\n"));
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{{QStringLiteral("information"), QStringLiteral("查找替换"),
                              QStringLiteral("替换成功！")}}));
    }

    void saveRefusalsLeaveTheFileAsItWas() {
        struct Case {
            const char* name;
            QString planName, find;
            Box box;
        };
        const Case cases[] = {
            {"empty find",
             QStringLiteral("x"),
             QString(),
             {QStringLiteral("information"), QStringLiteral("查找替换"),
              QStringLiteral("请输入查找内容！")}},
            {"name in use",
             QStringLiteral("删除空行"),
             QStringLiteral("a"),
             {QStringLiteral("error"), QStringLiteral("存入预设替换方案"),
              QStringLiteral("方案名称“删除空行”已存在，请换一下试试！")}},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            rerurireva& w = f.start();
            const QByteArray before = readFile(f.path(kPlanFile));
            w.ctrl_comRepalceRules->setEditText(c.planName);
            w.ctrl_textReplaceFind->setPlainText(c.find);
            w.ctrl_butReplaceRulesSave->click();
            // Each refusal shows exactly one box and leaves the file's bytes unchanged.
            QCOMPARE(f.dialogs.boxes, QList<Box>{c.box});
            QCOMPARE(readFile(f.path(kPlanFile)), before);
        }
        WindowFixture f;
        rerurireva& w = f.start();
        const QByteArray before = readFile(f.path(kPlanFile));
        // Saving a euro sign is refused with an error naming its code point, and nothing is
        // appended.
        w.ctrl_comRepalceRules->setEditText(QStringLiteral("欧元"));
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("€"));
        w.ctrl_butReplaceRulesSave->click();
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("error"));
        QVERIFY(f.dialogs.boxes[0].text.contains(QStringLiteral("U+20AC")));
        QCOMPARE(readFile(f.path(kPlanFile)), before);
    }

    void editOpensTheFileOrNamesIt() {
        struct Case {
            const char* name;
            bool opens, fileThere;
        };
        // The cases are: the desktop open succeeds, the desktop open fails, and the file has been
        // removed.
        for (const Case& c : {Case{"opened", true, true}, Case{"the desktop fails", false, true},
                              Case{"file gone", true, false}}) {
            WindowFixture f;
            rerurireva& w = f.start();
            f.dialogs.openSucceeds = c.opens;
            if (!c.fileThere) {
                QVERIFY(QFile::remove(f.path(kPlanFile)));
            }
            w.ctrl_butReplaceRulesEdit->click();
            // A missing file is never handed to the desktop; otherwise the absolute path under the
            // current directory is opened.
            QCOMPARE(f.dialogs.opened,
                     c.fileThere ? QStringList{QDir::current().absoluteFilePath(kPlanFile)}
                                 : QStringList());
            // The information box appears only when the file exists and the open succeeds. Both
            // failures share one error.
            const bool opens = c.opens && c.fileThere;
            const Box expected =
                opens ? Box{QStringLiteral("information"), QStringLiteral("编辑预设方案"),
                            QStringLiteral(
                                "可直接修改其内容。\n注意：编辑的预设方案需要重启程序才可用！")}
                      : Box{QStringLiteral("error"), QStringLiteral("编辑预设方案"),
                            QStringLiteral("无法打开预设文件“ReplacePlan.ini”进行编辑！")};
            QCOMPARE(f.dialogs.boxes, QList<Box>{expected});
        }
    }

    void pickingSwitchesTheControlsTypingDoesNot() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Entry 3 is a special: the switched controls turn off and the start button is relabelled.
        pick(w.ctrl_comRepalceRules, 3);
        QVERIFY(allEnabled(w, false));
        QCOMPARE(w.ctrl_butReplaceStart->text(), QStringLiteral("开始替换"));
        // Typing a plan's name does not re-enable the controls; only picking a plan entry, such as
        // 8, does.
        w.ctrl_comRepalceRules->setEditText(QStringLiteral("删除空行"));
        QVERIFY(allEnabled(w, false));
        pick(w.ctrl_comRepalceRules, 8);
        QVERIFY(allEnabled(w, true));
        QCOMPARE(w.ctrl_butReplaceStart->text(), QStringLiteral("预览/替换"));
        // Index 6, the last special, disables them again.
        pick(w.ctrl_comRepalceRules, 6);
        QVERIFY(allEnabled(w, false));
    }

    void previewAndReplaceShowsRowsThenTheCount() {
        WindowFixture f;
        // a.txt holds a UTF-8 non-breaking space between x and y.
        writeFile(f.path(QStringLiteral("a.txt")), "x\xC2\xA0y ABC abc\n");
        writeFile(f.path(QStringLiteral("b.txt")), "none\n");
        writeFile(f.path(QStringLiteral("c.txt")), "abc\n");
        rerurireva& w = f.start();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            w.ctrl_listSourceFilePath->addItem(f.path(QString::fromLatin1(name)));
        }
        // The case box is unchecked by default, so abc also matches ABC.
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("abc|x\u00A0y"));
        // \g<0> stands for the whole match, so each hit is wrapped in brackets.
        w.ctrl_textReplaceContent->setPlainText(QStringLiteral("[\\g<0>]"));
        w.ctrl_butReplaceStart->click();
        // Four hits in total: three in a.txt and one in c.txt.
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{{QStringLiteral("information"), QStringLiteral("查找替换"),
                              QStringLiteral("已成功替换4处！")}}));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_REPLACE);
        QCOMPARE(w.bool_PreviewWindow, false);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("查找替换"));
        QCOMPARE(column(w.ctrl_tree, 0),
                 (QStringList{f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("a.txt")),
                              f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("c.txt"))}));
        // Column 1 is each match's offset in its line. x, the non-breaking space and y take 0 to
        // 2, so ABC starts at 4 and the second abc at 8, with the space counted as one character.
        QCOMPARE(column(w.ctrl_tree, 1), (QStringList{QStringLiteral("0"), QStringLiteral("4"),
                                                      QStringLiteral("8"), QStringLiteral("0")}));
        QCOMPARE(column(w.ctrl_tree, 3),
                 (QStringList{QStringLiteral("[x\u00A0y]"), QStringLiteral("[ABC]"),
                              QStringLiteral("[abc]"), QStringLiteral("[abc]")}));
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))),
                 QByteArray("[x\xC2\xA0y] [ABC] [abc]\r\n"));
        // The apply button stays disabled after a replace run.
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QCOMPARE(readFile(f.path(QStringLiteral("c.txt"))), QByteArray("[abc]\r\n"));
        // Nothing found in it: not rewritten.
        QCOMPARE(readFile(f.path(QStringLiteral("b.txt"))), QByteArray("none\n"));
    }

    void theModesWriteAndTellAsTheySay() {
        struct Case {
            const char* name;
            int mode;
            QString find;
            QList<Box> boxes;
            QByteArray after;
            int rows;
        };
        const Box replaced{QStringLiteral("information"), QStringLiteral("查找替换"),
                           QStringLiteral("替换成功！")};
        // The modes are: 0, preview only, which writes nothing; 2, replace and count with no rows;
        // 3, direct; 4, plain text. The regex a.c matches both "a.c" and "abc", giving 2 hits,
        // while plain mode matches only the literal "a.c".
        const Case cases[] = {
            {"preview only", 0, QStringLiteral("a.c"), {}, "a.c abc\n", 2},
            {"count without rows",
             2,
             QStringLiteral("a.c"),
             {{QStringLiteral("information"), QStringLiteral("查找替换"),
               QStringLiteral("已成功替换2处！")}},
             "\\n \\n\r\n",
             0},
            {"direct", 3, QStringLiteral("a.c"), {replaced}, "\\n \\n\r\n", 0},
            {"plain text", 4, QStringLiteral("a.c"), {replaced}, "\\\\n abc\r\n", 0},
            {"nothing found, nothing written",
             1,
             QStringLiteral("zzz"),
             {{QStringLiteral("information"), QStringLiteral("查找替换"),
               QStringLiteral("未能找到“zzz”内容！")}},
             "a.c abc\n",
             0},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            writeFile(f.path(QStringLiteral("a.txt")), "a.c abc\n");
            rerurireva& w = f.start();
            w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
            w.ctrl_comReplacePreviewModel->setCurrentIndex(c.mode);
            w.ctrl_textReplaceFind->setPlainText(c.find);
            // Through the template a backslash and n; in plain mode the three
            // characters as typed.
            w.ctrl_textReplaceContent->setPlainText(QStringLiteral("\\\\n"));
            w.ctrl_butReplaceStart->click();
            QCOMPARE(f.dialogs.boxes, c.boxes);
            QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), c.after);
            // Rows appear only in preview mode, and a search that finds nothing adds none.
            QCOMPARE(w.ctrl_tree->topLevelItemCount(), c.rows);
        }
    }

    void specialEntriesConvertWithoutAFindText() {
        WindowFixture f;
        writeFile(f.path(QStringLiteral("a.txt")), "it's abc\n");
        rerurireva& w = f.start();
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        // Entry 2 converts the first letter of each word to upper case, with no find text needed.
        pick(w.ctrl_comRepalceRules, 2);
        w.ctrl_butReplaceStart->click();
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{{QStringLiteral("information"), QStringLiteral("特殊替换"),
                              QStringLiteral("单词首字母大写成功！")}}));
        // "it's abc" becomes "It'S Abc": the letter after the apostrophe is treated as a word
        // start, and the line ends in CRLF.
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), QByteArray("It'S Abc\r\n"));
    }

    void emptyListAndEmptyFindAreRefused() {
        struct Case {
            const char* name;
            bool withFile;
            int planEntry;
            // A pointer to member chooses which button each case clicks.
            QPushButton* rerurireva::*button;
            QString text;
        };
        const QString noFiles = QStringLiteral("请加入要查找替换的文件！");
        const QString noFind = QStringLiteral("请输入查找内容！");
        // The file list is checked before the find text: without files, even a special entry or an
        // empty find gets the no-files message, under the same title.
        const Case cases[] = {
            {"run without files", false, 7, &rerurireva::ctrl_butReplaceStart, noFiles},
            {"special without files", false, 0, &rerurireva::ctrl_butReplaceStart, noFiles},
            {"test without files", false, 7, &rerurireva::ctrl_butReplaceTest, noFiles},
            {"run without find", true, 7, &rerurireva::ctrl_butReplaceStart, noFind},
            {"test without find", true, 7, &rerurireva::ctrl_butReplaceTest, noFind},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            writeFile(f.path(QStringLiteral("a.txt")), "abc\n");
            rerurireva& w = f.start();
            if (c.withFile) {
                w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
            }
            w.ctrl_comRepalceRules->setCurrentIndex(c.planEntry);
            (w.*c.button)->click();
            QCOMPARE(
                f.dialogs.boxes,
                (QList<Box>{{QStringLiteral("information"), QStringLiteral("查找替换"), c.text}}));
            // Every refusal leaves a.txt as written.
            QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), QByteArray("abc\n"));
        }
    }

    // The worker finishes the first file and waits there until the box's
    // "取消" is pressed: the run stops after exactly that file.
    void cancelLeavesTheFilesAfterTheFirstUntouched() {
        WindowFixture f;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            writeFile(f.path(QString::fromLatin1(name)), "abc\n");
        }
        rerurireva& w = f.start();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            w.ctrl_listSourceFilePath->addItem(f.path(QString::fromLatin1(name)));
        }
        // A zero delay shows the progress box at once, and one job processes the files one at a
        // time.
        w.setProgressDelayForTesting(0);
        w.setJobsForTesting(1);
        // The hook holds the worker while exactly one file is done, until cancel is set or 20
        // seconds pass, so the cancel lands between the first and second file.
        w.setProgressHookForTesting([](const quillmark::RunProgress& progress,
                                       const std::atomic<bool>& cancel) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (progress.done == 1 && !cancel && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The fixture presses the box's cancel when a progress text matching this is shown.
        f.dialogs.cancelWhenShown = QStringLiteral("正在处理 1/");
        // Neither a start nor a pick of the plan drop-down while it runs.
        QList<bool> enabledDuringRun;
        // This records the enabled states on each progress update, so the last values captured
        // come from during the run.
        f.dialogs.onUpdate = [&] {
            enabledDuringRun = {w.ctrl_butReplaceStart->isEnabled(),
                                w.ctrl_comRepalceRules->isEnabled()};
        };
        w.ctrl_comReplacePreviewModel->setCurrentIndex(3);
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("b"));
        w.ctrl_textReplaceContent->setPlainText(QStringLiteral("B"));
        w.ctrl_butReplaceStart->click();
        // One progress box, titled with the tab's caption.
        QCOMPARE(f.dialogs.progressTitles, QStringList{QStringLiteral("查找替换")});
        QCOMPARE(enabledDuringRun, QList<bool>({false, false}));
        // After the run, start and the drop-down are enabled again.
        QVERIFY(w.ctrl_butReplaceStart->isEnabled());
        QVERIFY(w.ctrl_comRepalceRules->isEnabled());
        // Only the first file is rewritten, with b made B and CRLF added.
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), QByteArray("aBc\r\n"));
        QCOMPARE(readFile(f.path(QStringLiteral("b.txt"))), QByteArray("abc\n"));
        QCOMPARE(readFile(f.path(QStringLiteral("c.txt"))), QByteArray("abc\n"));
        // One message: what was done, and that the rest was cancelled.
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{{QStringLiteral("information"), QStringLiteral("查找替换"),
                              QStringLiteral("已取消：处理完1个文件，1个文件已替换；"
                                             "其余2个文件未作改动。")}}));
    }

    void testShowsTheFirstMatchInItsWindowAndWritesNothing() {
        WindowFixture f;
        writeFile(f.path(QStringLiteral("a.txt")), "nothing\n");
        writeFile(f.path(QStringLiteral("b.txt")), "0123456789abc9876543210\n");
        rerurireva& w = f.start();
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
        // Upper-case ABC finds abc in b.txt because the case box is off. a.txt has no match, so
        // the first match comes from the second file.
        w.ctrl_textReplaceFind->setPlainText(QStringLiteral("ABC"));
        w.ctrl_textReplaceContent->setPlainText(QStringLiteral("-"));
        w.ctrl_butReplaceTest->click();
        // The box shows five characters of context on each side of the match, before and after
        // replacement, wrapped in ellipses and brackets.
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{
                     {QStringLiteral("information"), QStringLiteral("查找替换"),
                      QStringLiteral(
                          "原内容：\n【...56789abc98765...】\n替换为：\n【...56789-98765...】")}}));
        // A test run writes nothing.
        QCOMPARE(readFile(f.path(QStringLiteral("b.txt"))),
                 QByteArray("0123456789abc9876543210\n"));
    }
};

}  // namespace

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReplaceTabTest)
#include "replace_test.moc"
