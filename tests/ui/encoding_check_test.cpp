// The encoding check ("转码") and its repair through the window.
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/rerurireva.h"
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

QString writeFile(WindowFixture& f, const QString& name, const QByteArray& bytes) {
    QFile file(f.path(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return f.path(name);
}

}  // namespace

class EncodingCheckTest : public QObject {
    Q_OBJECT

  private slots:
    void emptyListDoesNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
        QCOMPARE(w.root.size(), QSize(570, 550));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_RENAME);
    }

    void checkShowsEachFileAndRepairFixesOnlyThoseThatNeedIt() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.setPreviewComment(QStringLiteral("文件更名：套用规则——文件名转换成大写"));
        // A stray 0xFF makes the detected label fail; the fallback drops it.
        const QString broken = writeFile(f, QStringLiteral("broken.txt"), kGbk + "\xff" + kGbk);
        const QString utf8 =
            writeFile(f, QStringLiteral("utf8.txt"), QByteArrayLiteral("第一章\n 夜雨 \t"));
        const QString empty = writeFile(f, QStringLiteral("empty.txt"), QByteArray());
        const QString missing = f.path(QStringLiteral("missing.txt"));
        for (const QString& path : {broken, utf8, empty, missing}) {
            w.ctrl_listSourceFilePath->addItem(path);
        }

        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QVERIFY(f.dialogs.boxes.isEmpty());
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_CODE);
        QCOMPARE(column(w.ctrl_tree, 0), QStringList({broken, utf8, empty, missing}));
        QCOMPARE(column(w.ctrl_tree, 1).at(1), QStringLiteral("第一章夜雨"));
        QCOMPARE(column(w.ctrl_tree, 1).at(2), QString());
        QVERIFY(!column(w.ctrl_tree, 1).at(0).contains(QLatin1Char('\n')));
        QCOMPARE(column(w.ctrl_tree, 2),
                 QStringList({QStringLiteral("GBK"), QStringLiteral("UTF-8"), QStringLiteral("GBK"),
                              QString()}));
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("需转码"), QStringLiteral("正常"),
                              QStringLiteral("正常"), QStringLiteral("无法读取")}));
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始转码"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件更名：套用规则——文件名转换成大写"));

        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 3),
                 QStringList({QStringLiteral("已转码"), QStringLiteral("正常"),
                              QStringLiteral("正常"), QStringLiteral("无法读取")}));
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("转码写入"),
                              QStringLiteral("尝试读取4个文件，有1个需要转码并转码成功!")}}));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QCOMPARE(readFile(broken), kGbk + kGbk);
        QCOMPARE(readFile(utf8), QByteArrayLiteral("第一章\n 夜雨 \t"));

        // A second check finds nothing to repair.
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 3).at(0), QStringLiteral("正常"));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
    }

    void repairSkipsAFileFixedSinceTheCheck() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString path = writeFile(f, QStringLiteral("a.txt"), kGbk + "\xff");
        w.ctrl_listSourceFilePath->addItem(path);
        QTest::mouseClick(w.ctrl_butFilesCode, Qt::LeftButton);
        writeFile(f, QStringLiteral("a.txt"), kGbk);
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QCOMPARE(column(w.ctrl_tree, 3), QStringList{QStringLiteral("需转码")});
        QCOMPARE(f.dialogs.boxes.last().text,
                 QStringLiteral("尝试读取1个文件，有0个需要转码并转码成功!"));
        QCOMPARE(readFile(path), kGbk);
    }
};

QTEST_MAIN(EncodingCheckTest)
#include "encoding_check_test.moc"
