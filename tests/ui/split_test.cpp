// The split tab through the window: its controls, the enabling rule, the
// folder dialog, and the split with its preview, question and messages.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/free_spin_box.h"
#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

#include <atomic>
#include <fstream>

using quillmark::rerurireva;
using quillmark::RunProgress;
using quillmark::testkit::column;
using quillmark::testkit::entries;
using quillmark::testkit::pick;
using quillmark::testkit::readAll;
using quillmark::testkit::ScriptedDialogs;
using quillmark::testkit::WindowFixture;
using quillmark::testkit::writeFile;

namespace {

using Box = ScriptedDialogs::Box;
using Answer = quillmark::Dialogs::Answer;

// Each slot builds its own WindowFixture and starts the window. It then drives the split tab
// through its widgets, with the fixture's ScriptedDialogs answering every box. Results are read
// from the boxes recorded, the window's fields and the files left in the fixture's folder.
class SplitTabTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsAtTheirPlacesWithTheirStates() {
        WindowFixture f;
        rerurireva& w = f.start();
        struct Expected {
            QWidget* widget;
            const char* name;
            QRect place;
            bool enabled;
        };
        // The rectangles are exact pixel geometries relative to ctrl_tabCutting, so any layout
        // change to the tab must update them here.
        const Expected controls[] = {
            {w.ctrl_comCuttingRulse, "ctrl_comCuttingRulse", {81, 9, 332, 23}, true},
            {w.ctrl_textCuttingOutputFolder,
             "ctrl_textCuttingOutputFolder",
             {81, 45, 279, 23},
             false},
            {w.ctrl_buyCuttingOutputBrowse,
             "ctrl_buyCuttingOutputBrowse",
             {360, 43, 54, 25},
             false},
            {w.ctrl_comCuttingRegular, "ctrl_comCuttingRegular", {140, 78, 374, 23}, true},
            {w.ctrl_textCuttingCharNumber, "ctrl_textCuttingCharNumber", {245, 137, 99, 23}, false},
            {w.ctrl_comCuttingCharRatio, "ctrl_comCuttingCharRatio", {407, 137, 90, 23}, false},
            {w.ctrl_cpbCuttingLinesNubmer, "ctrl_cpbCuttingLinesNubmer", {372, 108, 63, 23}, false},
            {w.ctrl_spbCuttingArticleNumber,
             "ctrl_spbCuttingArticleNumber",
             {111, 108, 54, 23},
             true},
            {w.ctrl_comCuttingRenameRulse, "ctrl_comCuttingRenameRulse", {81, 167, 432, 23}, true},
            {w.ctrl_spbCuttingIndexStart, "ctrl_spbCuttingIndexStart", {120, 198, 72, 23}, true},
            {w.ctrl_spbCuttingIndexNumber, "ctrl_spbCuttingIndexNumber", {288, 198, 54, 23}, true},
            {w.ctrl_butCuttingStar, "ctrl_butCuttingStar", {394, 198, 100, 27}, true},
        };
        // Each control must have its object name, have the tab as its direct parent, sit at its
        // geometry and start in its enabled state. The line and character controls start disabled
        // because the chapter rule is picked. The folder pair starts disabled because
        // ctrl_ckbCuttingOutputSource starts checked.
        for (const Expected& c : controls) {
            QCOMPARE(c.widget->objectName(), QString::fromLatin1(c.name));
            QCOMPARE(c.widget->parentWidget(), w.ctrl_tabCutting);
            QCOMPARE(c.widget->geometry(), c.place);
            QCOMPARE(c.widget->isEnabled(), c.enabled);
        }
        // Only the top-left corner of these two check boxes is fixed; their width and height are
        // not checked.
        QCOMPARE(w.ctrl_ckbCuttingDeleteSource->geometry().topLeft(), QPoint(422, 8));
        QVERIFY(!w.ctrl_ckbCuttingDeleteSource->isChecked());
        QCOMPARE(w.ctrl_ckbCuttingOutputSource->geometry().topLeft(), QPoint(420, 43));
        QVERIFY(w.ctrl_ckbCuttingOutputSource->isChecked());
        QVERIFY(w.ctrl_ckbCuttingDeleteBlankLine->isChecked());
        QVERIFY(!w.ctrl_ckbCuttingDeleteBlankLine->isEnabled());
        QVERIFY(w.ctrl_comCuttingRegular->isEditable());
        QVERIFY(!w.ctrl_comCuttingRulse->isEditable());
        QCOMPARE(w.ctrl_textCuttingCharNumber->text(), QStringLiteral("100"));
        QCOMPARE(w.ctrl_cpbCuttingLinesNubmer->text(), QStringLiteral("1"));
        QCOMPARE(w.ctrl_spbCuttingIndexNumber->text(), QStringLiteral("2"));
        // The spin boxes keep the toolkit's face; the rest use the Song face.
        QVERIFY(w.ctrl_spbCuttingIndexStart->font() != w.ctrl_comCuttingRulse->font());

