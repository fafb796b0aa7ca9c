// The window's undo: the "撤销" button beside the help, its tooltip, its
// question, the run and its messages, Ctrl+Z, and the list after an undo.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::readAll;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Box = ScriptedDialogs::Box;
using Answer = quillmark::Dialogs::Answer;

// Regex text for a timestamp: a four-digit year, then two-digit month and day, a space, and
// two-digit hours, minutes and seconds. The backslashes are doubled in the C++ literal so the
// regex receives \d. It is spliced into the tooltip and question patterns with arg(), because the
// moment a batch was recorded cannot be predicted.
const QString kTime = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");

// Returns the text of each row, top to bottom, so a whole list can be compared in one QCOMPARE. An
// empty list gives an empty QStringList.
QStringList entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

// Lists a.txt and b.txt and replaces 夜雨 in them through the window, in
// mode 4 (replace without counting).
void replaceInTwo(WindowFixture& f, rerurireva& w) {
    // The files are written with CRLF endings so the later byte-for-byte comparisons also prove
    // that line endings are restored.
    writeFile(f.path(QStringLiteral("a.txt")), "夜雨\r\n");
    writeFile(f.path(QStringLiteral("b.txt")), "夜雨 b\r\n");
    w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
    w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
    w.ctrl_textReplaceFind->setPlainText(QStringLiteral("夜雨"));
    w.ctrl_textReplaceContent->setPlainText(QStringLiteral("晴天"));
    w.ctrl_comReplacePreviewModel->setCurrentIndex(4);
    // The click runs the replacement before returning. Checking a.txt right away ensures the undo
    // tests start from a batch that really changed the files.
    w.ctrl_butReplaceStart->click();
    QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("晴天\r\n"));
    // Clears the boxes from the replace run, so callers count only the undo's boxes; for example,
    // a question plus a result makes exactly 2.
    f.dialogs.boxes.clear();
}

// Lists a.txt and b.txt and merges them into m.txt through the window,
// answering yes to the deletion of the sources.
void mergeTwoDeletingThem(WindowFixture& f, rerurireva& w) {
    writeFile(f.path(QStringLiteral("a.txt")), "a\r\n");
    writeFile(f.path(QStringLiteral("b.txt")), "b\r\n");
    w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
    w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
    w.ctrl_textMergePath->setText(f.path(QStringLiteral("m.txt")));
    w.ctrl_ckbMergeDeleteSource->setChecked(true);
    f.dialogs.answers = {Answer::Yes};
    // The boxes from the merge run are kept, because aRunThatCannotBeRecordedIsSaidOnce scans them
    // and aMergeAndItsDeletedSourcesAreOneBatch clears them itself.
    w.ctrl_butMergeStar->click();
}

}  // namespace

class UndoWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void theButtonSitsBesideTheHelpAndWaitsForABatch() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The button sits at x 430 with width 60, so it ends at 490 and leaves a 4-pixel gap
        // before the help button at 494. It must also share that button's font size and family.
        QCOMPARE(w.ctrl_butUndo->objectName(), QStringLiteral("ctrl_butUndo"));
        QCOMPARE(w.ctrl_butUndo->text(), QStringLiteral("撤销"));
        QCOMPARE(w.ctrl_butUndo->parentWidget(), &w.root);
        QCOMPARE(w.ctrl_butUndo->geometry(), QRect(430, 263, 60, 20));
        QCOMPARE(w.ctrl_butRegularHelp->geometry(), QRect(494, 263, 60, 20));
        QCOMPARE(w.ctrl_butUndo->font().pointSize(), w.ctrl_butRegularHelp->font().pointSize());
        QCOMPARE(w.ctrl_butUndo->font().family(), w.ctrl_butRegularHelp->font().family());
        // The active text colour must be green and the disabled colour must differ from it, so the
        // greyed state can be told apart.
        QCOMPARE(w.ctrl_butUndo->palette().color(QPalette::Active, QPalette::ButtonText),
                 QColor(0x00, 0x99, 0x00));
        QVERIFY(w.ctrl_butUndo->palette().color(QPalette::Disabled, QPalette::ButtonText) !=
                QColor(0x00, 0x99, 0x00));
        // Right of the last tab, clear of it.
        const QTabBar* tabs = w.ctrl_MultiPage1->tabBar();
        // tabRect is in tab-bar coordinates, so the tab widget's x is added. The last tab's right
        // edge must then fall left of 430, the undo button's x.
        QVERIFY(w.ctrl_MultiPage1->x() + tabs->tabRect(tabs->count() - 1).right() < 430);
        // Before any batch has run, the button is disabled and its tooltip reads "no operation to
        // undo".
        QVERIFY(!w.ctrl_butUndo->isEnabled());
        QCOMPARE(quillmark::toolTipText(w.ctrl_butUndo), QStringLiteral("没有可撤销的操作"));
    }

    void aReplaceIsTakenBackAfterTheQuestion() {
        WindowFixture f;
        rerurireva& w = f.start();
        replaceInTwo(f, w);
        QVERIFY(w.ctrl_butUndo->isEnabled());
        // The tooltip names the kind of batch (替换), its file count and its recorded time, and
        // nothing else, since the pattern is anchored at both ends.
        QVERIFY(QRegularExpression(QStringLiteral("^撤销：替换 2个文件（%1）$").arg(kTime))
                    .match(quillmark::toolTipText(w.ctrl_butUndo))
                    .hasMatch());
        // Taken before the undo, so the later check proves that an undo which renames nothing
        // leaves every list row as it was.
        const QStringList listed = entries(w.ctrl_listSourceFilePath);

        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        // Exactly two boxes are expected: the yes/no question, then the information box with the
        // restored count.
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("askYesNo"));
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("撤销"));
        QVERIFY(
            QRegularExpression(QStringLiteral("^将撤销%1的替换（2个文件），是否继续？$").arg(kTime))
                .match(f.dialogs.boxes[0].text)
                .hasMatch());
        QCOMPARE(f.dialogs.boxes[1], (Box{QStringLiteral("information"), QStringLiteral("撤销"),
                                          QStringLiteral("已恢复2个文件。")}));
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("夜雨\r\n"));
        QCOMPARE(readAll(f.path(QStringLiteral("b.txt"))), QByteArray("夜雨 b\r\n"));
        QCOMPARE(entries(w.ctrl_listSourceFilePath), listed);
        // The undo is the batch offered now.
        QVERIFY(quillmark::toolTipText(w.ctrl_butUndo)
                    .startsWith(QStringLiteral("撤销：撤销 2个文件")));
    }

    // Answering No must show only the question, leave the replaced text in a.txt, and keep the
    // tooltip identical, so the same batch is still on offer.
    void answeringNoChangesNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        replaceInTwo(f, w);
        const QString tip = quillmark::toolTipText(w.ctrl_butUndo);
        f.dialogs.answers = {Answer::No};
        w.ctrl_butUndo->click();
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("晴天\r\n"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_butUndo), tip);
    }

    void filesChangedSinceAreNamedInASecondBox() {
        WindowFixture f;
        rerurireva& w = f.start();
        replaceInTwo(f, w);
        // b.txt is overwritten after the batch. The undo must then restore only a.txt and name
        // b.txt in a third, warning box, after the question and the information box with count 1.
        writeFile(f.path(QStringLiteral("b.txt")), "mine");
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        QCOMPARE(f.dialogs.boxes.size(), 3);
        QCOMPARE(f.dialogs.boxes[1].text, QStringLiteral("已恢复1个文件。"));
        QCOMPARE(f.dialogs.boxes[2],
                 (Box{QStringLiteral("warning"), QStringLiteral("撤销"),
                      QStringLiteral("有1个文件未恢复：\n“%1”在此次操作之后已被改动，未恢复")
                          .arg(f.path(QStringLiteral("b.txt")))}));
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("夜雨\r\n"));
        // The user's own later content in b.txt survives the undo.
        QCOMPARE(readAll(f.path(QStringLiteral("b.txt"))), QByteArray("mine"));
    }

    void aRenamedEntryFollowsItsFileBack() {
        WindowFixture f;
        rerurireva& w = f.start();
        writeFile(f.path(QStringLiteral("a.txt")), "a");
        writeFile(f.path(QStringLiteral("keep.txt")), "k");
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_textRenamePrefix->setText(QStringLiteral("p_"));
        w.ctrl_butRenamePrefixPreview->click();
        // Previewing the prefix and then applying it renames a.txt to p_a.txt, and the list row is
        // rewritten to the new path.
        w.ctrl_butApplication->click();
        QCOMPARE(entries(w.ctrl_listSourceFilePath),
                 QStringList{f.path(QStringLiteral("p_a.txt"))});
        QVERIFY(quillmark::toolTipText(w.ctrl_butUndo)
                    .startsWith(QStringLiteral("撤销：更名 1个文件")));
        // keep.txt is added after the rename, so it is not part of the batch. After the undo it
        // must stay second, behind the row that changed back in place.
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("keep.txt")));

        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        QCOMPARE(
            entries(w.ctrl_listSourceFilePath),
            (QStringList{f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("keep.txt"))}));
        QVERIFY(QFile::exists(f.path(QStringLiteral("a.txt"))));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("p_a.txt"))));
    }

    void ctrlZUndoesExceptWhileTyping() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The window must be shown and active, or the key clicks would not reach focused widgets
        // the way a user's keys do.
        w.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        replaceInTwo(f, w);

        // In a text field Ctrl+Z takes back the typing, not the files.
        w.ctrl_textReplaceFind->setFocus();
        // An X is typed and then Ctrl+Z is pressed inside the find field. The field returns to its
        // replaced-search text, and no box appears, so the file batch was not touched.
        QTest::keyClick(w.ctrl_textReplaceFind, Qt::Key_X);
        QTest::keyClick(w.ctrl_textReplaceFind, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.ctrl_textReplaceFind->toPlainText(), QStringLiteral("夜雨"));
        QVERIFY(f.dialogs.boxes.isEmpty());

        // With focus on the list, which is not a text field, the same shortcut runs the file undo.
        // Its question and result make two boxes, and a.txt gets its old text back.
        w.ctrl_listSourceFilePath->setFocus();
        f.dialogs.answers = {Answer::Yes};
        QTest::keyClick(w.ctrl_listSourceFilePath, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("夜雨\r\n"));
    }

    void aMergeAndItsDeletedSourcesAreOneBatch() {
        WindowFixture f;
        rerurireva& w = f.start();
        mergeTwoDeletingThem(f, w);
        QVERIFY(!QFile::exists(f.path(QStringLiteral("a.txt"))));
        // One batch covers 3 files: the created m.txt and the deleted a.txt and b.txt.
        QVERIFY(quillmark::toolTipText(w.ctrl_butUndo)
                    .startsWith(QStringLiteral("撤销：合并 3个文件")));

        // Clears the merge run's boxes so only the undo's question and result are counted.
        f.dialogs.boxes.clear();
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[1].text, QStringLiteral("已恢复3个文件。"));
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("a\r\n"));
        QCOMPARE(readAll(f.path(QStringLiteral("b.txt"))), QByteArray("b\r\n"));
        // Undoing the merge recreates both sources with their bytes and removes the merged file.
        QVERIFY(!QFile::exists(f.path(QStringLiteral("m.txt"))));
    }
    void aConversionIntoTheChosenTargetIsTakenBack() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QByteArray gbk("\xb5\xda\xd2\xbb\xd5\xc2 \xd2\xb9\xd3\xea\r\n");  // 第一章 夜雨
        writeFile(f.path(QStringLiteral("a.txt")), gbk);
        // b.txt holds two copies of the line, so the two files differ in size and each must be
        // restored separately.
        writeFile(f.path(QStringLiteral("b.txt")), gbk + gbk);
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        w.ctrl_comCodeTarget->setCurrentIndex(1);  // UTF-8
        QTest::mouseClick(w.ctrl_ckbCodeAll, Qt::LeftButton);
        // Real mouse clicks are used here, and the check that follows proves the conversion
        // rewrote a.txt in the target encoding before the undo.
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))),
                 QStringLiteral("第一章 夜雨\r\n").toUtf8());
        QVERIFY(quillmark::toolTipText(w.ctrl_butUndo)
                    .startsWith(QStringLiteral("撤销：转码 2个文件")));

        f.dialogs.boxes.clear();
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[1].text, QStringLiteral("已恢复2个文件。"));
        // After the undo both files hold their original GBK bytes again.
        QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), gbk);
        QCOMPARE(readAll(f.path(QStringLiteral("b.txt"))), gbk + gbk);
    }

    // A merge with its sources deleted is two flushes of one run: the user
    // hears once that it cannot be undone.
    void aRunThatCannotBeRecordedIsSaidOnce() {
        WindowFixture f;
        // "blocker" is a regular file. Pointing XDG_STATE_HOME at it means no directory can be
        // created beneath that path. This is set before start() so it is already in place when the
        // window starts.
        writeFile(f.path(QStringLiteral("blocker")), "");
        qputenv("XDG_STATE_HOME", f.path(QStringLiteral("blocker")).toLocal8Bit());
        rerurireva& w = f.start();
        mergeTwoDeletingThem(f, w);
        // The merge itself still completes: the sources are gone and m.txt exists. Only the record
        // is missing.
        QVERIFY(!QFile::exists(f.path(QStringLiteral("a.txt"))));
        QVERIFY(QFile::exists(f.path(QStringLiteral("m.txt"))));
        int said = 0;
        // Every matching box must be a warning, and the count must come to exactly 1 across all
        // boxes of the run.
        for (const Box& box : f.dialogs.boxes) {
            if (box.text.startsWith(QStringLiteral("无法记录撤销信息，此次操作将不能撤销："))) {
                ++said;
                QCOMPARE(box.kind, QStringLiteral("warning"));
            }
        }
        QCOMPARE(said, 1);
        // With nothing recorded, the button stays disabled.
        QVERIFY(!w.ctrl_butUndo->isEnabled());
    }
};

// QTEST_MAIN supplies main() and runs each private slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(UndoWindowTest)
#include "undo_test.moc"
