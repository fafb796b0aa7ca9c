// The watermark tab through the window: its controls, the enabling rules,
// the preview, the insertion and its refusals.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/free_spin_box.h"
#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::FreeSpinBox;
using quillmark::rerurireva;
using quillmark::testkit::column;
using quillmark::testkit::pick;
using quillmark::testkit::readFile;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Box = ScriptedDialogs::Box;

// Writes straight into the spin box's inner QLineEdit instead of using the box's own setters. This
// lets text that steps would never produce, such as "x", "" or "-1", reach the code under test. It
// relies on the box having a QLineEdit child.
void setSpin(FreeSpinBox* spin, const QString& text) {
    spin->findChild<QLineEdit*>()->setText(text);
}

// The place as the tables give it: inside a frame, from below its caption.
QPoint placeOf(const QWidget* control) {
    const auto* frame = qobject_cast<const QGroupBox*>(control->parentWidget());
    // For example, a control at (173, 24) inside a frame whose contents start at (0, 18) yields
    // (173, 6). A control whose parent is not a QGroupBox keeps its plain pos().
    return frame ? control->pos() - frame->contentsRect().topLeft() : control->pos();
}

// The refusal expected whenever the watermark text is empty. It is shared by the refusal table and
// insertionChecksTheListFirst.
const Box kNoText{QStringLiteral("information"), QStringLiteral("文本水印"),
                  QStringLiteral("请输入要插入的文本水印！")};

}  // namespace

Q_DECLARE_METATYPE(Box)

class WatermarkTabTest : public QObject {
    Q_OBJECT

