// The window as the eye and the keyboard meet it: the low marks of the
// shipped font drawn whole, Tab in the visual order and never on a hidden
// control, headings and cells shown whole, file dialogs large enough.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <initializer_list>
#include <utility>

#include "app/dialogs.h"
#include "app/rerurireva.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::WindowFixture;

namespace {

// What a widget shows, as an image.
QImage shot(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage();
}

void showWindow(rerurireva& w) {
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QApplication::setActiveWindow(&w.root);
    QVERIFY(QTest::qWaitForWindowActive(&w.root));
}

// The names of the controls Tab visits from start, until it comes back.
QStringList tabWalk(QWidget* start) {
    QStringList names;
    start->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 200; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // A drop-down's entry or a spin box's field stands for its control.
        while (focus != nullptr && focus->objectName().isEmpty()) {
            focus = focus->parentWidget();
        }
        names << (focus != nullptr ? focus->objectName() : QStringLiteral("<none>"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first) {
            break;
        }
    }
    return names;
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* name : list) {
        out << QString::fromLatin1(name);
    }
    return out;
}

// The part of names from the first of `from` on, up to (not with) `to`.
QStringList between(const QStringList& names, const QString& from, const QString& to) {
    const qsizetype start = names.indexOf(from);
    const qsizetype end = names.indexOf(to, start);
    return start < 0 ? QStringList() : names.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

class LookTest : public QObject {
    Q_OBJECT

  private slots:
    // With the shipped Song face, an underscore (and the other marks below
    // the line: , ; g y) shows in the list, the table, an entry and a
    // drop-down: the row with it differs from the row with a space there.
    void lowMarksAreDrawn() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        w.resizeWindow();  // the pane open, for the table
        for (const QString& mark : {QStringLiteral("_"), QStringLiteral(","), QStringLiteral(";"),
                                    QStringLiteral("g"), QStringLiteral("y")}) {
            const QString with = QStringLiteral("P%1丙.txt").arg(mark);
            const QString without = QStringLiteral("P 丙.txt");
            // Only what lies below the middle of a row: the part a low
            // mark's ink is in ("g" and "y" differ from a space above too).
            const auto lowerHalf = [](const QImage& image, const QRect& row) {
                return image.copy(row.adjusted(0, row.height() / 2, 0, 0));
            };
            w.ctrl_listSourceFilePath->clear();
            w.ctrl_listSourceFilePath->addItem(without);
            const QRect listRow =
                w.ctrl_listSourceFilePath->visualItemRect(w.ctrl_listSourceFilePath->item(0));
            const QImage listWithout =
                lowerHalf(shot(w.ctrl_listSourceFilePath->viewport()), listRow);
            w.ctrl_listSourceFilePath->item(0)->setText(with);
            QVERIFY2(lowerHalf(shot(w.ctrl_listSourceFilePath->viewport()), listRow) != listWithout,
                     qPrintable(QStringLiteral("list: ") + mark));

            w.showPreview(quillmark::INT_PREVIEW_RENAME, {{QStringLiteral("/d"), without}},
                          QString());
            QTreeWidgetItem* item = w.ctrl_tree->topLevelItem(0);
            const QRect cell = w.ctrl_tree->visualItemRect(item);
            const QImage tableWithout = lowerHalf(shot(w.ctrl_tree->viewport()), cell);
            item->setText(1, with);
            QVERIFY2(lowerHalf(shot(w.ctrl_tree->viewport()), cell) != tableWithout,
                     qPrintable(QStringLiteral("table: ") + mark));

            const QRect field = w.ctrl_textRenamePrefix->rect();
            w.ctrl_textRenamePrefix->setText(without);
            const QImage entryWithout = lowerHalf(shot(w.ctrl_textRenamePrefix), field);
            w.ctrl_textRenamePrefix->setText(with);
            QVERIFY2(lowerHalf(shot(w.ctrl_textRenamePrefix), field) != entryWithout,
                     qPrintable(QStringLiteral("entry: ") + mark));

            const QRect combo = w.ctrl_comRenameIndexModel->rect();
            w.ctrl_comRenameIndexModel->setEditText(without);
            const QImage comboWithout = lowerHalf(shot(w.ctrl_comRenameIndexModel), combo);
            w.ctrl_comRenameIndexModel->setEditText(with);
            QVERIFY2(lowerHalf(shot(w.ctrl_comRenameIndexModel), combo) != comboWithout,
                     qPrintable(QStringLiteral("drop-down: ") + mark));
        }
    }

    // Tab follows the rows of each tab from the top, left to right.
    void tabFollowsTheVisualOrder() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        const QStringList rename =
            between(tabWalk(w.ctrl_comRenameRules), QStringLiteral("ctrl_comRenameRules"),
                    QStringLiteral("ctrl_comFileExtensionFilter"));
        QCOMPARE(rename, names({"ctrl_comRenameRules",
                                "ctrl_butRenameRulesPreview",
                                "ctrl_textRenameFind",
                                "ctrl_textRenameReplace",
                                "ctrl_ckbRenameRegular",
                                "ctrl_butRenameReplacePreview",
                                "ctrl_comRenameIndexModel",
                                "ctrl_spbRenameIndexBegin",
                                "ctrl_spbRenameIndexNumber",
                                "ctrl_cmbRenameIndexPreview",
                                "ctrl_textRenamePrefix",
                                "ctrl_textRenameSuffix",
                                "ctrl_butRenamePrefixPreview",
                                "ctrl_textRenameInsert",
                                "ctrl_spbRenameInsertLocation",
                                "ctrl_ckbRenameInsertLast",
                                "ctrl_butspbRenameInsertPreview",
                                "ctrl_spbRenameDeleteStart",
                                "ctrl_spbRenameDeleteNumber",
                                "ctrl_butRenameDeletePreview",
                                "ctrl_comRenameExtension",
                                "ctrl_comRenameExtensionTo",
                                "ctrl_butRenameExtensionPreview"}));
        // The file list's frame comes first, row by row, then the buttons at
        // the tab row's end, then the tab's controls; after them, the frame
        // again.
        const QStringList all = tabWalk(w.ctrl_comFileExtensionFilter);
        QCOMPARE(between(all, QStringLiteral("ctrl_comFileExtensionFilter"),
                         QStringLiteral("ctrl_comRenameRules")),
                 names({"ctrl_comFileExtensionFilter", "ctrl_comFileRegularFilter",
                        "ctrl_listSourceFilePath", "ctrl_butFileAdd", "ctrl_butFolderAdd",
                        "ctrl_butDeleteFile", "ctrl_butClearFiles", "ctrl_butFileUp",
                        "ctrl_butFileTop", "ctrl_butFileDown", "ctrl_butFileBottom",
                        "ctrl_butFilesReverse", "ctrl_butFilesRandom", "ctrl_butFilesOpen",
                        "ctrl_butFilesCode", "ctrl_butRegularHelp"}));
        QCOMPARE(all.size(), 16 + rename.size());
        // Ctrl+Tab from a tab's control goes to the next tab.
        w.ctrl_butRenameRulesPreview->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.ctrl_butRenameRulesPreview, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.ctrl_MultiPage1->currentIndex(), 1);

        w.ctrl_MultiPage1->setCurrentIndex(1);
        const QStringList replace =
            between(tabWalk(w.ctrl_comRepalceRules), QStringLiteral("ctrl_comRepalceRules"),
                    QStringLiteral("ctrl_comFileExtensionFilter"));
        QCOMPARE(replace, names({"ctrl_comRepalceRules", "ctrl_butReplaceRulesApplication",
                                 "ctrl_butReplaceRulesSave", "ctrl_butReplaceRulesEdit",
                                 "ctrl_textReplaceFind", "ctrl_textReplaceContent",
                                 "ctrl_ckbReplaceRegular", "ctrl_ckbReplaceCase",
                                 "ctrl_ckbReplaceMultipleLine", "ctrl_comReplacePreviewModel",
                                 "ctrl_butReplaceTest", "ctrl_butReplaceStart"}));
    }

    // On the watermark tab the code's place comes before the least and most
    // counts that stand right of it.
    void tabReachesTheCodePlaceBeforeItsCounts() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        w.ctrl_MultiPage1->setCurrentIndex(2);
        w.ctrl_ckbWatermarkInterfereCode->setChecked(true);  // the counts usable
        const QStringList walked = tabWalk(w.ctrl_textWatermark);
        const qsizetype place =
            walked.indexOf(QStringLiteral("ctrl_comWatermarkInterfereCodeLocatio"));
        QVERIFY(place >= 0);
        for (const char* count :
             {"ctrl_spbWatermarkInterfereCodeMin", "ctrl_spbWatermarkInterfereCodeMax"}) {
            const qsizetype at = walked.indexOf(QString::fromLatin1(count));
            QVERIFY2(at > place, count);
        }
        QVERIFY(walked.indexOf(QStringLiteral("ctrl_butWatermarkStar")) > place);
    }

    // Tab in the find field and merge's front text moves on; it types no
    // TAB into the text.
    void tabLeavesTheMultiLineFields() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        for (const auto& [page, field] :
             {std::pair<int, QPlainTextEdit*>{1, w.ctrl_textReplaceFind},
              {1, w.ctrl_textReplaceContent},
              {3, w.ctrl_textMergeFrontText},
              {3, w.ctrl_textMergeBehindText}}) {
            w.ctrl_MultiPage1->setCurrentIndex(page);
            field->setPlainText(QStringLiteral("ab"));
            field->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            QTest::keyClick(field, Qt::Key_Tab);
            QCOMPARE(field->toPlainText(), QStringLiteral("ab"));
            QVERIFY(QApplication::focusWidget() != field);
        }
    }

    // With the pane closed Tab never reaches its controls beyond the
    // window's edge (nor Space runs them); open, it does.
    void tabSkipsTheClosedPane() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        const QStringList pane = {
            QStringLiteral("ctrl_tree"), QStringLiteral("ctrl_butApplication"),
            QStringLiteral("ctrl_butRenameExtensionWindow"), QStringLiteral("ctrl_comCodeTarget"),
            QStringLiteral("ctrl_ckbCodeAll")};
        for (int page = 0; page < w.ctrl_MultiPage1->count(); ++page) {
            w.ctrl_MultiPage1->setCurrentIndex(page);
            const QStringList walked = tabWalk(w.ctrl_listSourceFilePath);
            for (const QString& name : pane) {
                QVERIFY2(!walked.contains(name), qPrintable(name));
            }
        }
        w.ctrl_MultiPage1->setCurrentIndex(0);
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);  // opens the pane
        const QStringList open = tabWalk(w.ctrl_listSourceFilePath);
        QVERIFY(open.contains(QStringLiteral("ctrl_tree")));
        QVERIFY(open.contains(QStringLiteral("ctrl_butApplication")));
        QVERIFY(open.indexOf(QStringLiteral("ctrl_butRenameExtensionWindow")) <
                open.indexOf(QStringLiteral("ctrl_butApplication")));
        QTest::mouseClick(w.ctrl_butRenameExtensionWindow, Qt::LeftButton);
        QVERIFY(!w.ctrl_butApplication->isVisible());
        QVERIFY(!w.ctrl_tree->isVisible());
    }

    // Every heading shows whole, and no column runs past the table's edge.
    void headingsShowWholeAndColumnsFit() {
        WindowFixture f;
        rerurireva& w = f.start();
        showWindow(w);
        for (const int mode : {quillmark::INT_PREVIEW_RENAME, quillmark::INT_PREVIEW_REPLACE,
                               quillmark::INT_PREVIEW_WATERMARK, quillmark::INT_PREVIEW_CUTTING,
                               quillmark::INT_PREVIEW_CODE}) {
            w.showPreview(mode, {}, QString());
            QApplication::processEvents();
            QHeaderView* header = w.ctrl_tree->header();
            int total = 0;
            for (int i = 0; i < w.ctrl_tree->columnCount(); ++i) {
                QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                         qPrintable(w.ctrl_tree->headerItem()->text(i)));
                total += header->sectionSize(i);
            }
            QVERIFY2(total <= w.ctrl_tree->viewport()->width(), qPrintable(QString::number(mode)));
        }
    }

    void fileDialogsOpenLargeEnoughForTheirColumns() {
        WindowFixture f;
        rerurireva& w = f.start();
        const auto dialog =
            quillmark::makeFileDialog(&w.root, QStringLiteral("选择添加文件"), f.dir().path(),
                                      {QStringLiteral("文本文件 (*.txt)")});
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->width() >= 900);
        QVERIFY(dialog->height() >= 560);
        dialog->close();
    }
};

QTEST_MAIN(LookTest)
#include "look_test.moc"
