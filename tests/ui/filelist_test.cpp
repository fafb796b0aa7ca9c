// The file-list frame through the window: its controls, the twelve commands,
// their selections and messages, and the folder add with both filters.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <fstream>

#include "app/dialogs.h"
#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using Box = ScriptedDialogs::Box;
using Answer = quillmark::Dialogs::Answer;

// Registering Box lets it and QList<Box> serve as QTest data columns and be read back by QFETCH.
Q_DECLARE_METATYPE(Box)

namespace {

// Returns the list's texts in row order, for comparing whole lists.
QStringList entries(const rerurireva& w) {
    QStringList texts;
    for (int i = 0; i < w.ctrl_listSourceFilePath->count(); ++i) {
        texts << w.ctrl_listSourceFilePath->item(i)->text();
    }
    return texts;
}

// Returns selected rows in ascending row order, whatever order they were selected in.
QList<int> selection(const rerurireva& w) {
    QList<int> rows;
    for (int i = 0; i < w.ctrl_listSourceFilePath->count(); ++i) {
        if (w.ctrl_listSourceFilePath->item(i)->isSelected()) {
            rows << i;
        }
    }
    return rows;
}

// Rows in selected index the whole list after the append, earlier entries included.
void fill(rerurireva& w, const QStringList& texts, const QList<int>& selected) {
    w.ctrl_listSourceFilePath->addItems(texts);
    for (const int row : selected) {
        w.ctrl_listSourceFilePath->item(row)->setSelected(true);
    }
}

// Splits a string into one-letter entries, so "acdbef" stands for a six-row list order.
QStringList letters(const QString& order) {
    QStringList out;
    for (const QChar c : order) {
        out << QString(c);
    }
    return out;
}

// Creates the file empty, or truncates it if it exists.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Sorts a copy, so order-independent results such as folder listings can be compared.
QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// Drags the data onto the list and drops it there, as the window system
// delivers a drag: enter, move, drop. Returns the drop's answer.
bool dropOnList(rerurireva& w, const QMimeData& mime, Qt::DropActions actions,
                Qt::DropAction* action = nullptr) {
    // Item views receive drag events on their viewport, so all three events go there.
    QWidget* viewport = w.ctrl_listSourceFilePath->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The answered action is written out only if a place for it was given.
    if (action) {
        *action = drop.dropAction();
    }
    return drop.isAccepted();
}

// Down reports non-contiguous selections under the same title as up, as one data row states.
const Box kNotContiguous{QStringLiteral("information"), QStringLiteral("向上移动"),
                         QStringLiteral("只能移动连续的项目！")};
const Box kAlreadyTop{QStringLiteral("information"), QStringLiteral("列表置顶"),
                      QStringLiteral("已在最前面！")};
const Box kAlreadyBottom{QStringLiteral("information"), QStringLiteral("列表置底"),
                         QStringLiteral("已在最后面！")};

}  // namespace

class FileListTest : public QObject {
    Q_OBJECT

