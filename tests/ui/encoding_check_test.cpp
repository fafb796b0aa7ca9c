// The encoding check ("转码") and its repair through the window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include "app/rerurireva.h"
#include "check/encoding_check.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::column;
using quillmark::testkit::readFile;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;

namespace {

using Box = ScriptedDialogs::Box;

// "第一章 夜雨\r\n这是一个测试文件，用来检查编码。\r\n" in GBK.
const QByteArray kGbk = QByteArrayLiteral(
    "\xb5\xda\xd2\xbb\xd5\xc2\x20\xd2\xb9\xd3\xea\x0d\x0a\xd5\xe2\xca\xc7\xd2\xbb\xb8\xf6\xb2\xe2"
    "\xca\xd4\xce\xc4\xbc\xfe\xa3\xac\xd3\xc3\xc0\xb4\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb\xa1\xa3\x0d"
    "\x0a");

// Opening with WriteOnly truncates, so writing to an existing name replaces its whole content
// (repairSkipsAFileFixedSinceTheCheck relies on this) and an empty array leaves an empty file; the
// returned path is the one the window's list receives.
QString writeFile(WindowFixture& f, const QString& name, const QByteArray& bytes) {
    QFile file(f.path(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return f.path(name);
}

}  // namespace

// Each slot builds its own WindowFixture, so no files, window state or recorded boxes carry over
// between slots; ScriptedDialogs records every box in f.dialogs.boxes, so an empty list there
// means the window showed nothing.
class EncodingCheckTest : public QObject {
    Q_OBJECT

  private slots:
    // With no files listed, the check must neither show a box nor leave rename mode.
    void emptyListDoesNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
        // The window keeps the size it has in rename mode; only a check that fills the preview
        // widens it to 1200 x 550, as the next slot shows.
        QCOMPARE(w.root.size(), QSize(570, 550));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_RENAME);
    }

