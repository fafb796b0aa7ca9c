// Long runs through the window: the progress box, cancel between files, and
// the controls that wait for the run.
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/rerurireva.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::RunProgress;
using quillmark::testkit::column;
using quillmark::testkit::readFile;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;

namespace {

using Box = ScriptedDialogs::Box;

// "中文" and "朱镕基" in GBK with a stray byte between them: needs the repair.
const QByteArray kBroken =
    QByteArrayLiteral("\xD6\xD0\xCE\xC4\r\n\xFF\xD6\xEC\xE9\x46\xBB\xF9\r\n");
// The bytes of kBroken with its stray byte dropped, which is what a repaired file must hold; the
// repair and watermark cases compare against it byte for byte.
const QByteArray kRepaired = QByteArrayLiteral("\xD6\xD0\xCE\xC4\r\n\xD6\xEC\xE9\x46\xBB\xF9\r\n");

// Writes count files named f0.txt, f1.txt and so on into the fixture's folder, each holding
// kBroken. It adds each path to the source list in that order and returns the paths in the same
// order. A file that fails to open is still listed, and it stays empty.
QStringList listFiles(WindowFixture& f, rerurireva& w, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = f.path(QStringLiteral("f%1.txt").arg(i));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(kBroken);
        }
        w.ctrl_listSourceFilePath->addItem(path);
        paths << path;
    }
    return paths;
}