        // The rules appear in this order, so index 0 is chapters, 1 lines and 2 characters. pick()
        // relies on these indices in the later tests.
        QCOMPARE(entries(w.ctrl_comCuttingRulse),
                 (QStringList{QStringLiteral("按章节分割（见下方表达式）"),
                              QStringLiteral("按行数分割（下方指定行数）"),
                              QStringLiteral("按字符数分割（下方指定字符数）")}));
        // Of the six patterns, only the count, the current one and the last one are checked.
        QCOMPARE(w.ctrl_comCuttingRegular->count(), 6);
        QCOMPARE(w.ctrl_comCuttingRegular->currentText(),
                 QStringLiteral("^\\s*第[0-9一二三四五六七八九十〇千万百两]+[章节卷集回部篇].*"));
        QCOMPARE(w.ctrl_comCuttingRegular->itemText(5),
                 QStringLiteral("^\\s*第[壹贰叁肆伍陆柒捌玖拾佰仟万零]+[章节卷集回部篇].*"));
        QCOMPARE(w.ctrl_comCuttingRenameRulse->count(), 7);
        QCOMPARE(w.ctrl_comCuttingRenameRulse->currentText(),
                 QStringLiteral("序号+章节名（仅支持按章节分割）"));
        QCOMPARE(entries(w.ctrl_comCuttingCharRatio).join(QLatin1Char(',')),
                 QStringLiteral("1,10,100,1000,10000,100000,1000000"));
        QCOMPARE(w.ctrl_comCuttingCharRatio->currentText(), QStringLiteral("100"));

        // The labels are found by their WindowText colour, pure blue, whatever their object names.
        // Sorting makes the comparison independent of child order.
        QStringList blue;
        for (QLabel* label : w.ctrl_tabCutting->findChildren<QLabel*>()) {
            if (label->palette().color(QPalette::WindowText) == QColor(0x00, 0x00, 0xFF)) {
                blue << label->text();
            }
        }
        blue.sort();
        QCOMPARE(blue, (QStringList{QStringLiteral("套用上面表达式"),
                                    QStringLiteral("（适用于按字符数分割）")}));
    }

    // Counts every descendant of the tab with a non-empty toolTipText. A tooltip added to or
    // removed from any child changes the total of 13; the start button is one of those without.
    void thirteenTooltips() {
        WindowFixture f;
        rerurireva& w = f.start();
        int withTip = 0;
        for (QWidget* widget : w.ctrl_tabCutting->findChildren<QWidget*>()) {
            withTip += quillmark::toolTipText(widget).isEmpty() ? 0 : 1;
        }
        QCOMPARE(withTip, 13);
        QCOMPARE(quillmark::toolTipText(w.ctrl_comCuttingRulse),
                 QStringLiteral("指定分割文件方规则"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_ckbCuttingDeleteBlankLine),
                 QStringLiteral(
                     "按行数分割时，为了保证内容而忽略空行\n空行是指仅由空格或换行符组成的行。"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_textCuttingCharNumber),
                 QStringLiteral("按字符分割时设定的字符节数（可为小数）"));
        QVERIFY(quillmark::toolTipText(w.ctrl_butCuttingStar).isEmpty());
    }