  private slots:
    // A fresh window lists nothing and starts on the third extension preset and the first of five
    // expression presets; text after "||" in a preset is its description.
    void frameStartsEmptyWithTheFirstPresets() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QCOMPARE(w.ctrl_listSourceFilePath->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.ctrl_comFileExtensionFilter->currentIndex(), 2);
        QCOMPARE(w.ctrl_comFileExtensionFilter->currentText(), QStringLiteral("*.*,所有文件"));
        QCOMPARE(w.ctrl_comFileExtensionFilter->count(), 3);
        QCOMPARE(w.ctrl_comFileRegularFilter->currentIndex(), 0);
        QCOMPARE(w.ctrl_comFileRegularFilter->currentText(), QStringLiteral(".*||所有文件"));
        QCOMPARE(w.ctrl_comFileRegularFilter->itemText(2),
                 QStringLiteral("^[\\w\\-\\. ]+$||常见字母+数字文件名"));
        QCOMPARE(w.ctrl_comFileRegularFilter->count(), 5);
        QVERIFY(w.ctrl_comFileExtensionFilter->isEditable());
        QVERIFY(w.ctrl_comFileRegularFilter->isEditable());
        // Sb1 is the list's horizontal bar and Sb2 its vertical one.
        QCOMPARE(w.ctrl_ListBox_Sb1->orientation(), Qt::Horizontal);
        QCOMPARE(w.ctrl_ListBox_Sb2->orientation(), Qt::Vertical);
        QCOMPARE(w.ctrl_butFileAdd->size(), QSize(36, 29));
        QCOMPARE(w.ctrl_butFileAdd->font().pointSize(), 12);
        QVERIFY(w.ctrl_butFileAdd->font().bold());
        QCOMPARE(w.ctrl_butFileUp->font().pointSize(), 8);
        QCOMPARE(w.ctrl_butFilesCode->palette().color(QPalette::ButtonText), QColor(0, 0, 0xFF));
    }

    // findChildren searches every level under the frame, so the 14 counts all descendants carrying
    // a tip.
    void theFrameCarriesFourteenTooltips() {
        WindowFixture f;
        rerurireva& w = f.start();
        int withTip = 0;
        for (QWidget* child : w.ctrl_Frame1->findChildren<QWidget*>()) {
            withTip += quillmark::toolTipText(child).isEmpty() ? 0 : 1;
        }
        QCOMPARE(withTip, 14);
        QCOMPARE(quillmark::toolTipText(w.ctrl_comFileRegularFilter),
                 QStringLiteral(
                     "文件名正则过滤\n加入文件夹时有效\n可以手手输入\n||后为说明，可连||一起忽略"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_butFilesCode),
                 QStringLiteral("【转码】\n检测编码并尝试读取，确保后面操作不出错！\n如出现“需转码”"
                                "时需要进行转码操作！"));
    }

    // Each row names a member, its rect relative to the frame's inner area, and its exact tip; the
    // member name also serves as the row's tag.
    void controlsSitAtTheirPlacesWithTheirTooltips_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QRect>("place");  // within the frame's inner area
        QTest::addColumn<QString>("tooltip");
        const auto row = [](const char* member, QRect place, const char* tooltip) {
            QTest::newRow(member) << QString::fromLatin1(member) << place
                                  << QString::fromUtf8(tooltip);
        };
        row("ctrl_comFileExtensionFilter", {88, 6, 126, 23},
            "扩展名过滤\n可以手手输入\n按文件名通配符过滤\n逗号后为说明可省略");
        row("ctrl_comFileRegularFilter", {335, 6, 194, 23},
            "文件名正则过滤\n加入文件夹时有效\n可以手手输入\n||后为说明，可连||一起忽略");
        row("ctrl_butFileAdd", {459, 34, 36, 29}, "【加入文件】\n支持多选加入");
        row("ctrl_butFolderAdd", {495, 34, 36, 29}, "【加入目录】\n指定文件夹按过滤条件批量加入");
        row("ctrl_butDeleteFile", {459, 65, 36, 29}, "【删除】\n删除选中的文件");
        row("ctrl_butClearFiles", {495, 65, 36, 29}, "【清空】\n清空文件列表");
        row("ctrl_butFileUp", {459, 96, 36, 29}, "【上移】\n选中的文件上移一格");
        row("ctrl_butFileTop", {495, 96, 36, 29}, "【置顶】\n选中的文件置顶");
        row("ctrl_butFileDown", {459, 127, 36, 29}, "【下移】\n选中的文件下移一格");
        row("ctrl_butFileBottom", {495, 127, 36, 29}, "【置底】\n选中的文件置底");
        row("ctrl_butFilesReverse", {459, 158, 36, 29}, "【倒序】\n将所有文件进行倒序");
        row("ctrl_butFilesRandom", {495, 158, 36, 29}, "【随机】\n将所有文件随机排列");
        row("ctrl_butFilesOpen", {459, 189, 36, 29},
            "【查看】\n打开选中的第一个文件进行查看\n双击文件列表也可实现本操作");
        row("ctrl_butFilesCode", {495, 189, 36, 29},
            "【转码】\n检测编码并尝试读取，确保后面操作不出错！\n如出现“需转码”时需要进行转码操作"
            "！");
    }

    void controlsSitAtTheirPlacesWithTheirTooltips() {
        QFETCH(QString, member);
        QFETCH(QRect, place);
        QFETCH(QString, tooltip);
        WindowFixture f;
        rerurireva& w = f.start();
        // Found by object name, so each control's object name must equal its member name.
        auto* control = w.ctrl_Frame1->findChild<QWidget*>(member);
        QVERIFY(control);
        // Translating by the contents rect's corner keeps the expected rects independent of the
        // frame's border width.
        const QPoint inner = w.ctrl_Frame1->contentsRect().topLeft();
        QCOMPARE(control->geometry(), place.translated(inner));
        QCOMPARE(quillmark::toolTipText(control), tooltip);
    }

    // Moving entries up or down must leave the list's scroll position where it was, even when the
    // moved entry leaves the visible rows.
    void upAndDownDoNotScrollTheList() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        QListWidget* list = w.ctrl_listSourceFilePath;
        for (int i = 0; i < 60; ++i) {
            list->addItem(QString::number(i));
        }
        // QTRY_VERIFY waits until the shown list has laid out its 60 rows and the bar has range.
        QTRY_VERIFY(w.ctrl_ListBox_Sb2->maximum() > 20);
        w.ctrl_ListBox_Sb2->setValue(10);
        list->item(10)->setSelected(true);
        QTest::mouseClick(w.ctrl_butFileUp, Qt::LeftButton);
        QCOMPARE(list->item(9)->text(), QStringLiteral("10"));
        QCOMPARE(selection(w), QList<int>{9});
        QCOMPARE(w.ctrl_ListBox_Sb2->value(), 10);

        list->clearSelection();
        // The row at the bottom of the viewport is the last one shown; moving it down puts it out
        // of view, yet the bar must stay at 10.
        const int lastShown = list->indexAt(QPoint(2, list->viewport()->height() - 2)).row();
        list->item(lastShown)->setSelected(true);
        QTest::mouseClick(w.ctrl_butFileDown, Qt::LeftButton);
        QCOMPARE(selection(w), QList<int>{lastShown + 1});
        QCOMPARE(w.ctrl_ListBox_Sb2->value(), 10);
    }

    // Long paths and 60 rows give both bars a range, so both can be driven.
    void theScrollBarsMoveTheList() {
        WindowFixture f;
        rerurireva& w = f.start();
        QStringList many;
        for (int i = 0; i < 60; ++i) {
            many << QStringLiteral("/一个很长的文件夹路径/").repeated(5) + QString::number(i);
        }
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        QListWidget* list = w.ctrl_listSourceFilePath;
        list->addItems(many);
        QTRY_VERIFY(w.ctrl_ListBox_Sb1->maximum() > 0);
        QTRY_VERIFY(w.ctrl_ListBox_Sb2->maximum() > 0);
        // The bars lie below and right of the list's 425 x 165 box.
        const QRect horizontal(w.ctrl_ListBox_Sb1->mapTo(w.ctrl_Frame1, QPoint(0, 0)),
                               w.ctrl_ListBox_Sb1->size());
        const QRect vertical(w.ctrl_ListBox_Sb2->mapTo(w.ctrl_Frame1, QPoint(0, 0)),
                             w.ctrl_ListBox_Sb2->size());
        QCOMPARE(horizontal.height(), 16);
        QCOMPARE(vertical.width(), 16);
        // The list widget's rect takes in the bars, so its bottom and right edges match theirs
        // within 2 px, while each bar begins at most 4 px inside the 425 x 165 area.
        QVERIFY(qAbs(horizontal.bottom() - list->geometry().bottom()) <= 2);
        QVERIFY(qAbs(vertical.right() - list->geometry().right()) <= 2);
        QVERIFY(horizontal.top() >= list->geometry().top() + 165 - 4);
        QVERIFY(vertical.left() >= list->geometry().left() + 425 - 4);

        // Moving the vertical bar to 10 puts row 10 at the top; the horizontal bar at its maximum
        // shifts rows left past the viewport's edge.
        w.ctrl_ListBox_Sb2->setValue(10);
        QCOMPARE(list->indexAt(QPoint(2, 2)).row(), 10);
        w.ctrl_ListBox_Sb1->setValue(w.ctrl_ListBox_Sb1->maximum());
        QVERIFY(list->visualItemRect(list->item(10)).left() < 0);
    }

    // Worked rows: up on {2, 3} turns abcdef into acdbef, with c and d moving up and b dropping
    // below, the selection following to {1, 2}; top on {2, 5} brings c and f to the front in their
    // order, cfabde.
    void reorderingCommands_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("order");  // entries "a".."f", one letter each
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::addColumn<QList<Box>>("boxes");

        const QList<Box> none;
        QTest::newRow("up: a block of two")
            << "ctrl_butFileUp" << QList<int>{2, 3} << "acdbef" << QList<int>{1, 2} << none;
        QTest::newRow("up: not contiguous") << "ctrl_butFileUp" << QList<int>{1, 3} << "abcdef"
                                            << QList<int>{1, 3} << QList<Box>{kNotContiguous};
        // Up with the first row selected does nothing and shows no box, while top with the first
        // row selected shows kAlreadyTop.
        QTest::newRow("up: the first entry is selected")
            << "ctrl_butFileUp" << QList<int>{0, 3} << "abcdef" << QList<int>{0, 3} << none;
        QTest::newRow("up: nothing selected")
            << "ctrl_butFileUp" << QList<int>{} << "abcdef" << QList<int>{} << none;
        QTest::newRow("down: a block of two")
            << "ctrl_butFileDown" << QList<int>{1, 2} << "adbcef" << QList<int>{2, 3} << none;
        QTest::newRow("down: not contiguous, same title as up")
            << "ctrl_butFileDown" << QList<int>{1, 3} << "abcdef" << QList<int>{1, 3}
            << QList<Box>{kNotContiguous};
        QTest::newRow("down: the last entry is selected")
            << "ctrl_butFileDown" << QList<int>{4, 5} << "abcdef" << QList<int>{4, 5} << none;
        QTest::newRow("top: already first") << "ctrl_butFileTop" << QList<int>{0, 4} << "abcdef"
                                            << QList<int>{0, 4} << QList<Box>{kAlreadyTop};
        QTest::newRow("top: scattered selection")
            << "ctrl_butFileTop" << QList<int>{2, 5} << "cfabde" << QList<int>{0, 1} << none;
        // Top with nothing selected selects the first row; bottom with nothing selected does
        // nothing.
        QTest::newRow("top: nothing selected selects the first")
            << "ctrl_butFileTop" << QList<int>{} << "abcdef" << QList<int>{0} << none;
        QTest::newRow("bottom: scattered selection")
            << "ctrl_butFileBottom" << QList<int>{0, 2} << "bdefac" << QList<int>{4, 5} << none;
        QTest::newRow("bottom: already last")
            << "ctrl_butFileBottom" << QList<int>{1, 5} << "abcdef" << QList<int>{1, 5}
            << QList<Box>{kAlreadyBottom};
        QTest::newRow("bottom: nothing selected")
            << "ctrl_butFileBottom" << QList<int>{} << "abcdef" << QList<int>{} << none;
        QTest::newRow("reverse clears the selection")
            << "ctrl_butFilesReverse" << QList<int>{1} << "fedcba" << QList<int>{} << none;
        // Deleting rows 1, 3 and 4 removes b, d and e, leaving acf and no selection.
        QTest::newRow("delete the selected")
            << "ctrl_butDeleteFile" << QList<int>{1, 3, 4} << "acf" << QList<int>{} << none;
        QTest::newRow("delete with nothing selected")
            << "ctrl_butDeleteFile" << QList<int>{} << "abcdef" << QList<int>{} << none;
    }

    void reorderingCommands() {
        QFETCH(QString, button);
        QFETCH(QList<int>, selected);
        QFETCH(QString, order);
        QFETCH(QList<int>, selectedAfter);
        QFETCH(QList<Box>, boxes);
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, letters(QStringLiteral("abcdef")), selected);
        // The button is looked up by object name anywhere under the root.
        QTest::mouseClick(w.root.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(entries(w), letters(order));
        QCOMPARE(selection(w), selectedAfter);
        QCOMPARE(f.dialogs.boxes, boxes);
    }

    // One entry stays as it is under both commands, the only case where random returns the order
    // unchanged.
    void singleEntryStaysForReverseAndRandom() {
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, {QStringLiteral("/only.txt")}, {});
        QTest::mouseClick(w.ctrl_butFilesReverse, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butFilesRandom, Qt::LeftButton);
        QCOMPARE(entries(w), QStringList{QStringLiteral("/only.txt")});
    }

    void reverseTwiceRestoresTheOrder() {
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, letters(QStringLiteral("abcde")), {});
        QTest::mouseClick(w.ctrl_butFilesReverse, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butFilesReverse, Qt::LeftButton);
        QCOMPARE(entries(w), letters(QStringLiteral("abcde")));
    }

    // Random must return a permutation of all 16 letters that differs from the given order and
    // drops the selection; two fresh windows must produce the same order.
    void randomIsAPermutationDrawnFromTheProgramsGenerator() {
        QStringList first;
        for (int run = 0; run < 2; ++run) {
            WindowFixture f;
            rerurireva& w = f.start();
            fill(w, letters(QStringLiteral("abcdefghijklmnop")), {3, 4});
            QTest::mouseClick(w.ctrl_butFilesRandom, Qt::LeftButton);
            const QStringList shuffled = entries(w);
            QCOMPARE(sorted(shuffled), letters(QStringLiteral("abcdefghijklmnop")));
            QVERIFY(shuffled != letters(QStringLiteral("abcdefghijklmnop")));
            QCOMPARE(selection(w), QList<int>{});
            if (run == 0) {
                first = shuffled;
            } else {
                QCOMPARE(shuffled, first);  // same seed, same order
            }
        }
    }

    // Only Yes clears; No and Cancel both keep the three entries.
    void clearAsksFirst_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << Answer::Yes << 0;
        QTest::newRow("no") << Answer::No << 3;
        QTest::newRow("cancel") << Answer::Cancel << 3;
    }

    void clearAsksFirst() {
        QFETCH(Answer, answer);
        QFETCH(int, left);
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, letters(QStringLiteral("abc")), {0});
        f.dialogs.answers = {answer};
        QTest::mouseClick(w.ctrl_butClearFiles, Qt::LeftButton);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), left);
        // The question is asked once, with three answers, whatever the answer.
        const Box question{QStringLiteral("askYesNoCancel"), QStringLiteral("清除文件列表"),
                           QStringLiteral("是否要清除所有文件？")};
        QCOMPARE(f.dialogs.boxes, QList<Box>{question});
    }

    // An empty list is cleared without asking.
    void clearOnAnEmptyListAsksNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butClearFiles, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // The extension filter becomes the dialog's type string: "*.txt,文本文件" gives "文本文件
    // (*.txt);;所有文件 (*)", "*.*" gives only the all-files type, and "*.log" with no description
    // uses the pattern as its own name.
    void addFilesAppendsInTheDialogsOrder_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("types");
        QTest::newRow("all files")
            << QStringLiteral("*.*,所有文件") << QStringLiteral("所有文件 (*)");
        QTest::newRow("text files")
            << QStringLiteral("*.txt,文本文件") << QStringLiteral("文本文件 (*.txt);;所有文件 (*)");
        QTest::newRow("typed without description")
            << QStringLiteral("*.log") << QStringLiteral("*.log (*.log);;所有文件 (*)");
    }

    // The first scripted choice returns two paths out of name order and the second returns one
    // already listed; both are appended as given, duplicate included.
    void addFilesAppendsInTheDialogsOrder() {
        QFETCH(QString, filter);
        QFETCH(QString, types);
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, {QStringLiteral("/first.txt")}, {});
        w.ctrl_comFileExtensionFilter->setEditText(filter);
        f.dialogs.fileChoices = {{QStringLiteral("/b/2.txt"), QStringLiteral("/a/1.txt")},
                                 {QStringLiteral("/b/2.txt")}};
        QTest::mouseClick(w.ctrl_butFileAdd, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butFileAdd, Qt::LeftButton);
        QCOMPARE(entries(w), QStringList({QStringLiteral("/first.txt"), QStringLiteral("/b/2.txt"),
                                          QStringLiteral("/a/1.txt"), QStringLiteral("/b/2.txt")}));
        // value(0) is the first dialog call, which records the type string it was given.
        QCOMPARE(f.dialogs.boxes.value(0),
                 (Box{QStringLiteral("openFiles"), QStringLiteral("选择添加文件"), types}));
    }

    // With no scripted choices both dialogs return nothing, which counts as cancelled: two dialogs
    // recorded, no message, no entries.
    void aCancelledFileDialogAddsNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butFileAdd, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QCOMPARE(f.dialogs.boxes.size(), 2);  // the two dialogs, no message
    }

    // The extension test is on the path's ending after lower-casing: "*.txt" takes B.TXT and also
    // mytxt, which has no dot. The expression is matched against the part before the first dot:
    // .hidden.txt has an empty part and fails "+", x.y.txt passes as "x", and page2.HTML fails the
    // letters-only rule through its digit.
    void addFolderTakesTheFilesPassingBothFilters_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("names");

        const QString all = QStringLiteral(".*||所有文件");
        QTest::newRow("everything, no subfolder")
            << QStringLiteral("*.*,所有文件") << all
            << QStringList{QStringLiteral(".hidden.txt"), QStringLiteral("B.TXT"),
                           QStringLiteral("a.txt"),       QStringLiteral("mytxt"),
                           QStringLiteral("note.md"),     QStringLiteral("page.htm"),
                           QStringLiteral("page2.HTML"),  QStringLiteral("x.y.txt"),
                           QStringLiteral("中文 名.txt")};
        QTest::newRow("txt: an ending test on the lower-cased path")
            << QStringLiteral("*.txt,文本文件") << all
            << QStringList{QStringLiteral(".hidden.txt"), QStringLiteral("B.TXT"),
                           QStringLiteral("a.txt"),       QStringLiteral("mytxt"),
                           QStringLiteral("x.y.txt"),     QStringLiteral("中文 名.txt")};
        QTest::newRow("a key in capitals takes nothing")
            << QStringLiteral("*.TXT,大写") << all << QStringList{};
        QTest::newRow("htm* takes htm and html")
            << QStringLiteral("*.htm*,网页文件") << all
            << QStringList{QStringLiteral("page.htm"), QStringLiteral("page2.HTML")};
        QTest::newRow("letters only: the part before the first dot")
            << QStringLiteral("*.*,所有文件")
            << QStringLiteral("^[a-zA-Z\\-_\\. ]+$||常见字母文件名")
            << QStringList{QStringLiteral("B.TXT"),    QStringLiteral("a.txt"),
                           QStringLiteral("mytxt"),    QStringLiteral("note.md"),
                           QStringLiteral("page.htm"), QStringLiteral("x.y.txt")};
        // Here \w matches Chinese characters, so "中文 名" passes, its space allowed by the class;
        // .hidden.txt still fails with its empty part.
        QTest::newRow("word characters include Chinese")
            << QStringLiteral("*.txt,文本文件")
            << QStringLiteral("^[\\w\\-\\. ]+$||常见字母+数字文件名")
            << QStringList{QStringLiteral("B.TXT"), QStringLiteral("a.txt"),
                           QStringLiteral("mytxt"), QStringLiteral("x.y.txt"),
                           QStringLiteral("中文 名.txt")};
        // With no "||" the whole text is the expression.
        QTest::newRow("expression without description")
            << QStringLiteral("*.*,所有文件") << QStringLiteral("^page")
            << QStringList{QStringLiteral("page.htm"), QStringLiteral("page2.HTML")};
    }

    // src/sub/c.txt never appears in any expected list, which proves the folder add does not
    // descend into subfolders.
    void addFolderTakesTheFilesPassingBothFilters() {
        QFETCH(QString, extension);
        QFETCH(QString, expression);
        QFETCH(QStringList, names);
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("src/sub")));
        for (const QString& name :
             {QStringLiteral("a.txt"), QStringLiteral("B.TXT"), QStringLiteral("note.md"),
              QStringLiteral("mytxt"), QStringLiteral(".hidden.txt"), QStringLiteral("x.y.txt"),
              QStringLiteral("page.htm"), QStringLiteral("page2.HTML"),
              QStringLiteral("中文 名.txt"), QStringLiteral("sub/c.txt")}) {
            touch(f.path(QStringLiteral("src/") + name));
        }
        rerurireva& w = f.start();
        w.ctrl_comFileExtensionFilter->setEditText(extension);
        w.ctrl_comFileRegularFilter->setEditText(expression);
        const QString folder = f.path(QStringLiteral("src"));
        f.dialogs.folderChoices = {folder};
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QStringList expected;
        for (const QString& name : names) {
            expected << folder + QStringLiteral("/") + name;
        }
        // The folder's listing order is not pinned here, so both sides are sorted.
        QCOMPARE(sorted(entries(w)), sorted(expected));
        // The only box is the folder dialog itself, recorded with empty text.
        QCOMPARE(
            f.dialogs.boxes,
            QList<Box>{(Box{QStringLiteral("chooseFolder"), QStringLiteral("指定文件夹"), {}})});
    }

    // Nothing is de-duplicated: the same folder added twice lists its file twice.
    void addingAFolderTwiceListsItsFilesTwice() {
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("src")));
        touch(f.path(QStringLiteral("src/one.txt")));
        rerurireva& w = f.start();
        f.dialogs.folderChoices = {f.path(QStringLiteral("src")), f.path(QStringLiteral("src"))};
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QCOMPARE(entries(w), QStringList(2, f.path(QStringLiteral("src/one.txt"))));
    }

    // Only the part before "||" is compiled and reported; the bad expression adds nothing and is
    // shown as a warning after the folder dialog.
    void aRejectedExpressionIsShownAndAddsNothing() {
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("src")));
        touch(f.path(QStringLiteral("src/one.txt")));
        rerurireva& w = f.start();
        w.ctrl_comFileRegularFilter->setEditText(QStringLiteral("([||坏的"));
        f.dialogs.folderChoices = {f.path(QStringLiteral("src"))};
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QCOMPARE(f.dialogs.boxes.size(), 2);
        const Box& box = f.dialogs.boxes[1];
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, QStringLiteral("指定文件夹"));
        QVERIFY2(box.text.startsWith(QStringLiteral("正则表达式“([”有误：")), qPrintable(box.text));
    }

    // The first box is the folder dialog, so the warning naming the unreadable path is at index 1.
    void aFolderThatCannotBeReadIsShown() {
        WindowFixture f;
        rerurireva& w = f.start();
        f.dialogs.folderChoices = {f.path(QStringLiteral("gone"))};
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QCOMPARE(f.dialogs.boxes.value(1).kind, QStringLiteral("warning"));
        QVERIFY(f.dialogs.boxes.value(1).text.contains(f.path(QStringLiteral("gone"))));
    }

    // Rows 4, 1 and 2 are selected, so view opens row 1, "b": the first in row order, not in the
    // order selected. openedFiles holds the bytes handed to the desktop.
    void viewOpensTheFirstSelected() {
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, letters(QStringLiteral("abcde")), {4, 1, 2});
        QTest::mouseClick(w.ctrl_butFilesOpen, Qt::LeftButton);
        QCOMPARE(f.dialogs.openedFiles, QList<QByteArray>{"b"});
        w.ctrl_listSourceFilePath->clearSelection();
        // With nothing selected, view opens nothing and shows nothing.
        QTest::mouseClick(w.ctrl_butFilesOpen, Qt::LeftButton);
        QCOMPARE(f.dialogs.openedFiles.size(), 1);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // openSucceeds = false makes the scripted desktop refuse, which the window reports with the
    // entry's path quoted.
    void aFileTheDesktopCannotOpenIsReported() {
        WindowFixture f;
        rerurireva& w = f.start();
        fill(w, {QStringLiteral("/missing.txt")}, {0});
        f.dialogs.openSucceeds = false;
        QTest::mouseClick(w.ctrl_butFilesOpen, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>{(Box{QStringLiteral("warning"), QStringLiteral("查看"),
                                 QStringLiteral("无法打开文件“/missing.txt”！")})});
    }

    // The single click comes first so the double-click falls on row 3; the open follows the
    // clicked row, not the earlier selection of rows 0 and 1.
    void doubleClickOpensTheClickedEntry() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        fill(w, letters(QStringLiteral("abcde")), {0, 1});
        QListWidget* list = w.ctrl_listSourceFilePath;
        const QPoint at = list->visualItemRect(list->item(3)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(f.dialogs.openedFiles, QList<QByteArray>{"d"});
        // A right-button double-click opens nothing.
        QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(f.dialogs.openedFiles.size(), 1);
    }

    void aNameThatIsNotUtf8OpensByItsBytes() {
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("zip")));
        // "第1章.txt" in GBK, as an archive made on a Chinese system unpacks it.
        const QByteArray name =
            "\xB5\xDA"
            "1"
            "\xD5\xC2.txt";
        // The name's bytes are appended raw and the file created through std::ofstream, so no
        // conversion alters them.
        const QByteArray path = QFile::encodeName(f.path(QStringLiteral("zip/"))) + name;
        QVERIFY(std::ofstream(path.toStdString()).good());
        rerurireva& w = f.start();
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        f.dialogs.folderChoices = {f.path(QStringLiteral("zip"))};
        QTest::mouseClick(w.ctrl_butFolderAdd, Qt::LeftButton);
        QListWidget* list = w.ctrl_listSourceFilePath;
        QCOMPARE(list->count(), 1);
        list->item(0)->setSelected(true);
        QTest::mouseClick(w.ctrl_butFilesOpen, Qt::LeftButton);
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // View and double-click both hand the desktop the same raw bytes the file was created
        // with.
        QCOMPARE(f.dialogs.openedFiles, (QList<QByteArray>{path, path}));
        // What the desktop is handed keeps the bytes too.
        QVERIFY2(quillmark::localFileUrl(path).toEncoded().endsWith("/zip/%B5%DA1%D5%C2.txt"),
                 quillmark::localFileUrl(path).toEncoded().constData());
    }

    // A dropped URL made from raw name bytes must reach the list and the open call with those
    // bytes unchanged.
    void aDroppedNameThatIsNotUtf8KeepsItsBytes() {
        WindowFixture f;
        const QByteArray path = QFile::encodeName(f.dir().path()) +
                                "/\xB5\xDA"
                                "2\xD5\xC2.txt";
        QVERIFY(std::ofstream(path.toStdString()).good());
        rerurireva& w = f.start();
        QMimeData mime;
        mime.setUrls({quillmark::localFileUrl(path)});
        QVERIFY(dropOnList(w, mime, Qt::CopyAction));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        w.ctrl_listSourceFilePath->item(0)->setSelected(true);
        QTest::mouseClick(w.ctrl_butFilesOpen, Qt::LeftButton);
        QCOMPARE(f.dialogs.openedFiles, QList<QByteArray>{path});
    }

    // A relative entry must resolve against the working folder, which here is the fixture's
    // folder.
    void aRelativeEntryOpensFromTheWorkingFolder() {
        WindowFixture f;
        const QByteArray expected =
            QUrl::fromLocalFile(f.path(QStringLiteral("第1章.txt"))).toEncoded();
        QCOMPARE(quillmark::localFileUrl("第1章.txt").toEncoded(), expected);
    }

    // Dragging onto the list: what is offered, what is refused.
    void dragsOfLocalFilesAreTaken_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<Qt::DropActions>("actions");
        QTest::addColumn<bool>("taken");
        const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
        QTest::newRow("a local file")
            << QList<QUrl>{local} << Qt::DropActions(Qt::CopyAction | Qt::MoveAction) << true;
        QTest::newRow("only a move offered")
            << QList<QUrl>{local} << Qt::DropActions(Qt::MoveAction) << false;
        QTest::newRow("a web address")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.txt"))}
            << Qt::DropActions(Qt::CopyAction) << false;
        QTest::newRow("no address at all")
            << QList<QUrl>{} << Qt::DropActions(Qt::CopyAction) << false;
    }

    void dragsOfLocalFilesAreTaken() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(Qt::DropActions, actions);
        QFETCH(bool, taken);
        WindowFixture f;
        rerurireva& w = f.start();
        QMimeData mime;
        mime.setUrls(urls);
        // Text is set when there is no URL, so the drag still carries data to refuse.
        if (urls.isEmpty()) {
            mime.setText(QStringLiteral("/tmp/a.txt"));
        }
        QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.ctrl_listSourceFilePath->viewport(), &enter);
        // The enter event alone must already be accepted or refused, and when accepted it proposes
        // copy even if move was offered.
        QCOMPARE(enter.isAccepted(), taken);
        if (taken) {
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
        }
        QCOMPARE(dropOnList(w, mime, actions), taken);
        QCOMPARE(w.ctrl_listSourceFilePath->count(), taken ? 1 : 0);
    }

    // The extension filter is set to txt and one.txt is already listed before the drop.
    void aDropAddsFilesAsPlusAndFoldersAsPlusPlus() {
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("book/sub")));
        for (const QString& name :
             {QStringLiteral("one.txt"), QStringLiteral("two.htm"),
              QStringLiteral("book/第2章.txt"), QStringLiteral("book/第1章.TXT"),
              QStringLiteral("book/notes.htm"), QStringLiteral("book/sub/第3章.txt")}) {
            touch(f.path(name));
        }
        rerurireva& w = f.start();
        w.ctrl_comFileExtensionFilter->setEditText(QStringLiteral("*.txt,文本文件"));
        fill(w, {f.path(QStringLiteral("one.txt"))}, {});
        QMimeData mime;
        // A dropped file is taken whatever the extension filter says, as "+"
        // takes what the dialog returns; one already listed is listed again.
        mime.setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("two.htm"))),
                      QUrl::fromLocalFile(f.path(QStringLiteral("book"))),
                      QUrl::fromLocalFile(f.path(QStringLiteral("one.txt")))});
        Qt::DropAction action = Qt::IgnoreAction;
        QVERIFY(dropOnList(w, mime, Qt::CopyAction | Qt::MoveAction, &action));
        QCOMPARE(action, Qt::CopyAction);
        // The folder contributes only its top-level .txt files, case ignored and 第1章 before 第2章
        // although created the other way round; notes.htm and the subfolder are left out, then
        // one.txt is listed a second time.
        QCOMPARE(entries(w),
                 (QStringList{f.path(QStringLiteral("one.txt")), f.path(QStringLiteral("two.htm")),
                              f.path(QStringLiteral("book/第1章.TXT")),
                              f.path(QStringLiteral("book/第2章.txt")),
                              f.path(QStringLiteral("one.txt"))}));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // A disabled list, as during a run, refuses even a plain local file.
    void aDisabledListTakesNoDrop() {
        WindowFixture f;
        touch(f.path(QStringLiteral("a.txt")));
        rerurireva& w = f.start();
        w.ctrl_listSourceFilePath->setEnabled(false);  // as during a run
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("a.txt")))});
        QVERIFY(!dropOnList(w, mime, Qt::CopyAction));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
    }

    // The refused expression spoils only the folder: its warning carries the folder dialog's
    // title, while the file dropped alongside is still listed, and no other box appears.
    void aDroppedFolderWithARefusedExpressionIsShown() {
        WindowFixture f;
        QDir().mkpath(f.path(QStringLiteral("book")));
        touch(f.path(QStringLiteral("book/a.txt")));
        touch(f.path(QStringLiteral("b.txt")));
        rerurireva& w = f.start();
        w.ctrl_comFileRegularFilter->setEditText(QStringLiteral("([||坏的"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(f.path(QStringLiteral("book"))),
                      QUrl::fromLocalFile(f.path(QStringLiteral("b.txt")))});
        QVERIFY(dropOnList(w, mime, Qt::CopyAction));
        QCOMPARE(entries(w), QStringList{f.path(QStringLiteral("b.txt"))});
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("warning"));
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("指定文件夹"));
    }
};

// QTEST_MAIN supplies main(); the moc include builds the Q_OBJECT class declared in this file.
QTEST_MAIN(FileListTest)
#include "filelist_test.moc"