    // Four inputs cover each status: a GBK file with one stray byte, a UTF-8 file, an empty file,
    // and a path that is never created.
    void checkShowsEachFileAndRepairFixesOnlyThoseThatNeedIt() {
        WindowFixture f;
        rerurireva& w = f.start();
        // A rename caption is set first so that the checks on str_PreviewComment and
        // ctrl_labPreviewComment below prove the check clears it.
        w.setPreviewComment(QStringLiteral("文件更名：套用规则——文件名转换成大写"));
        // A stray 0xFF makes the detected label fail; the fallback drops it.
        const QString broken = writeFile(f, QStringLiteral("broken.txt"), kGbk + "\xff" + kGbk);
        // Newline, spaces and a tab are in the text so that the preview in column 1 can be shown
        // to drop all of them: "第一章\n 夜雨 \t" previews as "第一章夜雨".
        const QString utf8 =
            writeFile(f, QStringLiteral("utf8.txt"), QByteArrayLiteral("第一章\n 夜雨 \t"));
        // An empty file reads as GBK with status 正常, so it is counted but never repaired.
        const QString empty = writeFile(f, QStringLiteral("empty.txt"), QByteArray());
        // Never written, so its row gets an empty label and 无法读取.
        const QString missing = f.path(QStringLiteral("missing.txt"));
        for (const QString& path : {broken, utf8, empty, missing}) {
            w.ctrl_listSourceFilePath->addItem(path);
        }

        // One click runs the check over every listed path and fills the tree, one row per path, in
        // list order.
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
        // Running the check widens the window and switches the preview state to INT_PREVIEW_CODE.
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_CODE);
        QCOMPARE(column(w.ctrl_tree, 0), QStringList({broken, utf8, empty, missing}));
        QCOMPARE(column(w.ctrl_tree, 1).at(1), QStringLiteral("第一章夜雨"));
        QCOMPARE(column(w.ctrl_tree, 1).at(2), QString());
        // The broken file's text holds CRLF line ends, yet its preview holds no line break.
        QVERIFY(!column(w.ctrl_tree, 1).at(0).contains(QLatin1Char('\n')));
        QCOMPARE(column(w.ctrl_tree, 2),
                 QStringList({QStringLiteral("GBK"), QStringLiteral("UTF-8"), QStringLiteral("GBK"),
                              QString()}));
        // Of the four rows only the one with the stray byte is marked 需转码; apply is offered
        // because at least one row needs repair.
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("需转码"), QStringLiteral("正常"),
                              QStringLiteral("正常"), QStringLiteral("无法读取")}));
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始转码"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
        // No caption of an earlier mode runs beneath the target drop-down.
        QCOMPARE(w.str_PreviewComment, QString());
        QCOMPARE(w.ctrl_labPreviewComment->text(), QString());

        // Apply in check mode repairs only the rows marked 需转码; the others keep their status.
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("已转码"), QStringLiteral("正常"),
                              QStringLiteral("正常"), QStringLiteral("无法读取")}));
        // Exactly one information box; its count of files tried (4) includes the unreadable and
        // the empty file, while the repaired count (1) covers only the 需转码 row. This message ends
        // in an ASCII '!', unlike the full-width '！' of the conversion message.
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("转码写入"),
                              QStringLiteral("尝试读取4个文件，有1个需要转码并转码成功!")}}));
        // Apply is disabled after a run, so the same rows cannot be repaired twice.
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        // The repaired file stays GBK and holds exactly the two halves joined, with nothing left
        // where the stray byte was.
        QCOMPARE(readFile(broken), kGbk + kGbk);
        // A file that needed no repair keeps its bytes, tab and LF included.
        QCOMPARE(readFile(utf8), QByteArrayLiteral("第一章\n 夜雨 \t"));

        // A second check finds nothing to repair.
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        // A second check reads the repaired file as 正常, and with no row needing repair apply stays
        // disabled.
        QCOMPARE(column(w.ctrl_tree, 3).at(0), QStringLiteral("正常"));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    // The check keeps what it read of each file; at repair time a file written after an hour-old
    // mark is read again, while an older one is written from what the check kept.
    void repairWritesWhatTheCheckReadWithoutReadingAgain() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString path = writeFile(f, QStringLiteral("a.txt"), kGbk + "\xff" + kGbk);
        const QString fresh = writeFile(f, QStringLiteral("b.txt"), kGbk + "\xff");
        // Written an hour ago: the check keeps what it read of it. The other,
        // written just now, is read again.
        QFile file(path);
        // ReadWrite is needed because setFileTime works on an open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        w.ctrl_listSourceFilePath->addItem(path);
        w.ctrl_listSourceFilePath->addItem(fresh);
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        // The counter is sampled after the check and before apply, so the difference counts only
        // reads done by the repair: here just b.txt, whose time was not set back.
        const std::size_t before = quillmark::filesReadByRepairsForTesting();
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(quillmark::filesReadByRepairsForTesting() - before, std::size_t{1});
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("已转码"), QStringLiteral("已转码")}));
        // Both files are repaired whichever way they were obtained: a.txt from the kept text loses
        // its middle byte, b.txt, read again, loses its trailing one.
        QCOMPARE(readFile(path), kGbk + kGbk);
        QCOMPARE(readFile(fresh), kGbk);
    }

    // The file needs repair when checked, then is overwritten with valid GBK before apply; being
    // freshly written it is read again, found clean, and left as it is.
    void repairSkipsAFileFixedSinceTheCheck() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString path = writeFile(f, QStringLiteral("a.txt"), kGbk + "\xff");
        w.ctrl_listSourceFilePath->addItem(path);
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        writeFile(f, QStringLiteral("a.txt"), kGbk);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // The row shows the file as it is now.
        QCOMPARE(column(w.ctrl_tree, 3), QStringList{QStringLiteral("正常")});
        // After that read the label column shows GB18030, not the GBK the check itself showed.
        QCOMPARE(column(w.ctrl_tree, 2), QStringList{QStringLiteral("GB18030")});
        // The summary counts the file as tried but reports 0 repaired.
        QCOMPARE(f.dialogs.boxes.last().text,
                 QStringLiteral("尝试读取1个文件，有0个需要转码并转码成功!"));
        QCOMPARE(readFile(path), kGbk);
    }

    // The three conversion controls appear only after a check, in the bottom row beside apply, and
    // a rename preview hides them again.
    void theConversionControlsShowInCheckModeOnlyBesideApply() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.ctrl_listSourceFilePath->addItem(writeFile(f, QStringLiteral("a.txt"), kGbk));
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        // The target list has six entries, the first one (GBK, marked as default) selected; the
        // "convert normal files too" box starts unchecked.
        QCOMPARE(w.ctrl_comCodeTarget->count(), 6);
        QCOMPARE(w.ctrl_comCodeTarget->currentText(), QStringLiteral("GBK（默认）"));
        QCOMPARE(w.ctrl_comCodeTarget->itemText(5), QStringLiteral("UTF-16LE（带BOM）"));
        QCOMPARE(w.ctrl_ckbCodeAll->text(), QStringLiteral("正常的文件也转换"));
        QVERIFY(!w.ctrl_ckbCodeAll->isChecked());
        QCOMPARE(w.ctrl_labCodeTarget->text(), QStringLiteral("目标编码"));
        for (QWidget* control : {static_cast<QWidget*>(w.ctrl_labCodeTarget),
                                 static_cast<QWidget*>(w.ctrl_comCodeTarget),
                                 static_cast<QWidget*>(w.ctrl_ckbCodeAll)}) {
            QVERIFY(control->isVisibleTo(&w.root));
            // In the bottom row, left of the two buttons, which keep their places.
            QVERIFY(control->geometry().right() < w.ctrl_butRenameExtensionWindow->x());
            // The buttons are 28 high at y 516, so the row spans y 516 to 543; each control must
            // fit within it and end left of the button at x 990.
            QVERIFY(control->y() >= 516 && control->geometry().bottom() <= 544);
        }
        QCOMPARE(w.ctrl_butRenameExtensionWindow->geometry(), QRect(990, 516, 88, 28));
        QCOMPARE(w.ctrl_butApplication->geometry(), QRect(1090, 516, 88, 28));
        // Left to right the order is label, drop-down, check box.
        QVERIFY(w.ctrl_labCodeTarget->geometry().right() < w.ctrl_comCodeTarget->x());
        QVERIFY(w.ctrl_comCodeTarget->geometry().right() < w.ctrl_ckbCodeAll->x());

        // Their tooltips, the program's own popups.
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // Hovering at (3, 3) inside the check box; processEvents delivers the move so the tip can
        // open.
        QTest::mouseMove(w.ctrl_ckbCodeAll, QPoint(3, 3));
        QApplication::processEvents();
        bool shown = false;
        // The program's tip is a top-level QLabel named "tipwindow"; the test passes if a visible
        // one starts with the check box's bracketed title.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (label != nullptr && label->isVisible() &&
                label->objectName() == QStringLiteral("tipwindow")) {
                shown = label->text().startsWith(QStringLiteral("【正常的文件也转换】"));
            }
        }
        QVERIFY(shown);

        // A rename preview hides them.
        w.ctrl_comRenameRules->setCurrentIndex(0);
        QTest::mouseClick(w.ctrl_butRenameRulesPreview, Qt::LeftButton);
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_RENAME);
        QVERIFY(!w.ctrl_comCodeTarget->isVisibleTo(&w.root));
        QVERIFY(!w.ctrl_ckbCodeAll->isVisibleTo(&w.root));
        QVERIFY(!w.ctrl_labCodeTarget->isVisibleTo(&w.root));
    }

    // With the box checked and UTF-8 chosen, every file not already in the target is converted,
    // including one that needed no repair.
    void everyFileIntoTheChosenTarget() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString broken = writeFile(f, QStringLiteral("broken.txt"), kGbk + "\xff" + kGbk);
        const QString gbk = writeFile(f, QStringLiteral("gbk.txt"), kGbk + kGbk);
        const QByteArray utf8Text = QStringLiteral("第一章 夜雨\n这是一个测试文件。\n").toUtf8();
        const QString utf8 = writeFile(f, QStringLiteral("utf8.txt"), utf8Text);
        for (const QString& path : {broken, gbk, utf8}) {
            w.ctrl_listSourceFilePath->addItem(path);
        }
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        w.ctrl_comCodeTarget->setCurrentIndex(1);  // UTF-8
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        QVERIFY(w.ctrl_ckbCodeAll->isChecked());
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);

        // Conversion re-encodes the decoded text and keeps CRLF; the broken file, once its stray
        // byte is dropped, ends up byte-for-byte equal to the clean GBK one.
        const QByteArray expected = QStringLiteral(
                                        "第一章 夜雨\r\n这是一个测试文件，用来检查编码。\r\n"
                                        "第一章 夜雨\r\n这是一个测试文件，用来检查编码。\r\n")
                                        .toUtf8();
        QCOMPARE(readFile(broken), expected);
        QCOMPARE(readFile(gbk), expected);
        QCOMPARE(readFile(utf8), utf8Text);  // already UTF-8: not rewritten, LF kept
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList(
                     {QStringLiteral("已转码"), QStringLiteral("已转码"), QStringLiteral("正常")}));
        // A converted row's label becomes the target name.
        QCOMPARE(column(w.ctrl_tree, 2).at(1), QStringLiteral("UTF-8"));
        // One information box; unlike the repair message, it names the target and counts only
        // converted files (2 of 3).
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("转码写入"),
                              QStringLiteral("尝试读取3个文件，有2个转换为UTF-8成功！")}}));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    // A clean GBK file needs no repair, so apply stays off until the box is checked, and
    // unchecking turns it off again.
    void checkingTheBoxOffersApplyWhenNoFileNeedsTheFallback() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString gbk = writeFile(f, QStringLiteral("gbk.txt"), kGbk);
        w.ctrl_listSourceFilePath->addItem(gbk);
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        QVERIFY(w.ctrl_butApplication->isEnabled());
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        // The third click leaves the box checked, so apply converts the clean file.
        w.ctrl_comCodeTarget->setCurrentIndex(5);  // UTF-16LE with its mark
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // FF FE is the UTF-16LE byte order mark, present because the chosen target carries one.
        QCOMPARE(readFile(gbk).left(2), QByteArrayLiteral("\xff\xfe"));
        QCOMPARE(f.dialogs.boxes.last().text,
                 QStringLiteral("尝试读取1个文件，有1个转换为UTF-16LE（带BOM）成功！"));
        // Pressed once: toggling the box does not offer the same rows again.
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    // Converted files show the label they are in now, as the drop-down
    // names it, whatever the target; GBK too.
    void convertedRowsNameTheirNewLabelAsTheDropDownDoes() {
        const QByteArray utf8Text = QStringLiteral("第一章 夜雨\n").toUtf8();
        // Pairs a drop-down index with the label the row must show afterwards.
        const struct {
            int target;
            QString shown;
        } cases[] = {{0, QStringLiteral("GBK")},
                     {2, QStringLiteral("UTF-8（带BOM）")},
                     {5, QStringLiteral("UTF-16LE（带BOM）")}};
        for (const auto& c : cases) {
            // The fixture is built inside the loop, so each case gets a fresh folder, window and
            // u.txt.
            WindowFixture f;
            rerurireva& w = f.start();
            w.ctrl_listSourceFilePath->addItem(writeFile(f, QStringLiteral("u.txt"), utf8Text));
            QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
            // Before conversion the row shows the file's own label, UTF-8.
            QCOMPARE(column(w.ctrl_tree, 2), QStringList{QStringLiteral("UTF-8")});
            w.ctrl_comCodeTarget->setCurrentIndex(c.target);
            // The box must be checked because a UTF-8 file needs no repair and would otherwise not
            // be converted.
            QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
            QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
            QCOMPARE(column(w.ctrl_tree, 3), QStringList{QStringLiteral("已转码")});
            QCOMPARE(column(w.ctrl_tree, 2), QStringList{c.shown});
        }
    }

    // Each status shows whole: its cell, as far as the viewport shows it,
    // is as wide as its text needs.
    void everyStatusFitsItsColumn() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        w.ctrl_listSourceFilePath->addItem(writeFile(f, QStringLiteral("a.txt"), kGbk));
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QTreeWidgetItem* row = w.ctrl_tree->topLevelItem(0);
        for (const QString& status :
             {QStringLiteral("正常"), QStringLiteral("需转码"), QStringLiteral("已转码"),
              QStringLiteral("无法读取"), QStringLiteral("转码失败")}) {
            row->setText(3, status);
            const QModelIndex index = w.ctrl_tree->model()->index(0, 3);
            // Clipping to the viewport keeps only the part of the cell actually on screen.
            const QRect shown =
                w.ctrl_tree->visualRect(index).intersected(w.ctrl_tree->viewport()->rect());
            // Initializing the option from the tree gives the delegate the view's font and style,
            // so its size hint matches what it would paint.
            QStyleOptionViewItem option;
            option.initFrom(w.ctrl_tree);
            const QSize needed = w.ctrl_tree->itemDelegate()->sizeHint(option, index);
            QVERIFY2(shown.width() >= needed.width(), qPrintable(QStringLiteral("%1: %2 < %3")
                                                                     .arg(status)
                                                                     .arg(shown.width())
                                                                     .arg(needed.width())));
        }
    }

    // Target index 4 cannot hold one character of the text, so the file must stay untouched, stray
    // byte and all.
    void aTextTheTargetCannotHoldIsNamedAndLeftAlone() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString gbk = writeFile(f, QStringLiteral("gbk.txt"), kGbk + "\xff");
        w.ctrl_listSourceFilePath->addItem(gbk);
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        w.ctrl_comCodeTarget->setCurrentIndex(4);  // BIG5 has no 这
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(readFile(gbk), kGbk + "\xff");
        // The row is marked 转码失败, a status the repair never gives.
        QCOMPARE(column(w.ctrl_tree, 3), QStringList{QStringLiteral("转码失败")});
        // The failure replaces the summary: the only box is a warning naming the character, its
        // code point and the file's path.
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("warning"));
        QVERIFY2(f.dialogs.boxes[0].text.contains(QStringLiteral("“这”（U+8FD9）")),
                 qPrintable(f.dialogs.boxes[0].text));
        QVERIFY(f.dialogs.boxes[0].text.contains(gbk));
    }
};

// QTEST_MAIN supplies main() with a QApplication; the moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(EncodingCheckTest)
#include "encoding_check_test.moc"
