// Start-up state, button images, the icon and the help button.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <QtEndian>

#include "app/qt_translation.h"
#include "app/rerurireva.h"
#include "app/rerurireva_icon_data.h"
#include "app/tool_tip.h"
#include "ui/image_archive.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeImageArchive;

namespace {

// Returns the twelve buttons of the file-list frame that can carry images. Each button's position
// matches its image file: index i loads "NN.png" with NN = i + 1. For example, index 2
// (ctrl_butDeleteFile) is 03.png and index 4 (ctrl_butFileUp) is 05.png. The image tests depend on
// this order when they remove or withhold one file.
QList<QPushButton*> imageButtons(const rerurireva& w) {
    return {w.ctrl_butFileAdd,     w.ctrl_butFolderAdd,  w.ctrl_butDeleteFile,
            w.ctrl_butClearFiles,  w.ctrl_butFileUp,     w.ctrl_butFileTop,
            w.ctrl_butFileDown,    w.ctrl_butFileBottom, w.ctrl_butFilesReverse,
            w.ctrl_butFilesRandom, w.ctrl_butFilesOpen,  w.ctrl_butFilesCode};
}

// Holds the captions the image buttons keep when no image is loaded, in the same order as
// imageButtons. withoutImagesButtonsKeepTheirCaptions compares them index by index, so reordering
// either list breaks that test.
const QStringList kCaptions = {
    QStringLiteral("+"),    QStringLiteral("++"),   QStringLiteral("-"),    QStringLiteral("--"),
    QStringLiteral("↑"),    QStringLiteral("↑↑"),   QStringLiteral("↓"),    QStringLiteral("↓↓"),
    QStringLiteral("倒序"), QStringLiteral("随机"), QStringLiteral("查看"), QStringLiteral("转码")};

}  // namespace