  private slots:
    // One row per control, tagged by its member name. Each row gives the object name, the parent's
    // object name, the expected position and size, and the exact tooltip.
    void controlsSitAtTheirPlacesWithTheirTooltips_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");  // a zero width: the control's natural width
        QTest::addColumn<QString>("tooltip");
        const auto row = [](const char* member, const char* parent, QRect place,
                            const char* tooltip) {
            QTest::newRow(member) << QString::fromLatin1(member) << QString::fromLatin1(parent)
                                  << place << QString::fromUtf8(tooltip);
        };
        row("ctrl_textWatermark", "ctrl_tabWatermark", {81, 9, 441, 23}, "水印文本");
        row("ctrl_comWatermarkShift", "ctrl_Frame2", {173, 6, 305, 23}, "水印变换模式");
        row("ctrl_ckbWatermarkInterfereCode", "ctrl_Frame2", {9, 38, 0, 24}, "在水印中插入干扰码");
        row("ctrl_comWatermarkInterfereCode", "ctrl_Frame2", {211, 36, 266, 27},
            "指定干扰字符，也可以手动输入\n输入多个时将随机抽用");
        row("ctrl_spbWatermarkInterfereCodeMin", "ctrl_Frame2", {317, 71, 54, 23},
            "干扰码最小字符数");
        row("ctrl_spbWatermarkInterfereCodeMax", "ctrl_Frame2", {432, 72, 54, 23},
            "干扰码最大字符数");
        row("ctrl_comWatermarkInterfereCodeLocatio", "ctrl_Frame2", {72, 71, 162, 20},
            "干扰码的插入位置");
        row("ctrl_spbWatermarkFileNumber", "ctrl_Frame3", {405, 5, 54, 23},
            "位于文件中间时指定水印的重复数");
        row("ctrl_comWatermarkFileLocation", "ctrl_Frame3", {72, 5, 234, 27},
            "水印插入文件中的位置");
        row("ctrl_comWatermarkLineLocation", "ctrl_Frame3", {72, 36, 144, 27}, "水印在行中的位置");
        row("ctrl_spbWatermakeLineLocation", "ctrl_Frame3", {283, 38, 53, 22},
            "水印在行中固定的位置");
        row("ctrl_butWatermarkPreview", "ctrl_Frame3", {340, 36, 70, 27},
            "预览水印效果，有随机时仅供参考");
        row("ctrl_butWatermarkStar", "ctrl_Frame3", {420, 36, 70, 27}, "开始插入水印");
    }

    // Looks the control up by object name anywhere under the root. It compares the parent name,
    // the position from placeOf, the height, the width unless the row gives 0, and the tooltip.
    // For ctrl_ckbWatermarkInterfereCode only (9, 38) and height 24 are checked.
    void controlsSitAtTheirPlacesWithTheirTooltips() {
        QFETCH(QString, member);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        QFETCH(QString, tooltip);
        WindowFixture f;
        rerurireva& w = f.start();
        auto* control = w.root.findChild<QWidget*>(member);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(placeOf(control), place.topLeft());
        QCOMPARE(control->height(), place.height());
        if (place.width() > 0) {
            QCOMPARE(control->width(), place.width());
        }
        QCOMPARE(quillmark::toolTipText(control), tooltip);
    }

    void controlsStartAsTheTabDescribes() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The transform combo has 10 fixed entries and is not editable. The code-set and
        // code-location combos are editable, so users can type their own values.
        QCOMPARE(w.ctrl_comWatermarkShift->count(), 10);
        QCOMPARE(w.ctrl_comWatermarkShift->currentText(), QStringLiteral("不进行转换"));
        QCOMPARE(w.ctrl_comWatermarkShift->itemText(9), QStringLiteral("全部随机转换"));
        QVERIFY(!w.ctrl_comWatermarkShift->isEditable());
        QCOMPARE(w.ctrl_comWatermarkInterfereCode->count(), 8);
        QCOMPARE(w.ctrl_comWatermarkInterfereCode->currentText(), QStringLiteral("随机字符"));
        QVERIFY(w.ctrl_comWatermarkInterfereCode->isEditable());
        QCOMPARE(w.ctrl_comWatermarkInterfereCodeLocatio->count(), 5);
        QCOMPARE(w.ctrl_comWatermarkInterfereCodeLocatio->currentText(),
                 QStringLiteral("水印字间"));
        QVERIFY(w.ctrl_comWatermarkInterfereCodeLocatio->isEditable());
        QCOMPARE(w.ctrl_comWatermarkFileLocation->count(), 8);
        QCOMPARE(w.ctrl_comWatermarkFileLocation->currentText(),
                 QStringLiteral("文件最前面（忽略行位置）"));
        QCOMPARE(w.ctrl_comWatermarkLineLocation->count(), 6);
        QCOMPARE(w.ctrl_comWatermarkLineLocation->currentText(), QStringLiteral("行最前面"));
        QVERIFY(!w.ctrl_ckbWatermarkInterfereCode->isChecked());
        QCOMPARE(w.ctrl_spbWatermarkInterfereCodeMin->text(), QStringLiteral("1"));
        QCOMPARE(w.ctrl_spbWatermarkInterfereCodeMax->text(), QStringLiteral("2"));
        QCOMPARE(w.ctrl_spbWatermarkFileNumber->text(), QStringLiteral("1"));
        QCOMPARE(w.ctrl_spbWatermakeLineLocation->text(), QStringLiteral("5"));
        // All three dependent controls start disabled, because the default file location is the
        // first entry, which ignores the line location.
        QVERIFY(!w.ctrl_comWatermarkLineLocation->isEnabled());
        QVERIFY(!w.ctrl_spbWatermarkFileNumber->isEnabled());
        QVERIFY(!w.ctrl_spbWatermakeLineLocation->isEnabled());
        // Frames and spin boxes keep the default font; the others are Song.
        QCOMPARE(w.ctrl_spbWatermarkFileNumber->font(), QFont());
        QCOMPARE(w.ctrl_Frame3->font(), QFont());
        QCOMPARE(w.ctrl_butWatermarkStar->font().family(), w.ctrl_butMergeStar->font().family());
        int tips = 0;
        // findChildren searches recursively, so controls inside the frames are counted too. The
        // total of 13 equals the number of rows in the place table.
        for (QWidget* child : w.ctrl_tabWatermark->findChildren<QWidget*>()) {
            tips += quillmark::toolTipText(child).isEmpty() ? 0 : 1;
        }
        QCOMPARE(tips, 13);
    }

    void stepsStayInRange() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Stepping up from 50 on the minimum, or down from 1 on the maximum, must leave the text
        // unchanged, so steps stop at those ends.
        setSpin(w.ctrl_spbWatermarkInterfereCodeMin, QStringLiteral("50"));
        w.ctrl_spbWatermarkInterfereCodeMin->stepBy(1);
        QCOMPARE(w.ctrl_spbWatermarkInterfereCodeMin->text(), QStringLiteral("50"));
        setSpin(w.ctrl_spbWatermarkInterfereCodeMax, QStringLiteral("1"));
        w.ctrl_spbWatermarkInterfereCodeMax->stepBy(-1);
        QCOMPARE(w.ctrl_spbWatermarkInterfereCodeMax->text(), QStringLiteral("1"));
    }

    void enablingFollowsThePicks_data() {
        QTest::addColumn<QList<int>>("fileLocations");  // picked in order
        QTest::addColumn<int>("lineLocation");          // picked after them; -1: none
        QTest::addColumn<bool>("lines");
        QTest::addColumn<bool>("count");
        QTest::addColumn<bool>("fixed");
        QTest::newRow("middle") << QList<int>{6} << -1 << true << true << false;
        QTest::newRow("middle then fixed") << QList<int>{6} << 2 << true << true << true;
        QTest::newRow("random lines") << QList<int>{7} << -1 << true << true << false;
        QTest::newRow("first line") << QList<int>{2} << -1 << true << false << false;
        QTest::newRow("every line, fixed") << QList<int>{5} << 2 << true << false << true;
        QTest::newRow("fixed, then away from it") << QList<int>{5} << 3 << true << false << false;
        QTest::newRow("middle then start") << QList<int>{6, 0} << -1 << false << false << false;
        QTest::newRow("start and end") << QList<int>{5, 4} << -1 << false << false << false;
    }

    void enablingFollowsThePicks() {
        QFETCH(QList<int>, fileLocations);
        QFETCH(int, lineLocation);
        QFETCH(bool, lines);
        QFETCH(bool, count);
        QFETCH(bool, fixed);
        WindowFixture f;
        rerurireva& w = f.start();
        // The picks are applied in the row's order, because a later pick must undo what an earlier
        // one enabled.
        for (const int location : fileLocations) {
            pick(w.ctrl_comWatermarkFileLocation, location);
        }
        if (lineLocation >= 0) {
            pick(w.ctrl_comWatermarkLineLocation, lineLocation);
        }
        QCOMPARE(w.ctrl_comWatermarkLineLocation->isEnabled(), lines);
        QCOMPARE(w.ctrl_spbWatermarkFileNumber->isEnabled(), count);
        QCOMPARE(w.ctrl_spbWatermakeLineLocation->isEnabled(), fixed);
    }

    void pickingAFileLocationKeepsTheFixedPositionOfTheLineLocation() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The line combo is set to index 2, the fixed position, while enabled. Moving to file
        // location 0 disables the fixed spin. Moving to 6 enables it again without picking the
        // line location a second time, so the index 2 choice survived while the combo was
        // disabled.
        pick(w.ctrl_comWatermarkFileLocation, 5);
        pick(w.ctrl_comWatermarkLineLocation, 2);
        pick(w.ctrl_comWatermarkFileLocation, 0);
        QVERIFY(!w.ctrl_spbWatermakeLineLocation->isEnabled());
        pick(w.ctrl_comWatermarkFileLocation, 6);
        QVERIFY(w.ctrl_spbWatermakeLineLocation->isEnabled());
    }

    // With no files listed, the preview still fills the tree with 23 sample rows, numbered 0 to 22
    // in column 0, with the plain watermark in column 1. It records the preview kind and comment,
    // turns the apply button into an enabled start-insert button, and shows one information box
    // saying random parts will differ.
    void previewShowsTwentyThreeSamplesWithoutFiles() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.ctrl_textWatermark->setText(QStringLiteral("水印"));
        QTest::mouseClick(w.ctrl_butWatermarkPreview, Qt::LeftButton);
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_WATERMARK);
        QVERIFY(!w.bool_PreviewWindow);  // the pane is open
        QStringList numbers;
        for (int i = 0; i < 23; ++i) {
            numbers << QString::number(i);
        }
        QCOMPARE(column(w.ctrl_tree, 0), numbers);
        QCOMPARE(column(w.ctrl_tree, 1), QStringList(23, QStringLiteral("水印")));
        QCOMPARE(w.str_PreviewComment, QStringLiteral("插入水印：水印"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始插入"));
        QCOMPARE(
            f.dialogs.boxes,
            QList<Box>({{QStringLiteral("information"), QStringLiteral("水印预览"),
                         QStringLiteral("如选有随机水印、干扰码等，实际效果将不完全相同！")}}));
    }

    // A typed text equal to an entry's name selects that entry's character set; for example, "数字"
    // gives the ten digits. Any other text is taken as the set of characters itself.
    void previewTakesTypedCodeSets_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("allowed");
        QTest::newRow("an entry's text selects its set")
            << QStringLiteral("数字") << QStringLiteral("0123456789");
        QTest::newRow("other text is the set") << QStringLiteral("xy") << QStringLiteral("xy");
    }

    // With text "AB", codes on, and minimum and maximum both 3, each sample is 2 + 3 = 5
    // characters long. The default code location puts the codes between the watermark characters,
    // giving A, three code characters, then B. Each of those three must come from the allowed set.
    void previewTakesTypedCodeSets() {
        QFETCH(QString, typed);
        QFETCH(QString, allowed);
        WindowFixture f;
        rerurireva& w = f.start();
        w.ctrl_textWatermark->setText(QStringLiteral("AB"));
        w.ctrl_ckbWatermarkInterfereCode->setChecked(true);
        w.ctrl_comWatermarkInterfereCode->setEditText(typed);
        setSpin(w.ctrl_spbWatermarkInterfereCodeMin, QStringLiteral("3"));
        setSpin(w.ctrl_spbWatermarkInterfereCodeMax, QStringLiteral("3"));
        QTest::mouseClick(w.ctrl_butWatermarkPreview, Qt::LeftButton);
        const QStringList samples = column(w.ctrl_tree, 1);
        QCOMPARE(samples.size(), 23);
        for (const QString& sample : samples) {
            QCOMPARE(sample.size(), 5);
            QCOMPARE(sample.front(), QLatin1Char('A'));
            QCOMPARE(sample.back(), QLatin1Char('B'));
            for (const QChar c : sample.mid(1, 3)) {
                QVERIFY2(allowed.contains(c), qPrintable(sample));
            }
        }
    }

    void refusalsShowTheirMessagesAndChangeNothing_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fileLocation");
        QTest::addColumn<int>("lineLocation");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("codeMin");  // empty: codes off
        QTest::addColumn<QString>("message");
        const QString w = QStringLiteral("W");
        QTest::newRow("preview, no text") << true << QString() << 0 << 0 << "1"
                                          << "5" << QString() << kNoText.text;
        QTest::newRow("preview, negative code length")
            << true << w << 0 << 0 << "1"
            << "5" << QStringLiteral("-1") << QStringLiteral("干扰码字符数“-1”不能小于0！");
        QTest::newRow("preview, code length no number")
            << true << w << 0 << 0 << "1"
            << "5" << QStringLiteral("abc") << QStringLiteral("“abc”不是有效的数字！");
        QTest::newRow("insert, no text") << false << QString() << 0 << 0 << "1"
                                         << "5" << QString() << kNoText.text;
        QTest::newRow("insert, count no number")
            << false << w << 6 << 0 << "x"
            << "5" << QString() << QStringLiteral("“x”不是有效的数字！");
        QTest::newRow("insert, count zero")
            << false << w << 6 << 0 << "0"
            << "5" << QString() << QStringLiteral("中间位置数量“0”不能小于1！");
        QTest::newRow("insert, fixed below zero")
            << false << w << 2 << 2 << "1"
            << "-1" << QString() << QStringLiteral("行中位置“-1”不能小于0！");
        QTest::newRow("insert, fixed no number")
            << false << w << 5 << 2 << "1"
            << "" << QString() << QStringLiteral("“”不是有效的数字！");
    }

    void refusalsShowTheirMessagesAndChangeNothing() {
        QFETCH(bool, preview);
        QFETCH(QString, text);
        QFETCH(int, fileLocation);
        QFETCH(int, lineLocation);
        QFETCH(QString, count);
        QFETCH(QString, fixed);
        QFETCH(QString, codeMin);
        QFETCH(QString, message);
        WindowFixture f;
        rerurireva& w = f.start();
        writeFile(f.path(QStringLiteral("a.txt")), "abc\r\n");
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_textWatermark->setText(text);
        pick(w.ctrl_comWatermarkFileLocation, fileLocation);
        pick(w.ctrl_comWatermarkLineLocation, lineLocation);
        setSpin(w.ctrl_spbWatermarkFileNumber, count);
        setSpin(w.ctrl_spbWatermakeLineLocation, fixed);
        // The code checkbox is ticked only for rows that give a minimum, so the other rows also
        // prove that code lengths are left unread when codes are off.
        if (!codeMin.isEmpty()) {
            w.ctrl_ckbWatermarkInterfereCode->setChecked(true);
            setSpin(w.ctrl_spbWatermarkInterfereCodeMin, codeMin);
        }
        QTest::mouseClick(preview ? w.ctrl_butWatermarkPreview : w.ctrl_butWatermarkStar,
                          Qt::LeftButton);
        // A refusal must produce exactly one information box titled 文本水印, no preview rows, and an
        // untouched a.txt.
        QCOMPARE(
            f.dialogs.boxes,
            QList<Box>({{QStringLiteral("information"), QStringLiteral("文本水印"), message}}));
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 0);
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))), QByteArray("abc\r\n"));
    }

    void unusedNumbersAreNotRead() {
        // The count is read for the middle only, the fixed position only when
        // a line placement cuts at it, the code lengths only with codes on.
        WindowFixture f;
        rerurireva& w = f.start();
        writeFile(f.path(QStringLiteral("a.txt")), "abc\r\n");
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        w.ctrl_textWatermark->setText(QStringLiteral("W"));
        // File location 7 with line location 1 is paired with an invalid count, a negative fixed
        // position and a negative code minimum, while codes stay off. The single box that follows
        // carries the insertion title, not the 文本水印 refusal title, so none of those values caused
        // a refusal.
        pick(w.ctrl_comWatermarkFileLocation, 7);
        pick(w.ctrl_comWatermarkLineLocation, 1);
        setSpin(w.ctrl_spbWatermarkFileNumber, QStringLiteral("x"));
        setSpin(w.ctrl_spbWatermakeLineLocation, QStringLiteral("-4"));
        setSpin(w.ctrl_spbWatermarkInterfereCodeMin, QStringLiteral("-4"));
        QTest::mouseClick(w.ctrl_butWatermarkStar, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes.front().title, QStringLiteral("插入水印"));
    }

    void insertionChecksTheListFirst() {
        WindowFixture f;
        rerurireva& w = f.start();
        // With an empty list, the missing-files refusal appears even though the text is also
        // empty, so the list is checked first.
        QTest::mouseClick(w.ctrl_butWatermarkStar, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes,
                 QList<Box>({{QStringLiteral("information"), QStringLiteral("文本水印"),
                              QStringLiteral("请加入要插入水印的文件！")}}));
        // The path is listed without creating the file. The next refusal is about the empty text,
        // so the file's absence is not reported before the text check.
        w.ctrl_listSourceFilePath->addItem(f.path(QStringLiteral("a.txt")));
        QTest::mouseClick(w.ctrl_butWatermarkStar, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes.last(), kNoText);
    }

    void applyAfterThePreviewInsertsAndNamesFilesLeftUnchanged() {
        WindowFixture f;
        rerurireva& w = f.start();
        writeFile(f.path(QStringLiteral("a.txt")), "第一行\n第二行\n");
        // b.txt has no line break at all.
        writeFile(f.path(QStringLiteral("b.txt")), "\xE6\xAD\xA3\xE6\x96\x87");
        writeFile(f.path(QStringLiteral("ascii.txt")), "plain\r\n");
        for (const char* name : {"a.txt", "ascii.txt", "b.txt"}) {
            w.ctrl_listSourceFilePath->addItem(f.path(QString::fromLatin1(name)));
        }
        w.ctrl_textWatermark->setText(QStringLiteral("水印"));
        pick(w.ctrl_comWatermarkFileLocation, 5);
        pick(w.ctrl_comWatermarkLineLocation, 1);
        QTest::mouseClick(w.ctrl_butWatermarkPreview, Qt::LeftButton);
        // The preview's notice is cleared so that only the insertion's boxes are counted.
        f.dialogs.boxes.clear();
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        // The apply button is disabled once the insertion has run.
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        // a.txt's LF endings come back as CRLF, and it gains two watermarks. b.txt gains one,
        // which makes the total of 3 in the message. ascii.txt is left byte-for-byte as it was.
        QCOMPARE(readFile(f.path(QStringLiteral("a.txt"))),
                 QStringLiteral("第一行\r\n水印第二行\r\n水印").toUtf8());
        QCOMPARE(readFile(f.path(QStringLiteral("b.txt"))), QStringLiteral("正文水印").toUtf8());
        QCOMPARE(readFile(f.path(QStringLiteral("ascii.txt"))), QByteArray("plain\r\n"));
        // One message counts both: no success text before the failure.
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("warning"));
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("插入水印"));
        QVERIFY(f.dialogs.boxes[0].text.startsWith(
            QStringLiteral("插入完成：共插入3个水印，有1个文件未插入水印，原文件未改动：\n")));
        QVERIFY(f.dialogs.boxes[0].text.contains(f.path(QStringLiteral("ascii.txt"))));
    }
};

// QTEST_MAIN supplies main() and runs each private slot, including the data-driven ones once per
// row. The moc include is required for the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(WatermarkTabTest)
#include "watermark_test.moc"
