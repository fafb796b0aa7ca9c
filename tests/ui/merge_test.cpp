// The merge tab through the window: template insertion, the output dialog
// and the merge with its question and messages.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "output/staged_file.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::RunProgress;
using quillmark::testkit::pick;
using quillmark::testkit::readAll;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Box = ScriptedDialogs::Box;

// Drives the merge tab of a rerurireva window as a user would, then checks the files on disk, the
// source list and what ScriptedDialogs recorded. Each test starts its own WindowFixture, fills the
// source list and output path, scripts answers, cancels and progress hooks, and clicks the start
// button. A progress hook gets the RunProgress of the running step and the cancel flag, so a test
// can hold the run at a chosen count or change a file at a chosen moment. The expected outputs
// show the typed texts around every file and newlines written as CRLF.
class MergeTabTest : public QObject {
    Q_OBJECT

  private slots:
    // Exact text is checked for the output path and the delete checkbox, only a prefix, suffix or
    // fragment for the four longer placeholder tooltips, and the start button must have no tooltip
    // at all.
    void sixControlsCarryTheirTooltips() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(quillmark::toolTipText(w.ctrl_textMergePath),
                 QStringLiteral("指定合并完存入的文件名及位置"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_ckbMergeDeleteSource),
                 QStringLiteral("自动删除源文件，慎用！！！"));
        QVERIFY(quillmark::toolTipText(w.ctrl_comMergePlan)
                    .startsWith(QStringLiteral("选择插入文件的模式\n")));
        QVERIFY(quillmark::toolTipText(w.ctrl_comMergeInsertTemplate)
                    .endsWith(QStringLiteral("[!#]：表示插入文件序号(按文件列表顺序)")));
        QVERIFY(quillmark::toolTipText(w.ctrl_textMergeFrontText)
                    .startsWith(QStringLiteral("每个文件最前面")));
        QVERIFY(quillmark::toolTipText(w.ctrl_textMergeBehindText)
                    .contains(QStringLiteral("第 [!#] 章——[!FILENAME]")));
        QVERIFY(quillmark::toolTipText(w.ctrl_butMergeStar).isEmpty());
    }

    // The template combo inserts into whichever of the two text fields got the last left click;
    // int_MergePlanInstructions records that target as 1 for the front text and 2 for the behind
    // text.
    void placeholdersGoToTheFieldLastClicked() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Until a plan other than 0 is picked, the template combo is disabled and has no
        // selection, so nothing can be inserted.
        QVERIFY(!w.ctrl_comMergeInsertTemplate->isEnabled());
        QCOMPARE(w.ctrl_comMergeInsertTemplate->currentIndex(), -1);
        pick(w.ctrl_comMergePlan, 1);
        QVERIFY(w.ctrl_comMergeInsertTemplate->isEnabled());

        w.ctrl_textMergeBehindText->setPlainText(QStringLiteral("abc"));
        // Mouse presses reach a QPlainTextEdit through its viewport, so the click is sent there; a
        // left click makes the behind text the target.
        QTest::mouseClick(w.ctrl_textMergeBehindText->viewport(), Qt::LeftButton);
        QCOMPARE(w.int_MergePlanInstructions, 2);
        // A right press and keyboard focus do not move the target.
        QTest::mouseClick(w.ctrl_textMergeFrontText->viewport(), Qt::RightButton);
        w.ctrl_textMergeFrontText->setFocus();
        QCOMPARE(w.int_MergePlanInstructions, 2);

        // The cursor is put at the start, yet both insertions land after abc: the placeholder is
        // appended at the end of the field, not at the cursor.
        QTextCursor start = w.ctrl_textMergeBehindText->textCursor();
        start.movePosition(QTextCursor::Start);
        w.ctrl_textMergeBehindText->setTextCursor(start);
        pick(w.ctrl_comMergeInsertTemplate, 3);
        pick(w.ctrl_comMergeInsertTemplate, 3);  // the same pick again inserts again
        QCOMPARE(w.ctrl_textMergeBehindText->toPlainText(), QStringLiteral("abc[!TIME][!TIME]"));

        QTest::mouseClick(w.ctrl_textMergeFrontText->viewport(), Qt::LeftButton);
        QCOMPARE(w.int_MergePlanInstructions, 1);
        // Index 5 inserts [!#] into the front text, which was empty, so it holds exactly that
        // placeholder.
        pick(w.ctrl_comMergeInsertTemplate, 5);
        QCOMPARE(w.ctrl_textMergeFrontText->toPlainText(), QStringLiteral("[!#]"));

        // Going back to plan 0 disables the combo again but leaves placeholders already inserted
        // in place.
        pick(w.ctrl_comMergePlan, 0);
        QVERIFY(!w.ctrl_comMergeInsertTemplate->isEnabled());
        QCOMPARE(w.ctrl_textMergeBehindText->toPlainText(), QStringLiteral("abc[!TIME][!TIME]"));
    }

    // Each case gives the entry in the path field, the folder and name the save dialog should
    // start from, the scripted choice (empty meaning cancel) and the field text afterwards.
    void browseStartsFromTheEntryAndKeepsItOnCancel() {
        struct Case {
            QString entry, folder, name, choice, result;
        };
        // Row by row: a full path splits into folder /data/out and name merged.txt and the choice
        // replaces it; abc is passed as the folder with no name and the cancel keeps it; ab starts
        // the dialog with neither folder nor name and the field still reads ab after the choice
        // /a; an empty entry starts empty and takes /ab.
        const Case cases[] = {
            {QStringLiteral("/data/out/merged.txt"), QStringLiteral("/data/out"),
             QStringLiteral("merged.txt"), QStringLiteral("/x/全本.txt"),
             QStringLiteral("/x/全本.txt")},
            {QStringLiteral("abc"), QStringLiteral("abc"), QString(), QString(),
             QStringLiteral("abc")},
            {QStringLiteral("ab"), QString(), QString(), QStringLiteral("/a"),
             QStringLiteral("ab")},
            {QString(), QString(), QString(), QStringLiteral("/ab"), QStringLiteral("/ab")},
        };
        for (const Case& c : cases) {
            // A new fixture per case keeps saveStarts and boxes to this case's records only.
            WindowFixture f;
            rerurireva& w = f.start();
            w.ctrl_textMergePath->setText(c.entry);
            f.dialogs.saveChoices = {c.choice};
            w.ctrl_textMergePathBrowse->click();
            // saveStarts holds one folder and name pair per save dialog opened, so exactly one
            // dialog was opened.
            QCOMPARE(f.dialogs.saveStarts, (QList<QStringList>{{c.folder, c.name}}));
            // Every browse, cancelled or not, also records one box with the title below and some
            // text.
            QCOMPARE(f.dialogs.boxes.size(), 1);
            QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("指定合并后的输出文件"));
            QVERIFY(!f.dialogs.boxes[0].text.isEmpty());
            QCOMPARE(w.ctrl_textMergePath->text(), c.result);
        }
    }

    // The delete question is asked once the output is written, and the success message comes after
    // it.
    void mergesAsksAndDeletesAfterTheOutputIsComplete() {
        WindowFixture f;
        rerurireva& w = f.start();
        writeFile(f.path(QStringLiteral("a.txt")), "甲\n");
        // b.txt has no final newline, and the output ends without one as well.
        writeFile(f.path(QStringLiteral("b.txt")), "乙");
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
        w.ctrl_textMergePath->setText(f.path(QStringLiteral("out.txt")));
        // A front text of one newline is written before each file.
        w.ctrl_textMergeFrontText->setPlainText(QStringLiteral("\n"));
        w.ctrl_ckbMergeDeleteSource->setChecked(true);
        // One scripted Yes answers the single delete question.
        f.dialogs.answers = {quillmark::Dialogs::Answer::Yes};
        w.ctrl_butMergeStar->click();

        // Traced: front text \r\n, a.txt as 甲\r\n, front text \r\n again, then b.txt as 乙; every
        // \n becomes \r\n and no separator is added between files.
        QCOMPARE(readAll(f.path(QStringLiteral("out.txt"))), QByteArray("\r\n甲\r\n\r\n乙"));
        QCOMPARE(f.dialogs.boxes,
                 (QList<Box>{{QStringLiteral("askYesNo"), QStringLiteral("合并文件"),
                              QStringLiteral("文件合并完成，是否要删除源文件？")},
                             {QStringLiteral("information"), QStringLiteral("合并文件"),
                              QStringLiteral("成功合并2个文件到“%1”文件中！")
                                  .arg(f.path(QStringLiteral("out.txt")))}}));
        // Deleted sources are also taken out of the list, leaving it empty.
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QVERIFY(!QFile::exists(f.path(QStringLiteral("a.txt"))));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("b.txt"))));
    }

    // Cancelling the deletion half way deletes the first file, keeps the second on disk and in the
    // list, and leaves the written output as it was.
    void deletionShowsItsProgressAndACancelKeepsTheRest() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        const QString b = f.path(QStringLiteral("b.txt"));
        const QString out = f.path(QStringLiteral("out.txt"));
        writeFile(a, "甲\n");
        writeFile(b, "乙\n");
        // Listed three times, two files: the deletion counts 2.
        for (const QString& path : {a, b, a}) {
            w.ctrl_listSourceFilePath->addItem(path);
        }
        w.ctrl_textMergePath->setText(out);
        w.ctrl_ckbMergeDeleteSource->setChecked(true);
        f.dialogs.answers = {quillmark::Dialogs::Answer::Yes};
        // With the progress delay at 0, the test expects the progress dialog's title and texts
        // checked below to be recorded during this short run.
        w.setProgressDelayForTesting(0);
        // The deletion waits after its first file until "取消" is pressed.
        w.setProgressHookForTesting(
            [out](const RunProgress& progress, const std::atomic<bool>& cancel) {
                // The 20 second deadline ends the wait even if no cancel arrives, so a cancel that
                // never lands fails the checks instead of hanging the test.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // total == 2 matches only the deletion, since the merge pass counts all three list
                // entries.
                while (progress.total == 2 && progress.done == 1 && !cancel &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        // ScriptedDialogs presses cancel once this progress text is shown; the recorded text
        // carries the file name after it.
        f.dialogs.cancelWhenShown = QStringLiteral("正在处理 1/2");
        w.ctrl_butMergeStar->click();

        QVERIFY(f.dialogs.progressTitles.contains(QStringLiteral("合并文件")));
        QCOMPARE(f.dialogs.progressTexts.last(), QStringLiteral("正在处理 1/2：a.txt"));
        // a.txt was deleted before the cancel; b.txt keeps its bytes.
        QVERIFY(!QFile::exists(a));
        QCOMPARE(readAll(b), QByteArray("乙\n"));
        // Both list entries for a.txt are gone; only b.txt stays listed.
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        QCOMPARE(w.ctrl_listSourceFilePath->item(0)->text(), b);
        // Three boxes: the delete question, the cancel warning with one deleted and one kept, and
        // a last message under the merge title.
        QCOMPARE(f.dialogs.boxes.size(), 3);
        QCOMPARE(f.dialogs.boxes[1],
                 (Box{QStringLiteral("warning"), QStringLiteral("合并文件"),
                      QStringLiteral("删除源文件已取消：已删除1个源文件，其余1个源文件未删除。")}));
        QCOMPARE(f.dialogs.boxes[2].title, QStringLiteral("合并文件"));
        // The output keeps all three listed entries in order, a.txt twice, each line ending in
        // \r\n.
        QCOMPARE(readAll(out), QByteArray("甲\r\n乙\r\n甲\r\n"));
    }

    // A source changed after the merge but before its deletion is kept on disk and in the list,
    // and a warning names it.
    void aSourceChangedBeforeItsDeletionIsKeptListedAndNamed() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        const QString b = f.path(QStringLiteral("b.txt"));
        const QString out = f.path(QStringLiteral("out.txt"));
        writeFile(a, "甲\n");
        writeFile(b, "乙\n");
        w.ctrl_listSourceFilePath->addItem(a);
        w.ctrl_listSourceFilePath->addItem(b);
        w.ctrl_textMergePath->setText(out);
        w.ctrl_ckbMergeDeleteSource->setChecked(true);
        f.dialogs.answers = {quillmark::Dialogs::Answer::Yes};
        // Another program appends to b.txt once the merge is written, as
        // the deletion begins.
        w.setProgressHookForTesting([out, b](const RunProgress& progress,
                                             const std::atomic<bool>&) {
            // The QFile::exists(out) check keeps the append out of the merge pass, where out is
            // not there yet; done == 0 with a.txt current marks the deletion's first step.
            if (QFile::exists(out) && progress.done == 0 && progress.current.ends_with("a.txt")) {
                std::ofstream(b.toStdString(), std::ios::app) << "后来写的\n";
            }
        });
        w.ctrl_butMergeStar->click();

        // a.txt was unchanged and is deleted; b.txt keeps both its old line and the appended one.
        QVERIFY(!QFile::exists(a));
        QCOMPARE(readAll(b), QByteArray("乙\n后来写的\n"));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        QCOMPARE(w.ctrl_listSourceFilePath->item(0)->text(), b);
        // boxes[1] is the warning naming b.txt, between the question and the final message.
        QCOMPARE(f.dialogs.boxes.size(), 3);
        QCOMPARE(f.dialogs.boxes[1],
                 (Box{QStringLiteral("warning"), QStringLiteral("合并文件"),
                      QStringLiteral("“%1”在合并期间被其他程序改动，未删除").arg(b)}));
    }

    // A cancelled merge whose temporary output cannot be removed reports that file by path before
    // the cancel notice.
    void aTemporaryThatCouldNotBeRemovedIsNamed() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Three sources with the same text, and the delete checkbox left unchecked, so no question
        // is asked.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            writeFile(f.path(QString::fromUtf8(name)), "甲\n");
            w.ctrl_listSourceFilePath->addItem(f.path(QString::fromUtf8(name)));
        }
        w.ctrl_textMergePath->setText(f.path(QStringLiteral("out.txt")));
        w.setProgressDelayForTesting(0);
        w.setJobsForTesting(1);
        w.setProgressHookForTesting([](const RunProgress& progress,
                                       const std::atomic<bool>& cancel) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The run stays at one finished file until the scripted cancel sets the flag, so the
            // cancel lands before the output is complete; the deadline keeps a missed cancel from
            // hanging the test.
            while (progress.done == 1 && !cancel && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // No total follows 1/, so the test does not depend on the count the merge pass reports.
        f.dialogs.cancelWhenShown = QStringLiteral("正在处理 1/");
        // The cancelled output's temporary cannot be removed.
        quillmark::setTemporaryRemovalFailureForTesting(true);
        w.ctrl_butMergeStar->click();
        // The switch is a free function, not tied to this window, so it is turned off right after
        // the click to keep it from reaching later tests.
        quillmark::setTemporaryRemovalFailureForTesting(false);

        // The temporary is a hidden .quillmark-*.tmp file in the fixture folder; exactly one is
        // left, and the test removes it itself.
        const QStringList left =
            f.dir().entryList({QStringLiteral(".quillmark-*.tmp")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QFile::remove(f.path(left[0]));
        // Two boxes: the warning naming the temporary, then the cancel notice; the title here is
        // 文件合并, not the 合并文件 of the deletion messages.
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("warning"));
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("文件合并"));
        QVERIFY2(f.dialogs.boxes[0].text.startsWith(
                     QStringLiteral("临时文件“%1”未能删除：").arg(f.path(left[0]))),
                 qPrintable(f.dialogs.boxes[0].text));
        QCOMPARE(f.dialogs.boxes[1].text,
                 QStringLiteral("合并已取消，未写入输出文件，源文件均未改动。"));
    }

    // Typed texts go before and after every file with their no-break spaces intact.
    void typedTextsKeepNoBreakSpaces() {
        WindowFixture f;
        rerurireva& w = f.start();
        // a.txt starts with three bytes that the output carries once, at its very start, not
        // between the front text and 甲.
        writeFile(f.path(QStringLiteral("a.txt")), "\xEF\xBB\xBF甲");
        writeFile(f.path(QStringLiteral("b.txt")), "乙");
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
        w.ctrl_textMergePath->setText(f.path(QStringLiteral("out.txt")));
        w.ctrl_textMergeFrontText->setPlainText(QStringLiteral("\u00A0前\n"));
        // Traced per file: \xC2\xA0前\r\n, the file's text, \r\n后\xC2\xA0; U+00A0 is two bytes in
        // UTF-8, and the behind text of a runs straight into the front text of b.
        w.ctrl_textMergeBehindText->setPlainText(QStringLiteral("\n后\u00A0"));
        w.ctrl_butMergeStar->click();

        QCOMPARE(
            readAll(f.path(QStringLiteral("out.txt"))),
            QByteArray("\xEF\xBB\xBF\xC2\xA0前\r\n甲\r\n后\xC2\xA0\xC2\xA0前\r\n乙\r\n后\xC2\xA0"));
    }

    // A merge that is refused or fails shows one message and no question, even with deletion
    // checked and a Yes scripted, and leaves sources and list as they were.
    void failedOrRefusedMergeAsksNothingAndDeletesNothing() {
        struct Case {
            const char* name;
            int files;
            QString output;
            QString kind, title, textStart;
        };
        // One listed file is refused before writing; an output path inside a.txt, a regular file,
        // cannot be created and gives a write error.
        const Case cases[] = {
            {"one file", 1, QStringLiteral("out.txt"), QStringLiteral("information"),
             QStringLiteral("文件合并"), QStringLiteral("请加入至少2个文本文件！")},
            {"output under a file", 2, QStringLiteral("a.txt/out.txt"), QStringLiteral("error"),
             QStringLiteral("文件合并"), QStringLiteral("写入文件出错！\n")},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            rerurireva& w = f.start();
            writeFile(f.path(QStringLiteral("a.txt")), "甲\n");
            writeFile(f.path(QStringLiteral("b.txt")), "乙\n");
            w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
            // Only the two-file case lists b.txt; b.txt is written in both cases so its bytes can
            // be checked afterwards.
            if (c.files == 2) {
                w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("b.txt")));
            }
            w.ctrl_textMergePath->setText(f.path(c.output));
            w.ctrl_ckbMergeDeleteSource->setChecked(true);
            f.dialogs.answers = {quillmark::Dialogs::Answer::Yes};
            w.ctrl_butMergeStar->click();
            // A single box shows the delete question was never asked.
            QCOMPARE(f.dialogs.boxes.size(), 1);
            QCOMPARE(f.dialogs.boxes[0].kind, c.kind);
            QCOMPARE(f.dialogs.boxes[0].title, c.title);
            QVERIFY2(f.dialogs.boxes[0].text.startsWith(c.textStart), c.name);
            QCOMPARE(w.ctrl_listSourceFilePath->count(), c.files);
            QCOMPARE(readAll(f.path(QStringLiteral("a.txt"))), QByteArray("甲\n"));
            QCOMPARE(readAll(f.path(QStringLiteral("b.txt"))), QByteArray("乙\n"));
        }
    }
};

}  // namespace

// QTEST_MAIN supplies main, creating the QApplication the widgets need and running each private
// slot as a test.
QTEST_MAIN(MergeTabTest)
#include "merge_test.moc"