// Each slot builds its own WindowFixture. Every test therefore gets a fresh temporary working
// folder, its own state folder and its own window, and no slot sees files or dialog records left
// by another.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The window's size, minimum and maximum are all 570×550, so the window cannot be resized. The
    // remaining checks pin the preview state, the merge instructions, the two file names and the
    // empty preview comment that start-up leaves.
    void startsNarrowAndFixed() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(w.root.size(), QSize(570, 550));
        QCOMPARE(w.root.minimumSize(), QSize(570, 550));
        QCOMPARE(w.root.maximumSize(), QSize(570, 550));
        QCOMPARE(w.root.windowTitle(), QStringLiteral("Lexigrove"));
        QVERIFY(!w.root.windowIcon().isNull());
        QVERIFY(!w.root.isVisible());  // nothing is shown before the event loop
        // The window has not been shown, yet start-up has already set the preview flag, the rename
        // preview state and the default merge instruction.
        QCOMPARE(w.bool_PreviewWindow, true);
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_RENAME);
        QCOMPARE(w.int_MergePlanInstructions, 1);
        QCOMPARE(w.STR_REPLACE_PLAN, QStringLiteral("ReplacePlan.ini"));
        QCOMPARE(w.STR_REGULAR_HELP_FILENAME, QStringLiteral("正则表达式速查表.pdf"));
        QCOMPARE(w.str_PreviewComment, QString());
    }

    // The notebook holds six pages in a fixed order, and the first one is selected. The help
    // button at (494, 263) lies inside the notebook's top strip (y from 261), level with its tab
    // row. laterControlsLieOnTop checks that this button is created after the notebook, so it is
    // drawn over it.
    void notebookHasSixTabsFirstSelected() {
        WindowFixture f;
        rerurireva& w = f.start();
        QTabWidget* notebook = w.ctrl_MultiPage1;
        QCOMPARE(notebook->geometry(), QRect(18, 261, 549, 279));
        const QStringList captions = {QStringLiteral(" 更名 "),   QStringLiteral("文本替换"),
                                      QStringLiteral("文本水印"), QStringLiteral(" 合并 "),
                                      QStringLiteral(" 分割 "),   QStringLiteral("电子书")};
        const QList<QWidget*> pages = {w.ctrl_tabRename,    w.ctrl_tabReplaceRules,
                                       w.ctrl_tabWatermark, w.ctrl_tabMergeFile,
                                       w.ctrl_tabCutting,   w.ctrl_tabEpub};
        QCOMPARE(notebook->count(), 6);
        // Checks the caption and the page widget at the same index. A reordered tab therefore
        // fails even if its caption still appears somewhere in the list.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(notebook->tabText(i), captions[i]);
            QCOMPARE(notebook->widget(i), pages[i]);
        }
        QCOMPARE(notebook->currentIndex(), 0);
        // The watermark-control frame has to be a child of the watermark page, not of the root, so
        // that it shows only while that tab is open.
        QCOMPARE(w.ctrl_Frame2->parentWidget(), w.ctrl_tabWatermark);
        QCOMPARE(w.ctrl_Frame2->title(), QStringLiteral("水印控制"));
        QCOMPARE(w.ctrl_Frame3->title(), QStringLiteral("水印位置"));
        QCOMPARE(w.ctrl_Frame1->geometry(), QRect(18, 9, 549, 243));
        QCOMPARE(w.ctrl_Frame1->title(), QStringLiteral("文件列表"));
        QCOMPARE(w.ctrl_butRegularHelp->geometry(), QRect(494, 263, 60, 20));
        QCOMPARE(w.ctrl_butRegularHelp->text(), QStringLiteral("正则帮助"));
        // The help button has no tool tip text.
        QCOMPARE(quillmark::toolTipText(w.ctrl_butRegularHelp), QString());
    }

    // Every listed control's object name equals its member name. A lookup by name from the root
    // therefore returns the very widget the member points to.
    void everyControlIsNamedAfterItsMember() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QList<QPair<const char*, QWidget*>> members = {
            {"ctrl_Frame1", w.ctrl_Frame1},
            {"ctrl_MultiPage1", w.ctrl_MultiPage1},
            {"ctrl_tabRename", w.ctrl_tabRename},
            {"ctrl_tabReplaceRules", w.ctrl_tabReplaceRules},
            {"ctrl_tabWatermark", w.ctrl_tabWatermark},
            {"ctrl_tabMergeFile", w.ctrl_tabMergeFile},
            {"ctrl_tabCutting", w.ctrl_tabCutting},
            {"ctrl_Frame2", w.ctrl_Frame2},
            {"ctrl_Frame3", w.ctrl_Frame3},
            {"ctrl_butRegularHelp", w.ctrl_butRegularHelp},
            {"ctrl_comFileExtensionFilter", w.ctrl_comFileExtensionFilter},
            {"ctrl_comFileRegularFilter", w.ctrl_comFileRegularFilter},
            {"ctrl_listSourceFilePath", w.ctrl_listSourceFilePath},
            {"ctrl_ListBox_Sb1", w.ctrl_ListBox_Sb1},
            {"ctrl_ListBox_Sb2", w.ctrl_ListBox_Sb2},
            {"ctrl_labPreviewComment", w.ctrl_labPreviewComment},
            {"ctrl_butApplication", w.ctrl_butApplication},
            {"ctrl_butRenameExtensionWindow", w.ctrl_butRenameExtensionWindow},
            {"ctrl_tree", w.ctrl_tree},
            {"ctrl_tree_Sb", w.ctrl_tree_Sb},
        };
        // QVERIFY2 carries the member's name, so a member left null names itself in the failure
        // message before findChild is tried.
        for (const auto& [name, widget] : members) {
            QVERIFY2(widget != nullptr, name);
            QCOMPARE(w.root.findChild<QWidget*>(QString::fromLatin1(name)), widget);
        }
        const QStringList buttonNames = {
            QStringLiteral("ctrl_butFileAdd"),      QStringLiteral("ctrl_butFolderAdd"),
            QStringLiteral("ctrl_butDeleteFile"),   QStringLiteral("ctrl_butClearFiles"),
            QStringLiteral("ctrl_butFileUp"),       QStringLiteral("ctrl_butFileTop"),
            QStringLiteral("ctrl_butFileDown"),     QStringLiteral("ctrl_butFileBottom"),
            QStringLiteral("ctrl_butFilesReverse"), QStringLiteral("ctrl_butFilesRandom"),
            QStringLiteral("ctrl_butFilesOpen"),    QStringLiteral("ctrl_butFilesCode")};
        const auto buttons = imageButtons(w);
        // The image buttons must also have the frame as their parent, because their geometry is
        // placed inside the "文件列表" frame.
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->objectName(), buttonNames[i]);
            QCOMPARE(buttons[i]->parentWidget(), w.ctrl_Frame1);
        }
    }

    // children() lists the root's children in creation order, and Qt draws a later sibling above
    // an earlier one. This chain of comparisons fixes which control overlaps which, ending with
    // the help button on top.
    void laterControlsLieOnTop() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QObjectList& children = w.root.children();
        const auto at = [&children](QObject* child) { return children.indexOf(child); };
        // Creation order decides stacking: frame, notebook, pane controls, help button.
        QVERIFY(at(w.ctrl_Frame1) < at(w.ctrl_MultiPage1));
        QVERIFY(at(w.ctrl_MultiPage1) < at(w.ctrl_labPreviewComment));
        QVERIFY(at(w.ctrl_labPreviewComment) < at(w.ctrl_butApplication));
        QVERIFY(at(w.ctrl_butApplication) < at(w.ctrl_butRenameExtensionWindow));
        QVERIFY(at(w.ctrl_butRenameExtensionWindow) < at(w.ctrl_butRegularHelp));
    }

    // The embedded icon is checked as a single-line base64 text that decodes to a standard ICO
    // file holding one 64×64, 32-bit image.
    void iconDataIsOneIconFileInBase64() {
        const QByteArray text(quillmark::rerurireva_IconData::img);
        // The text is 22612 characters long. Its 5653 base64 groups give 16959 bytes, and the
        // single '=' pad removes one, which leaves the 16958 bytes checked below.
        QCOMPARE(text.size(), 22612);
        // Exactly one pad character means the decoded length leaves remainder 2 when divided by 3,
        // which matches 16958.
        QVERIFY(text.endsWith('=') && !text.endsWith("=="));
        QVERIFY(!text.contains('\n'));
        const QByteArray ico = QByteArray::fromBase64(text);
        QCOMPARE(ico.size(), 16958);
        const auto* bytes = reinterpret_cast<const uchar*>(ico.constData());
        const auto u16 = [bytes](int at) { return qFromLittleEndian<quint16>(bytes + at); };
        const auto u32 = [bytes](int at) { return qFromLittleEndian<quint32>(bytes + at); };
        QCOMPARE(u16(0), 0);        // reserved
        QCOMPARE(u16(2), 1);        // an icon
        QCOMPARE(u16(4), 1);        // one image
        QCOMPARE(bytes[6], 64);     // width
        QCOMPARE(bytes[7], 64);     // height
        QCOMPARE(u16(12), 32);      // bits per pixel
        // The image starts at byte 22, after the 6-byte header and one 16-byte directory entry,
        // and its 16936 bytes reach exactly the end of the 16958-byte file.
        QCOMPARE(u32(14), 16936u);  // image bytes
        QCOMPARE(u32(18), 22u);     // image offset
        // The 16936 bytes break down as a 40-byte bitmap header, 64×64×4 = 16384 colour bytes and
        // a 64-row × 8-byte AND mask of 512 bytes.
        QCOMPARE(u32(22), 40u);     // bitmap header size
        QCOMPARE(u32(26), 64u);     // width
        // An ICO bitmap's header height counts the colour rows and the mask rows together, so 64
        // visible rows appear as 128.
        QCOMPARE(u32(30), 128u);    // doubled height
        QCOMPARE(u16(36), 32);      // bits per pixel
        QCOMPARE(u32(38), 0u);      // uncompressed
        QImage image;
        // Loading through Qt's ICO reader confirms that the bytes form a usable 64×64 image with
        // alpha, beyond the header fields checked above.
        QVERIFY(image.loadFromData(ico, "ICO"));
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
    }

    // After start-up, no scratch icon file is left in the working folder.
    void leavesNoScratchIconBehind() {
        WindowFixture f;
        f.start();
        QVERIFY(!QFile::exists(f.path(QStringLiteral("tmp.ico"))));
        // Only the plan file, which start-up creates when it is missing.
        QCOMPARE(f.dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("ReplacePlan.ini")});
    }

    // A tmp.ico that already exists in the working folder must survive start-up with its bytes
    // unchanged, so start-up may neither overwrite nor delete a file of that name.
    void aUsersOwnTmpIcoIsLeftAlone() {
        WindowFixture f;
        QFile own(f.path(QStringLiteral("tmp.ico")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("mine");
        own.close();
        f.start();
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("mine"));
    }

    // There is no archive, and the installed folder is the fixture's nonexistent default. Every
    // button therefore keeps its text caption at 36×29, no Images folder is created and no message
    // box appears.
    void withoutImagesButtonsKeepTheirCaptions() {
        WindowFixture f;
        rerurireva& w = f.start();
        const auto buttons = imageButtons(w);
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->text(), kCaptions[i]);
            QVERIFY(buttons[i]->icon().isNull());
            QCOMPARE(buttons[i]->size(), QSize(36, 29));
        }
        QVERIFY(!QDir(f.path(QStringLiteral("Images"))).exists());
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // An archive of 24×18 images is unpacked into Images as 01.png to 12.png. Each button shows
    // its image instead of text, at the size it was drawn.
    void imagesComeFromTheArchive() {
        WindowFixture f;
        QVERIFY(writeImageArchive(f.path(QStringLiteral("ButtonImage.zip")), QSize(24, 18)));
        rerurireva& w = f.start();
        for (QPushButton* button : imageButtons(w)) {
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->text(), QString());
            QCOMPARE(button->iconSize(), QSize(24, 18));  // shown as drawn, not scaled
        }
        // arg(i, 2, 10, '0') pads the number to two digits, so the names run 01.png to 12.png.
        for (int i = 1; i <= 12; ++i) {
            QVERIFY(QFile::exists(
                f.path(QStringLiteral("Images/%1.png").arg(i, 2, 10, QLatin1Char('0')))));
        }
        QCOMPARE(w.img[0].size(), QSize(24, 18));
    }

    // The first start leaves an Images folder behind. The second start loads from that folder even
    // though the archive is now unreadable, and it does not restore the removed 03.png.
    void aSecondStartUsesTheFolderAndNotTheArchive() {
        WindowFixture f;
        QVERIFY(writeImageArchive(f.path(QStringLiteral("ButtonImage.zip")), QSize(24, 18)));
        f.start();
        // The window is dropped before the files are altered, so the second start runs as a new
        // program launch.
        f.stop();
        // The folder loses one image and the archive becomes unreadable.
        QVERIFY(QFile::remove(f.path(QStringLiteral("Images/03.png"))));
        QFile archive(f.path(QStringLiteral("ButtonImage.zip")));
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archive.write("not an archive");
        archive.close();

        rerurireva& w = f.start();
        QVERIFY(!QFile::exists(f.path(QStringLiteral("Images/03.png"))));
        // 03.png belongs to button index 2, so the delete button falls back to its "-" caption
        // while the others keep their images.
        QCOMPARE(w.ctrl_butDeleteFile->text(), QStringLiteral("-"));
        QVERIFY(w.ctrl_butDeleteFile->icon().isNull());
        QCOMPARE(w.ctrl_butFileAdd->iconSize(), QSize(24, 18));
        QVERIFY(w.ctrl_butFileAdd->text().isEmpty());
    }

    // Archive entries with a parent reference or an absolute path land inside Images under their
    // bare file names, and nothing is written outside the working folder.
    void aHostileArchiveStaysInsideImages() {
        WindowFixture f;
        QVERIFY(writeImageArchive(f.path(QStringLiteral("ButtonImage.zip")), QSize(24, 18),
                                  {{"../escaped.png", "x"}, {"/abs.png", "y"}}));
        f.start();
        QVERIFY(!QFile::exists(f.path(QStringLiteral("../escaped.png"))));
        QVERIFY(QFile::exists(f.path(QStringLiteral("Images/escaped.png"))));
        QVERIFY(QFile::exists(f.path(QStringLiteral("Images/abs.png"))));
    }

    // An image the working folder lacks comes from the installed copies, so
    // a window started anywhere shows all twelve; the working folder's own
    // images come first and nothing is unpacked into it.
    void installedImagesFillInWhatTheWorkingFolderLacks_data() {
        QTest::addColumn<bool>("ownImages");
        QTest::newRow("none of its own") << false;
        QTest::newRow("all but one of its own") << true;
    }
    // The installed copies are red and 20×16, while the working folder's own images are blue and
    // 24×18. The icon size therefore shows which source each button used.
    void installedImagesFillInWhatTheWorkingFolderLacks() {
        QFETCH(bool, ownImages);
        WindowFixture f;
        QTemporaryDir installed;
        QVERIFY(QDir(installed.path()).mkdir(QStringLiteral("Images")));
        for (int i = 1; i <= 12; ++i) {
            const QString name = QStringLiteral("Images/%1.png").arg(i, 2, 10, QLatin1Char('0'));
            quillmark::testkit::writeFile(installed.filePath(name),
                                          quillmark::testkit::pngOfSize(QSize(20, 16), Qt::red));
            // In the second row, the working folder holds every image except 05.png, so button
            // index 4 has to fill in from the installed folder.
            if (ownImages && i != 5) {
                QVERIFY(QDir().mkpath(f.path(QStringLiteral("Images"))));
                quillmark::testkit::writeFile(
                    f.path(name), quillmark::testkit::pngOfSize(QSize(24, 18), Qt::blue));
            }
        }
        f.installed = installed.path();
        rerurireva& w = f.start();
        const auto buttons = imageButtons(w);
        for (int i = 0; i < buttons.size(); ++i) {
            QVERIFY(!buttons[i]->icon().isNull());
            QCOMPARE(buttons[i]->text(), QString());
            QCOMPARE(buttons[i]->iconSize(), ownImages && i != 4 ? QSize(24, 18) : QSize(20, 16));
        }
        // The Images folder exists only when the test created it, which shows that no installed
        // image was unpacked into the working folder.
        QCOMPARE(QDir(f.path(QStringLiteral("Images"))).exists(), ownImages);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // The working folder's document first, then the installed one.
    void helpOpensTheInstalledDocumentWhereTheWorkingFolderHasNone_data() {
        QTest::addColumn<bool>("own");
        QTest::newRow("only installed") << false;
        QTest::newRow("both") << true;
    }
    // The help button opens the working folder's document when it has one and otherwise the
    // installed copy. The opened path is compared in absolute form.
    void helpOpensTheInstalledDocumentWhereTheWorkingFolderHasNone() {
        QFETCH(bool, own);
        WindowFixture f;
        QTemporaryDir installed;
        const QString name = QStringLiteral("正则表达式速查表.pdf");
        quillmark::testkit::writeFile(installed.filePath(name), "%PDF");
        if (own) {
            quillmark::testkit::writeFile(f.path(name), "%PDF");
        }
        f.installed = installed.path();
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butRegularHelp, Qt::LeftButton);
        QCOMPARE(f.dialogs.opened,
                 QStringList{
                     QFileInfo(own ? f.path(name) : installed.filePath(name)).absoluteFilePath()});
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // Files and folders named at start-up enter the list in their order, as
    // dropped ones do: a folder through the two filters, without its
    // subfolders.
    void startPathsEnterTheList() {
        WindowFixture f;
        QVERIFY(f.dir().mkpath(QStringLiteral("book/sub")));
        for (const char* name : {"book/b.txt", "book/A.txt", "book/sub/c.txt", "one.txt"}) {
            quillmark::testkit::writeFile(f.path(QString::fromUtf8(name)), "x");
        }
        rerurireva& w = f.start();
        const QString root = f.dir().absolutePath();
        // addStartPaths takes std::string paths, which are built here from the absolute root.
        w.addStartPaths({(root + QStringLiteral("/one.txt")).toStdString(),
                         (root + QStringLiteral("/book")).toStdString(),
                         (root + QStringLiteral("/missing.txt")).toStdString()});
        QStringList entries;
        for (int i = 0; i < w.ctrl_listSourceFilePath->count(); ++i) {
            entries << w.ctrl_listSourceFilePath->item(i)->text();
        }
        QCOMPARE(entries,
                 (QStringList{
                     root + QStringLiteral("/one.txt"), root + QStringLiteral("/book/A.txt"),
                     root + QStringLiteral("/book/b.txt"), root + QStringLiteral("/missing.txt")}));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // An empty file with the help document's name is enough for it to be opened without a warning.
    void helpOpensTheDocumentWhenPresent() {
        WindowFixture f;
        QFile pdf(f.path(QStringLiteral("正则表达式速查表.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butRegularHelp, Qt::LeftButton);
        QCOMPARE(f.dialogs.opened, QStringList{f.path(QStringLiteral("正则表达式速查表.pdf"))});
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // A folder with the help document's name counts as no document. Nothing is opened, and exactly
    // one warning with this title and text is shown.
    void helpWarnsWhenTheDocumentIsMissing() {
        WindowFixture f;
        QDir().mkdir(f.path(QStringLiteral("正则表达式速查表.pdf")));  // a folder is no document
        rerurireva& w = f.start();
        QTest::mouseClick(w.ctrl_butRegularHelp, Qt::LeftButton);
        QVERIFY(f.dialogs.opened.isEmpty());
        const ScriptedDialogs::Box expected{
            QStringLiteral("warning"), QStringLiteral("正则表达式帮助"),
            QStringLiteral("找不到帮助文件“正则表达式速查表.pdf”！")};
        QCOMPARE(f.dialogs.boxes, QList<ScriptedDialogs::Box>{expected});
    }

    // openSucceeds is cleared after start-up and before the click. The open is still attempted
    // once, and its failure produces the "cannot open" warning instead of the "not found" one.
    void helpWarnsWhenNoProgramOpensTheDocument() {
        WindowFixture f;
        QFile pdf(f.path(QStringLiteral("正则表达式速查表.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();
        rerurireva& w = f.start();
        f.dialogs.openSucceeds = false;
        QTest::mouseClick(w.ctrl_butRegularHelp, Qt::LeftButton);
        QCOMPARE(f.dialogs.opened.size(), 1);
        const ScriptedDialogs::Box expected{
            QStringLiteral("warning"), QStringLiteral("正则表达式帮助"),
            QStringLiteral("无法打开帮助文件“正则表达式速查表.pdf”！")};
        QCOMPARE(f.dialogs.boxes, QList<ScriptedDialogs::Box>{expected});
    }

    // A text the program puts into a field shows its beginning, however
    // long: the chapter expression starts "^\\s*第", not somewhere inside.
    void fieldsShowTheTextsTheProgramPutsThereFromTheirStart() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // A field counts as shown from its start when its cursor sits at position 0 and the cursor
        // rectangle's centre lies within 8 pixels of the left edge. That means the text's first
        // characters are scrolled into view.
        const auto shownFromStart = [](QLineEdit* edit) {
            edit->window()->grab();  // lays the text out where it is drawn
            const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return edit->cursorPosition() == 0 && cursor.center().x() < 8;
        };

        w.ctrl_MultiPage1->setCurrentWidget(w.ctrl_tabCutting);
        QLineEdit* chapter = w.ctrl_comCuttingRegular->lineEdit();
        // This precondition requires the chapter text to be wider than its field. Without it the
        // check below would pass no matter where the text is scrolled.
        QVERIFY(chapter->fontMetrics().horizontalAdvance(chapter->text()) > chapter->width());
        QVERIFY(shownFromStart(chapter));
        // pick emits activated, so the entry's handler runs as it does for a user choice, and the
        // field must still show the new text from its start.
        quillmark::testkit::pick(w.ctrl_comCuttingRegular, 2);
        QVERIFY(shownFromStart(chapter));
        // Every editable drop-down in the window, not only the chapter field, must leave its
        // cursor at position 0.
        for (QComboBox* combo : w.root.findChildren<QComboBox*>()) {
            if (combo->isEditable()) {
                QVERIFY2(combo->lineEdit()->cursorPosition() == 0, qPrintable(combo->objectName()));
            }
        }

        const QString longFolder =
            f.path(QStringLiteral("一个很长很长的文件夹名字用来看输入框显示的是开头还是结尾"));
        QVERIFY(QDir().mkpath(longFolder));
        // The checkbox is clicked before Browse. The queued folder choice then answers the folder
        // dialog that Browse opens.
        w.ctrl_ckbCuttingOutputSource->click();
        f.dialogs.folderChoices << longFolder;
        w.ctrl_buyCuttingOutputBrowse->click();
        // The chosen folder is written with the platform's native separators. Its long name
        // overflows the field, so the check afterwards tests scrolling.
        QCOMPARE(w.ctrl_textCuttingOutputFolder->text(), QDir::toNativeSeparators(longFolder));
        QVERIFY(shownFromStart(w.ctrl_textCuttingOutputFolder));

        w.ctrl_MultiPage1->setCurrentWidget(w.ctrl_tabMergeFile);
        // The queued save choice answers the merge path's save dialog. Only the end of the path is
        // compared, and the field must still show the path's beginning.
        f.dialogs.saveChoices << longFolder + QStringLiteral("/合并后的输出文件.txt");
        w.ctrl_textMergePathBrowse->click();
        QVERIFY(w.ctrl_textMergePath->text().endsWith(QStringLiteral("合并后的输出文件.txt")));
        QVERIFY(shownFromStart(w.ctrl_textMergePath));
    }

    void qtsOwnButtonsReadChinese_data() {
        QTest::addColumn<QMessageBox::StandardButton>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << QMessageBox::Ok << QStringLiteral("确定");
        QTest::newRow("Cancel") << QMessageBox::Cancel << QStringLiteral("取消");
        // Qt's Chinese texts keep the keyboard letters of Yes and No.
        QTest::newRow("Yes") << QMessageBox::Yes << QStringLiteral("是(&Y)");
        QTest::newRow("No") << QMessageBox::No << QStringLiteral("否(&N)");
    }

    // The test is skipped when Qt's Chinese translation file is missing. The translator is removed
    // and deleted before the comparisons, because a failing QCOMPARE returns at once and would
    // otherwise leave it installed on the application for later slots.
    void qtsOwnButtonsReadChinese() {
        QFETCH(QMessageBox::StandardButton, button);
        QFETCH(QString, text);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm"))) {
            QSKIP("Qt's Chinese translation is not installed (Debian: qt6-translations-l10n)");
        }
        QTranslator* translator =
            quillmark::installQtChineseTranslation(*QCoreApplication::instance());
        QVERIFY(translator);
        QMessageBox box(QMessageBox::Question, QStringLiteral("正则表达式帮助"),
                        QStringLiteral("内容"), button);
        const QString shown = box.button(button)->text();
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(shown, text);
        QCOMPARE(box.windowTitle(), QStringLiteral("正则表达式帮助"));
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot in
// turn.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