// The box shows at once; the worker finishes the first file and then waits
// there until the box's "取消" is pressed, so the run stops after exactly one
// file whatever the machine's speed.
void cancelAfterTheFirstFile(WindowFixture& f, rerurireva& w) {
    // A zero delay shows the progress box at once, so the scripted cancel can see its very first
    // text. A single job matches the expectation below that count 1 of 5 names f0.txt.
    w.setProgressDelayForTesting(0);
    w.setJobsForTesting(1);
    // The hook is handed the run's progress and its cancel flag. Once one file is done, it sleeps
    // in 1 ms steps until cancel is set. The 20 second deadline keeps a cancel that never comes
    // from hanging the whole test.
    w.setProgressHookForTesting([](const RunProgress& progress, const std::atomic<bool>& cancel) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (progress.done == 1 && !cancel && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The box's cancel is pressed when its text starts with "正在处理 1/", which is the first moment
    // one file is done. This releases the hook's wait.
    f.dialogs.cancelWhenShown = QStringLiteral("正在处理 1/");
}

}  // namespace

class ProgressTest : public QObject {
    Q_OBJECT

  private slots:
    void checkShowsProgressAndCancelKeepsTheFilesDone() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QStringList paths = listFiles(f, w, 5);
        cancelAfterTheFirstFile(f, w);
        QList<bool> enabledDuringRun;
        // Runs on each box update and records the controls' enabled states, so the last record
        // shows them while the run is still going.
        f.dialogs.onUpdate = [&] {
            enabledDuringRun = {w.ctrl_butFileAdd->isEnabled(), w.ctrl_butFilesCode->isEnabled(),
                                w.ctrl_listSourceFilePath->isEnabled(),
                                w.ctrl_butRenamePrefixPreview->isEnabled(),
                                w.ctrl_butRenameExtensionWindow->isEnabled()};
        };

        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);

        // Exactly one progress box is opened for the run, titled after the transcode check.
        QCOMPARE(f.dialogs.progressTitles, QStringList{QStringLiteral("转码")});
        QVERIFY(!f.dialogs.progressTexts.isEmpty());
        // Each text shown must name 0 or 1 of 5 and f0 or f1. A "2/5" would mean the worker passed
        // the hook before the cancel.
        const QRegularExpression shape(QStringLiteral("^正在处理 [01]/5：f[01]\\.txt$"));
        for (const QString& text : f.dialogs.progressTexts) {
            QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        }
        QCOMPARE(f.dialogs.progressTexts.last(), QStringLiteral("正在处理 1/5：f0.txt"));
        // During the run the add button, the transcode button, the file list and the prefix
        // preview are off. The rename-extension window button stays on.
        QCOMPARE(enabledDuringRun, QList<bool>({false, false, false, false, true}));
        // Only the finished file gets a row, and its status says it needs the repair.
        QCOMPARE(column(w.ctrl_tree, 0), QStringList{paths[0]});
        QCOMPARE(column(w.ctrl_tree, 3), QStringList{QStringLiteral("需转码")});
        // One information box sums up the cancel: 1 file done and the other 4 left untouched.
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("转码"),
                              QStringLiteral("已取消：处理完1个文件，其余4个文件未作改动。")}}));
        QVERIFY(w.ctrl_butFileAdd->isEnabled());
        QVERIFY(w.ctrl_listSourceFilePath->isEnabled());
        QVERIFY(w.ctrl_butApplication->isEnabled());  // the file shown needs the repair
    }

    void cancelledRepairRewritesOnlyTheFilesDone() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QStringList paths = listFiles(f, w, 3);
        // A full, uncancelled check runs first, so all three rows need repair and apply is
        // enabled. Only after that is the cancel armed for the write.
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 3).size(), 3);
        cancelAfterTheFirstFile(f, w);

        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);

        QCOMPARE(f.dialogs.progressTitles, QStringList{QStringLiteral("转码写入")});
        // Only the first row moves to done; the two rows never reached still need the repair.
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("已转码"), QStringLiteral("需转码"),
                              QStringLiteral("需转码")}));
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("转码写入"),
                              QStringLiteral("已取消：处理完1个文件，有1个转码成功；"
                                             "其余2个文件未作改动。")}}));
        QCOMPARE(readFile(paths[0]), kRepaired);
        QCOMPARE(readFile(paths[1]), kBroken);
        QCOMPARE(readFile(paths[2]), kBroken);
        // Hidden entries are listed too, so any leftover temporary file from the cancelled write
        // would show up. Only the plan file and the three files may remain.
        QStringList files = f.dir().entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, QStringList({QStringLiteral("ReplacePlan.ini"), QStringLiteral("f0.txt"),
                                     QStringLiteral("f1.txt"), QStringLiteral("f2.txt")}));
        // Apply is off after the cancelled write.
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    // The cancel is told once, with what was inserted: no success text first.
    void cancelledWatermarkInsertionTellsItOnce() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QStringList paths = listFiles(f, w, 3);
        // The one-character watermark makes the expected bytes easy to build: "W" followed by the
        // repaired content.
        w.ctrl_textWatermark->setText(QStringLiteral("W"));
        cancelAfterTheFirstFile(f, w);

        QTest::mouseClick(w.ctrl_butWatermarkStar, Qt::LeftButton);

        QCOMPARE(f.dialogs.progressTitles, QStringList{QStringLiteral("插入水印")});
        QCOMPARE(readFile(paths[0]), QByteArray("W") + kRepaired);  // read by the fallback
        QCOMPARE(readFile(paths[1]), kBroken);
        // There is a single box. A success box shown before the cancel summary would make this
        // list two long.
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("插入水印"),
                              QStringLiteral("已取消：处理完1个文件，共插入1个水印；"
                                             "其余2个文件未作改动。")}}));
    }

    void cancelledRenameRenamesOnlyTheRowsDone() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QStringList paths = listFiles(f, w, 2);
        w.ctrl_textRenamePrefix->setText(QStringLiteral("x_"));
        // The prefix preview fills the table with rename rows, so apply renames rather than
        // repairs.
        QTest::mouseClick(w.ctrl_butRenamePrefixPreview, Qt::LeftButton);
        cancelAfterTheFirstFile(f, w);

        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);

        // Column 4 marks only the row done before the cancel; the second row stays blank.
        QCOMPARE(column(w.ctrl_tree, 4), QStringList({QStringLiteral("√"), QString()}));
        // The list entry of the renamed file now points at its new name, and the second entry is
        // unchanged.
        QCOMPARE(w.ctrl_listSourceFilePath->item(0)->text(), f.path(QStringLiteral("x_f0.txt")));
        QCOMPARE(w.ctrl_listSourceFilePath->item(1)->text(), paths[1]);
        QVERIFY(QFile::exists(paths[1]));
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("文件更名"),
                              QStringLiteral("已取消：处理完1个文件，成功更名1个；"
                                             "其余1个文件未作改动。")}}));
    }
};

// Generates main(), which runs every private slot of ProgressTest in declaration order.
QTEST_MAIN(ProgressTest)
#include "progress_test.moc"
