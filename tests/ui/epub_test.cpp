// The e-book tab: controls, the contents previewed before anything is
// written, apply making the books, undo, and the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::column;
using quillmark::testkit::readAll;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Answer = quillmark::Dialogs::Answer;

// Each slot drives the e-book tab through a fresh WindowFixture; f.dialogs both records boxes and
// supplies scripted answers and file or folder choices.
class EpubTabTest : public QObject {
    Q_OBJECT

  private slots:
    // The e-book page must be the sixth tab, and each control must carry its member name as object
    // name, sit at its rect and start enabled or disabled as listed.
    void controlsAtTheirPlacesNamedAsTheirMembers() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(w.ctrl_MultiPage1->count(), 6);
        QCOMPARE(w.ctrl_MultiPage1->tabText(5), QStringLiteral("电子书"));
        QCOMPARE(w.ctrl_MultiPage1->widget(5), w.ctrl_tabEpub);
        struct Control {
            QWidget* widget;
            const char* name;
            QRect place;
            bool enabled;
        };
        // The output folder field and its browse button start disabled because the output-source
        // box starts checked; unchecking it enables them, as the refusals slot shows.
        const Control controls[] = {
            {w.ctrl_textEpubTitle, "ctrl_textEpubTitle", {81, 9, 190, 23}, true},
            {w.ctrl_textEpubAuthor, "ctrl_textEpubAuthor", {320, 9, 194, 23}, true},
            {w.ctrl_textEpubOutputFolder, "ctrl_textEpubOutputFolder", {81, 45, 279, 23}, false},
            {w.ctrl_butEpubOutputBrowse, "ctrl_butEpubOutputBrowse", {360, 43, 54, 25}, false},
            {w.ctrl_comEpubChapterRegular, "ctrl_comEpubChapterRegular", {140, 78, 374, 23}, true},
            {w.ctrl_comEpubVolumeRegular, "ctrl_comEpubVolumeRegular", {140, 108, 374, 23}, true},
            {w.ctrl_textEpubCover, "ctrl_textEpubCover", {81, 139, 279, 23}, true},
            {w.ctrl_butEpubCoverBrowse, "ctrl_butEpubCoverBrowse", {360, 137, 54, 25}, true},
            {w.ctrl_comEpubScript, "ctrl_comEpubScript", {320, 169, 110, 23}, true},
            {w.ctrl_butEpubPreview, "ctrl_butEpubPreview", {290, 198, 100, 27}, true},
            {w.ctrl_butEpubStart, "ctrl_butEpubStart", {394, 198, 100, 27}, true},
        };
        for (const Control& c : controls) {
            QCOMPARE(c.widget->objectName(), QString::fromLatin1(c.name));
            QCOMPARE(c.widget->parentWidget(), w.ctrl_tabEpub);
            QCOMPARE(c.widget->geometry(), c.place);
            QCOMPARE(c.widget->isEnabled(), c.enabled);
        }
        for (QCheckBox* box : {w.ctrl_ckbEpubOutputSource, w.ctrl_ckbEpubMerge,
                               w.ctrl_ckbEpubVertical, w.ctrl_ckbEpubNoIndent}) {
            QCOMPARE(box->parentWidget(), w.ctrl_tabEpub);
            QVERIFY(!box->objectName().isEmpty());
            // Its text fits: nothing of it is cut off.
            QVERIFY(box->width() >= box->sizeHint().width());
        }
        QVERIFY(w.ctrl_ckbEpubOutputSource->isChecked());
        // The chapter drop-down has seven presets, starts on automatic detection, and is editable
        // so a typed entry can be used.
        QCOMPARE(w.ctrl_comEpubChapterRegular->count(), 7);
        QCOMPARE(w.ctrl_comEpubChapterRegular->currentText(), QStringLiteral("（自动识别）"));
        QVERIFY(w.ctrl_comEpubChapterRegular->isEditable());
        QCOMPARE(w.ctrl_comEpubScript->count(), 3);
        // Everything lies inside the tab's page, under its row of captions,
        // and no two controls overlap.
        const QList<QWidget*> children =
            w.ctrl_tabEpub->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* a : children) {
            QVERIFY(QRect(0, 0, 545, 250).contains(a->geometry()));
            for (QWidget* b : children) {
                // Labels are left out of the overlap test; every other pair must be disjoint, and
                // each pair is checked in both orders.
                if (a != b && !qobject_cast<QLabel*>(a) && !qobject_cast<QLabel*>(b)) {
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + QStringLiteral(" / ") + b->objectName()));
                }
            }
        }
        QCOMPARE(quillmark::toolTipText(w.ctrl_butEpubPreview),
                 QStringLiteral("先在右侧预览电子书的目录，不写入文件"));
    }

    // A novel with a title line, one volume and two chapters is previewed, then built, then
    // undone.
    void previewShowsTheContentsThenApplyMakesTheBookForUndo() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString novel = f.path(QStringLiteral("小说.txt"));
        const QByteArray text = "书名：风起\n第一卷 上\n第一章 甲\n正文\n第二章 乙\n正文\n";
        writeFile(novel, text);
        w.ctrl_listSourceFilePath->addItem(novel);
        const QString book = f.path(QStringLiteral("小说.epub"));

        // Preview fills the tree but writes no file.
        w.ctrl_butEpubPreview->click();
        QVERIFY(!QFile::exists(book));
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_EPUB);
        QVERIFY(!w.bool_PreviewWindow);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("电子书目录：小说.epub"));
        // The first row, the text before the first volume, is a 章 titled 前言; chapters under a
        // volume are indented with two full-width spaces.
        QCOMPARE(column(w.ctrl_tree, 2), (QStringList{QStringLiteral("章"), QStringLiteral("卷"),
                                                      QStringLiteral("章"), QStringLiteral("章")}));
        QCOMPARE(column(w.ctrl_tree, 3),
                 (QStringList{QStringLiteral("前言"), QStringLiteral("第一卷 上"),
                              QStringLiteral("　　第一章 甲"), QStringLiteral("　　第二章 乙")}));
        // Columns 4 and 5 are start and length in characters: "书名：风起\n" is 6 characters, so the
        // volume starts at 6; its heading line is its whole length, 6; chapter 1 starts at 12 and
        // with its body line spans 6 + 3 = 9, so chapter 2 starts at 21.
        QCOMPARE(column(w.ctrl_tree, 4), (QStringList{QStringLiteral("0"), QStringLiteral("6"),
                                                      QStringLiteral("12"), QStringLiteral("21")}));
        QCOMPARE(column(w.ctrl_tree, 5), (QStringList{QStringLiteral("6"), QStringLiteral("6"),
                                                      QStringLiteral("9"), QStringLiteral("9")}));
        QCOMPARE(column(w.ctrl_tree, 1).first(), QStringLiteral("小说.txt"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("生成电子书"));
        QVERIFY(f.dialogs.boxes.isEmpty());

        // "PK\x03\x04" opens every ZIP archive, the container format of an EPUB.
        w.ctrl_butApplication->click();
        QVERIFY(readAll(book).startsWith("PK\x03\x04"));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("制作电子书"));
        QCOMPARE(f.dialogs.boxes[0].text, QStringLiteral("成功生成1本电子书！"));

        // Recorded like every run that writes: undo takes the book away.
        QVERIFY(w.ctrl_butUndo->isEnabled());
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butUndo->click();
        QVERIFY(!QFile::exists(book));
        QCOMPARE(readAll(novel), text);
    }

    // The start button builds books without a preview, so each refusal must come before any file
    // is read.
    void refusalsBeforeAnythingIsRead() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.ctrl_butEpubStart->click();
        QCOMPARE(f.dialogs.boxes.last().text, QStringLiteral("请加入要制作电子书的文件！"));
        const QString a = f.path(QStringLiteral("a.txt"));
        writeFile(a, "第一章\n");
        w.ctrl_listSourceFilePath->addItem(a);
        // Clicking unchecks the output-source box, which enables the folder field and its browse
        // button.
        w.ctrl_ckbEpubOutputSource->click();
        QVERIFY(w.ctrl_textEpubOutputFolder->isEnabled());
        QVERIFY(w.ctrl_butEpubOutputBrowse->isEnabled());
        w.ctrl_butEpubStart->click();
        QCOMPARE(f.dialogs.boxes.last().text, QStringLiteral("请指定输出文件夹！"));
        // A folder chosen: the books go there.
        QDir(f.dir()).mkdir(QStringLiteral("out"));
        f.dialogs.folderChoices = {f.path(QStringLiteral("out"))};
        w.ctrl_butEpubOutputBrowse->click();
        // The cover path names a file that is never created, so the start is refused on the cover.
        f.dialogs.fileChoices = {{f.path(QStringLiteral("none.png"))}};
        w.ctrl_butEpubCoverBrowse->click();
        QCOMPARE(w.ctrl_textEpubCover->text(), f.path(QStringLiteral("none.png")));
        w.ctrl_butEpubStart->click();
        QVERIFY(f.dialogs.boxes.last().text.startsWith(
            QStringLiteral("封面须是可读取的JPEG或PNG图片")));
        w.ctrl_textEpubCover->clear();
        // With merging on, the single book is named after the title field, giving out/合集.epub.
        w.ctrl_ckbEpubMerge->setChecked(true);
        w.ctrl_textEpubTitle->setText(QStringLiteral("合集"));
        w.ctrl_butEpubStart->click();
        QCOMPARE(f.dialogs.boxes.last().text, QStringLiteral("成功生成1本电子书！"));
        QVERIFY(QFile::exists(f.path(QStringLiteral("out/合集.epub"))));
    }

    // The window is shown and activated so focus and Tab keys take effect; Tab from the title must
    // visit the controls in layout order.
    void tabOrderFollowsTheLayout() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.root.show();
        QApplication::setActiveWindow(&w.root);
        w.ctrl_MultiPage1->setCurrentWidget(w.ctrl_tabEpub);
        w.ctrl_textEpubTitle->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return w.ctrl_textEpubTitle->hasFocus(); }));
        // The output folder field and its browse button are absent: they are disabled while the
        // output-source box is checked, so Tab passes over them.
        const QList<QWidget*> expected{
            w.ctrl_textEpubAuthor,       w.ctrl_ckbEpubOutputSource, w.ctrl_comEpubChapterRegular,
            w.ctrl_comEpubVolumeRegular, w.ctrl_textEpubCover,       w.ctrl_butEpubCoverBrowse,
            w.ctrl_ckbEpubMerge,         w.ctrl_ckbEpubVertical,     w.ctrl_ckbEpubNoIndent,
            w.ctrl_comEpubScript,        w.ctrl_butEpubPreview,      w.ctrl_butEpubStart};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // An editable drop-down's line edit holds the focus for it.
            if (focused != nullptr && focused->parentWidget() == next) {
                focused = next;
            }
            QCOMPARE(focused, next);
        }
    }
};

}  // namespace

// QTEST_MAIN supplies main(); the moc include builds the Q_OBJECT class declared here.
QTEST_MAIN(EpubTabTest)
#include "epub_test.moc"