    void enablingFollowsThePickedRule() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QList<QWidget*> chapters = {w.ctrl_comCuttingRegular, w.ctrl_spbCuttingArticleNumber};
        const QList<QWidget*> lines = {w.ctrl_cpbCuttingLinesNubmer,
                                       w.ctrl_ckbCuttingDeleteBlankLine};
        const QList<QWidget*> chars = {w.ctrl_comCuttingCharRatio, w.ctrl_textCuttingCharNumber};
        const QList<QList<QWidget*>> groups = {chapters, lines, chars};
        // After each pick, exactly the group whose index equals the rule must be enabled and the
        // other two disabled. For example, rule 2 enables only ctrl_comCuttingCharRatio and
        // ctrl_textCuttingCharNumber. Starting from rule 0, the sequence leaves each rule once and
        // re-enters rule 2 from rule 0.
        for (int rule : {1, 2, 0, 2}) {
            pick(w.ctrl_comCuttingRulse, rule);
            for (int g = 0; g < groups.size(); ++g) {
                for (QWidget* widget : groups[g]) {
                    QCOMPARE(widget->isEnabled(), g == rule);
                }
            }
        }
    }

    void outputFolderControls() {
        WindowFixture f;
        rerurireva& w = f.start();
        // The box starts checked, so this first click unchecks it, which enables the folder field
        // and its browse button.
        w.ctrl_ckbCuttingOutputSource->click();  // off
        QVERIFY(w.ctrl_textCuttingOutputFolder->isEnabled());
        QVERIFY(w.ctrl_buyCuttingOutputBrowse->isEnabled());

        w.ctrl_textCuttingOutputFolder->setText(f.path(QStringLiteral("start")));
        // The first browse returns an empty string, the cancelled case, and must leave the text
        // alone. The second returns a path, which the window stores with native separators.
        f.dialogs.folderChoices = {QString(), f.path(QStringLiteral("chosen"))};
        w.ctrl_buyCuttingOutputBrowse->click();  // cancelled
        QCOMPARE(w.ctrl_textCuttingOutputFolder->text(), f.path(QStringLiteral("start")));
        w.ctrl_buyCuttingOutputBrowse->click();
        QCOMPARE(w.ctrl_textCuttingOutputFolder->text(),
                 QDir::toNativeSeparators(f.path(QStringLiteral("chosen"))));
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[0].title, QStringLiteral("指定输入文件夹"));
        // Both browses open at the field's current text, which is still the start folder after the
        // cancelled first one.
        QCOMPARE(f.dialogs.folderStarts,
                 (QStringList{f.path(QStringLiteral("start")), f.path(QStringLiteral("start"))}));

        w.ctrl_ckbCuttingOutputSource->click();  // on again: the text stays, disabled
        QVERIFY(!w.ctrl_textCuttingOutputFolder->isEnabled());
        QVERIFY(!w.ctrl_buyCuttingOutputBrowse->isEnabled());
        QCOMPARE(w.ctrl_textCuttingOutputFolder->text(),
                 QDir::toNativeSeparators(f.path(QStringLiteral("chosen"))));
    }

    // The novel is cut at each line matching the chapter pattern, and the text before the first
    // heading stays with the first piece. none.txt has no heading, yields no piece, and is named
    // in the summary as not deleted.
    void splitsPreviewsAsksAndDeletes() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString novel = f.path(QStringLiteral("小说.txt"));
        const QString none = f.path(QStringLiteral("none.txt"));
        // Lines end in "\n" here, and each piece is expected with "\r\n" endings.
        writeFile(novel, "序\n第一章 起\n甲\n第二章 承\n乙\n");
        writeFile(none, "无章节\n");
        w.ctrl_listSourceFilePath->addItem(novel);
        w.ctrl_listSourceFilePath->addItem(none);
        w.ctrl_ckbCuttingDeleteSource->setChecked(true);
        // One Yes is scripted for the single delete question, which comes after all pieces are
        // written.
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butCuttingStar->click();

        QCOMPARE(readAll(f.path(QStringLiteral("01 第一章 起.txt"))),
                 QByteArray("序\r\n第一章 起\r\n甲\r\n"));
        QCOMPARE(readAll(f.path(QStringLiteral("02 第二章 承.txt"))),
                 QByteArray("第二章 承\r\n乙\r\n"));
        // The preview pane switches to the cutting mode and lists one row per piece, in the order
        // written.
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_CUTTING);
        QVERIFY(!w.bool_PreviewWindow);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件分割：按章节分割（见下方表达式）"));
        QCOMPARE(column(w.ctrl_tree, 0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(column(w.ctrl_tree, 1), (QStringList{novel, novel}));
        QCOMPARE(column(w.ctrl_tree, 2), (QStringList{QStringLiteral("0"), QStringLiteral("10")}));
        QCOMPARE(column(w.ctrl_tree, 3), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(column(w.ctrl_tree, 4), (QStringList{QStringLiteral("01 第一章 起.txt"),
                                                      QStringLiteral("02 第二章 承.txt")}));
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QCOMPARE(f.dialogs.boxes.size(), 2);
        // The question comes first and the summary second, so the summary can report which sources
        // were kept.
        QCOMPARE(f.dialogs.boxes[0], (Box{QStringLiteral("askYesNo"), QStringLiteral("文件分割"),
                                          QStringLiteral("文件分割完成，是否要删除源文件？")}));
        QCOMPARE(f.dialogs.boxes[1].kind, QStringLiteral("information"));
        QCOMPARE(f.dialogs.boxes[1].title, QStringLiteral("分割文件"));
        QCOMPARE(f.dialogs.boxes[1].text,
                 QStringLiteral(
                     "成功将2个文件分割为2个文件！\n\n以下1个文件没有分割出文件，未删除：\n") +
                     none);
        // Only a source that produced pieces is deleted, even though deletion was switched on for
        // both.
        QVERIFY(!QFile::exists(novel));
        QCOMPARE(readAll(none), QByteArray("无章节\n"));
        // What stays on the disk stays listed.
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        QCOMPARE(w.ctrl_listSourceFilePath->item(0)->text(), none);
    }

    // Rule 1 cuts by lines, and ctrl_cpbCuttingLinesNubmer starts at 1, so there is one line per
    // piece. Naming 6 gives bare numbers such as 01.txt. Answering No keeps both the source and
    // the list, and the summary then has no deletion part.
    void answeringNoKeepsSourcesAndList() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        writeFile(a, "一\n二\n");
        w.ctrl_listSourceFilePath->addItem(a);
        pick(w.ctrl_comCuttingRulse, 1);
        pick(w.ctrl_comCuttingRenameRulse, 6);
        w.ctrl_ckbCuttingDeleteSource->setChecked(true);
        f.dialogs.answers = {Answer::No};
        w.ctrl_butCuttingStar->click();
        QCOMPARE(readAll(f.path(QStringLiteral("01.txt"))), QByteArray("一\r\n"));
        QCOMPARE(readAll(f.path(QStringLiteral("02.txt"))), QByteArray("二\r\n"));
        QCOMPARE(readAll(a), QByteArray("一\n二\n"));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        QCOMPARE(f.dialogs.boxes.last().text, QStringLiteral("成功将1个文件分割为2个文件！"));
        QCOMPARE(w.str_PreviewComment, QStringLiteral("文件分割：按行数分割（下方指定行数）"));
    }

    // The same path listed twice is split twice, so the pane shows four rows and the summary
    // counts 2 files cut into 4. Yet each piece path holds one line, the source is deleted once,
    // and both list entries go.
    void aSourceListedTwiceIsWrittenAndDeletedOnce() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        writeFile(a, "一\n二\n");
        w.ctrl_listSourceFilePath->addItem(a);
        w.ctrl_listSourceFilePath->addItem(a);
        pick(w.ctrl_comCuttingRulse, 1);
        pick(w.ctrl_comCuttingRenameRulse, 2);
        w.ctrl_ckbCuttingDeleteSource->setChecked(true);
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butCuttingStar->click();
        QCOMPARE(column(w.ctrl_tree, 4),
                 (QStringList{QStringLiteral("01 a.txt"), QStringLiteral("02 a.txt"),
                              QStringLiteral("01 a.txt"), QStringLiteral("02 a.txt")}));
        QCOMPARE(readAll(f.path(QStringLiteral("01 a.txt"))), QByteArray("一\r\n"));
        QCOMPARE(readAll(f.path(QStringLiteral("02 a.txt"))), QByteArray("二\r\n"));
        QVERIFY(!QFile::exists(a));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 0);
        QCOMPARE(f.dialogs.boxes.size(), 2);
        QCOMPARE(f.dialogs.boxes[1].text, QStringLiteral("成功将2个文件分割为4个文件！"));
    }

    // Every case must stop before any write. That means exactly one box, no new file in the
    // folder, an unchanged source, and the scripted Yes never consumed by a question.
    void refusalsAskNothingAndWriteNothing() {
        struct Case {
            const char* name;
            int rule, naming;
            bool listed;
            QString folder;  // output folder; empty: the sources' own
            QString count;   // typed into the chapter count
            QString kind, title, text;
        };
        const Case cases[] = {
            {"empty list",
             0,
             5,
             false,
             {},
             QStringLiteral("1"),
             QStringLiteral("information"),
             QStringLiteral("文件分割"),
             QStringLiteral("请加入要分割的文件！")},
            {"no output folder", 0, 5, true, QStringLiteral("x"), QStringLiteral("1"),
             QStringLiteral("information"), QStringLiteral("文件分割"),
             QStringLiteral("请指定输入文件夹！")},
            {"lines named by title",
             1,
             4,
             true,
             {},
             QStringLiteral("1"),
             QStringLiteral("warning"),
             QStringLiteral("按行分割"),
             QStringLiteral("按行分割时不能以章节名来命名！")},
            {"characters named by title",
             2,
             5,
             true,
             {},
             QStringLiteral("1"),
             QStringLiteral("warning"),
             QStringLiteral("按字符分割"),
             QStringLiteral("按字符数分割时不能以章节名来命名！")},
            {"count not a number",
             0,
             5,
             true,
             {},
             QStringLiteral("abc"),
             QStringLiteral("information"),
             QStringLiteral("文件分割"),
             QStringLiteral("“abc”不是有效的数字！")},
            {"a piece on its own source",
             0,
             4,
             true,
             {},
             QStringLiteral("1"),
             QStringLiteral("error"),
             QStringLiteral("文件分割"),
             QStringLiteral("分割文件会覆盖列表中的文件，未写入任何文件：\n")},
        };
        for (const Case& c : cases) {
            WindowFixture f;
            rerurireva& w = f.start();
            const QString source = f.path(QStringLiteral("第一章.txt"));
            writeFile(source, "第一章\n甲\n");
            if (c.listed) {
                w.ctrl_listSourceFilePath->addItem(source);
            }
            pick(w.ctrl_comCuttingRulse, c.rule);
            pick(w.ctrl_comCuttingRenameRulse, c.naming);
            // A non-empty folder unchecks the output-source box and types that text, for example
            // "x", into the now enabled output folder field.
            if (!c.folder.isEmpty()) {
                w.ctrl_ckbCuttingOutputSource->click();
                w.ctrl_textCuttingOutputFolder->setText(c.folder);
            }
            // The count is typed into the spin box's line edit rather than set as a value, so a
            // text such as "abc" reaches the window exactly as typed.
            w.ctrl_spbCuttingArticleNumber->findChild<QLineEdit*>()->setText(c.count);
            w.ctrl_ckbCuttingDeleteSource->setChecked(true);
            f.dialogs.answers = {Answer::Yes};
            // The file listing must be the same after the click, so not even part of a piece may
            // have been written.
            const QStringList before = f.dir().entryList(QDir::Files);
            w.ctrl_butCuttingStar->click();
            QVERIFY2(f.dialogs.boxes.size() == 1, c.name);
            QCOMPARE(f.dialogs.boxes[0].kind, c.kind);
            QCOMPARE(f.dialogs.boxes[0].title, c.title);
            // The texts are compared by prefix, because the overwrite message goes on with the
            // paths involved.
            QVERIFY2(f.dialogs.boxes[0].text.startsWith(c.text), c.name);
            QCOMPARE(f.dir().entryList(QDir::Files), before);
            QCOMPARE(readAll(source), QByteArray("第一章\n甲\n"));
        }
    }

    // Both sources are cut into pieces, then b.txt is changed before it is deleted. Only a.txt
    // goes; b.txt stays listed, keeps its added line, and gets its own warning between the
    // question and the summary.
    void aSourceChangedBeforeItsDeletionIsKeptListedAndNamed() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        const QString b = f.path(QStringLiteral("b.txt"));
        writeFile(a, "第一章 起\n甲\n");
        writeFile(b, "第二章 承\n乙\n");
        w.ctrl_listSourceFilePath->addItem(a);
        w.ctrl_listSourceFilePath->addItem(b);
        w.ctrl_ckbCuttingDeleteSource->setChecked(true);
        f.dialogs.answers = {Answer::Yes};
        const QString firstPiece = f.path(QStringLiteral("01 第一章 起.txt"));
        // Another program appends to b.txt once the pieces are written, as
        // the deletion begins.
        w.setProgressHookForTesting(
            [firstPiece, b](const RunProgress& progress, const std::atomic<bool>&) {
                // The three conditions together single out the report made while a.txt is current,
                // with nothing done yet, and after the first piece exists.
                if (QFile::exists(firstPiece) && progress.done == 0 &&
                    progress.current.ends_with("a.txt")) {
                    std::ofstream(b.toStdString(), std::ios::app) << "后来写的\n";
                }
            });
        w.ctrl_butCuttingStar->click();

        QCOMPARE(readAll(f.path(QStringLiteral("02 第二章 承.txt"))),
                 QByteArray("第二章 承\r\n乙\r\n"));
        QVERIFY(!QFile::exists(a));
        QCOMPARE(readAll(b), QByteArray("第二章 承\n乙\n后来写的\n"));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        QCOMPARE(w.ctrl_listSourceFilePath->item(0)->text(), b);
        // The three boxes are the delete question, the warning about b.txt, and the summary.
        QCOMPARE(f.dialogs.boxes.size(), 3);
        QCOMPARE(f.dialogs.boxes[1],
                 (Box{QStringLiteral("warning"), QStringLiteral("分割文件"),
                      QStringLiteral("“%1”在分割期间被其他程序改动，未删除").arg(b)}));
        QCOMPARE(f.dialogs.boxes[2].title, QStringLiteral("分割文件"));
    }

    // Rule 1 with naming 6 plans 01.txt and 02.txt. 02.txt already exists and is read-only, so a
    // piece fails, which means a single error box, no delete question and no source deleted.
    void aFailedPieceAsksNothing() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString a = f.path(QStringLiteral("a.txt"));
        writeFile(a, "一\n二\n");
        // Marked read-only: not replaced, also for root.
        writeFile(f.path(QStringLiteral("02.txt")), "别人的\n");
        QVERIFY(QFile::setPermissions(f.path(QStringLiteral("02.txt")), QFile::ReadOwner));
        w.ctrl_listSourceFilePath->addItem(a);
        pick(w.ctrl_comCuttingRulse, 1);
        pick(w.ctrl_comCuttingRenameRulse, 6);
        w.ctrl_ckbCuttingDeleteSource->setChecked(true);
        f.dialogs.answers = {Answer::Yes};
        w.ctrl_butCuttingStar->click();
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QStringLiteral("error"));
        QVERIFY(f.dialogs.boxes[0].text.startsWith(
            QStringLiteral("有1个分割文件未能写入，源文件均未删除：")));
        QVERIFY(f.dialogs.boxes[0].text.contains(f.path(QStringLiteral("01.txt"))));
        QCOMPARE(readAll(a), QByteArray("一\n二\n"));
        QCOMPARE(w.ctrl_listSourceFilePath->count(), 1);
        // The pane shows the pieces written, under their planned numbers,
        // and no others.
        QCOMPARE(readAll(f.path(QStringLiteral("02.txt"))), QByteArray("别人的\n"));
        QStringList written;
        // The expected column lists 01.txt only if that file holds its piece, so the check holds
        // whether or not it was written.
        if (readAll(f.path(QStringLiteral("01.txt"))) == QByteArray("一\r\n")) {
            written << QStringLiteral("01.txt");
        }
        QCOMPARE(column(w.ctrl_tree, 4), written);
    }
};

}  // namespace

QTEST_MAIN(SplitTabTest)
#include "split_test.moc"
