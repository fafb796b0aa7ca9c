// The preview pane: opening and closing, the six modes, apply and caption.
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::WindowFixture;

namespace {

// Checks the preview pane of the rerurireva window: where it sits, how showPreview opens it by
// widening the window from 570 to 1200 pixels, and how each mode sets the tree's columns and
// widths and the apply button's caption, enabled state and tooltip. showPreview takes a mode
// number, rows of cell texts and an optional caption, where std::nullopt keeps the caption already
// shown. The helpers read headings, column widths and column texts back from the tree, and fitted
// turns a mode's nominal widths into the widths the table shows. These three texts are the apply
// button's tooltips in rename, watermark and code modes.
const QString kRenameTip = QStringLiteral("检查上表无误后开始更名");
const QString kWatermarkTip = QStringLiteral("开始往文件里插入水印");
const QString kCodeTip = QStringLiteral(
    "为保证文本文件在操作时不出现编码错误\n上表中如出现【需转码】时请进行转码操作！\n"
    "请检查上表不存在乱码情况再转码");

QStringList headings(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->columnCount(); ++i) {
        texts << tree->headerItem()->text(i);
    }
    return texts;
}

QList<int> widths(const QTreeWidget* tree) {
    QList<int> out;
    for (int i = 0; i < tree->columnCount(); ++i) {
        out << tree->columnWidth(i);
    }
    return out;
}

// The columns' own widths as the table shows them: each at least as wide as
// its heading, and the widest giving way so that all fit beside the scroll
// bar.
QList<int> fitted(const QTreeWidget* tree, QList<int> widths) {
    int total = 0;
    for (int i = 0; i < widths.size(); ++i) {
        // A column narrower than its heading is widened to the header's size hint, and the added
        // pixels count toward the total.
        widths[i] = std::max(widths[i], tree->header()->sectionSizeHint(i));
        total += widths[i];
    }
    // 620 is the tree's width; the frame on both sides and the vertical scroll bar take the rest.
    // With a 1 pixel frame and a 16 pixel bar, the viewport would be 602.
    const int viewport = 620 - 2 * tree->frameWidth() -
                         tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    // Only the widest column gives way, by the whole overflow; on a tie max_element picks the
    // first, so split mode's 50, 235, 60, 40, 235 (total 620) narrows column 1, to 217 with the
    // 602 above.
    if (total > viewport) {
        *std::max_element(widths.begin(), widths.end()) -= total - viewport;
    }
    return widths;
}

// Texts of one column across all top-level rows, in order.
QStringList rowTexts(const QTreeWidget* tree, int column) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        texts << tree->topLevelItem(i)->text(column);
    }
    return texts;
}

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT

  private slots:
    // Before any preview the pane is already laid out in rename mode, with the apply button
    // enabled.
    void startsClosedInRenameMode() {
        WindowFixture f;
        rerurireva& w = f.start();
        QCOMPARE(w.ctrl_tree->geometry(), QRect(575, 5, 620, 505));
        QVERIFY(!w.ctrl_tree->rootIsDecorated());
        QCOMPARE(w.ctrl_tree_Sb->orientation(), Qt::Vertical);
        QVERIFY(w.ctrl_tree->isAncestorOf(w.ctrl_tree_Sb));
        QCOMPARE(headings(w.ctrl_tree),
                 QStringList({QStringLiteral("文件位置"), QStringLiteral("原文件名"),
                              QStringLiteral("新文件名"), QStringLiteral("扩展名"),
                              QStringLiteral("成功 ")}));
        // Rename widths total 560, so only a column narrower than its heading can change.
        QCOMPARE(widths(w.ctrl_tree), fitted(w.ctrl_tree, {150, 165, 165, 50, 30}));
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始更名"));
        QVERIFY(w.ctrl_butApplication->isEnabled());
        QCOMPARE(quillmark::toolTipText(w.ctrl_butApplication), kRenameTip);
        QCOMPARE(w.ctrl_butApplication->geometry(), QRect(1090, 516, 88, 28));
        QCOMPARE(w.ctrl_butRenameExtensionWindow->geometry(), QRect(990, 516, 88, 28));
        QCOMPARE(w.ctrl_butRenameExtensionWindow->text(), QStringLiteral("关闭预览"));
        QCOMPARE(quillmark::toolTipText(w.ctrl_butRenameExtensionWindow), QString());
        // Everything of the pane lies right of the narrow window.
        QVERIFY(w.ctrl_labPreviewComment->x() >= 575);
        QVERIFY(w.ctrl_butRenameExtensionWindow->x() >= 575);
    }

    // bool_PreviewWindow reads false while the pane is open and true after closing; closing keeps
    // rows, mode, caption and button text, and the next showPreview widens the window again.
    void showingResultsOpensThePaneAndClosingKeepsEverything() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.showPreview(quillmark::INT_PREVIEW_REPLACE,
                      {{QStringLiteral("a.txt"), QStringLiteral("3"), QStringLiteral("x"),
                        QStringLiteral("y")}},
                      QStringLiteral("替换预览"));
        // Open means a fixed 1200 by 550 window: minimum and maximum match, so it cannot be
        // resized.
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(w.root.minimumSize(), QSize(1200, 550));
        QCOMPARE(w.root.maximumSize(), QSize(1200, 550));
        QCOMPARE(w.bool_PreviewWindow, false);

        // The close button shrinks the window to a fixed 570 by 550.
        QTest::mouseClick(w.ctrl_butRenameExtensionWindow, Qt::LeftButton);
        QCOMPARE(w.root.size(), QSize(570, 550));
        QCOMPARE(w.root.minimumSize(), QSize(570, 550));
        QCOMPARE(w.root.maximumSize(), QSize(570, 550));
        QCOMPARE(w.bool_PreviewWindow, true);
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 1);
        QCOMPARE(w.int_PreviewWindowState, quillmark::INT_PREVIEW_REPLACE);
        QCOMPARE(w.str_PreviewComment, QStringLiteral("替换预览"));
        QCOMPARE(w.ctrl_butApplication->text(), QStringLiteral("开始替换"));

        // The new rename row replaces the replace-mode row, and the pane opens again.
        w.showPreview(quillmark::INT_PREVIEW_RENAME,
                      {{QStringLiteral("/d"), QStringLiteral("old"), QStringLiteral("new"),
                        QStringLiteral("txt"), QString()}},
                      std::nullopt);
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(rowTexts(w.ctrl_tree, 1), QStringList{QStringLiteral("old")});
    }

    // A second showPreview while open keeps the 1200 width, drops the two old rows for the new
    // one, and std::nullopt keeps the earlier caption.
    void showingResultsWhileOpenKeepsTheSizeAndReplacesTheRows() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QList<QStringList> first = {{QStringLiteral("1"), QStringLiteral("甲")},
                                          {QStringLiteral("2"), QStringLiteral("乙")}};
        w.showPreview(quillmark::INT_PREVIEW_WATERMARK, first, QStringLiteral("水印预览"));
        w.showPreview(quillmark::INT_PREVIEW_WATERMARK,
                      {{QStringLiteral("1"), QStringLiteral("丙")}}, std::nullopt);
        QCOMPARE(w.root.size(), QSize(1200, 550));
        QCOMPARE(rowTexts(w.ctrl_tree, 1), QStringList{QStringLiteral("丙")});
        QCOMPARE(w.str_PreviewComment, QStringLiteral("水印预览"));  // no new caption given
    }

    // Fifty rows in split mode appear in the order given, each a top-level item with no children.
    void rowsKeepTheirOrder() {
        WindowFixture f;
        rerurireva& w = f.start();
        QList<QStringList> rows;
        for (int i = 0; i < 50; ++i) {
            rows.append({QString::number(i), QStringLiteral("源"), QString::number(i * 10),
                         QString::number(i + 1), QStringLiteral("新 %1").arg(i)});
        }
        w.showPreview(quillmark::INT_PREVIEW_CUTTING, rows, QStringLiteral("分割"));
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 50);
        QCOMPARE(w.ctrl_tree->topLevelItem(0)->text(0), QStringLiteral("0"));
        QCOMPARE(w.ctrl_tree->topLevelItem(49)->text(4), QStringLiteral("新 49"));
        QCOMPARE(w.ctrl_tree->topLevelItem(0)->childCount(), 0);
    }

    // Each row lists the modes shown in turn, then what the last one should leave: headings,
    // nominal widths fed to fitted, button caption, enabled state and tooltip. By the row names, 1
    // is rename, 2 replace, 3 watermark, 4 merge, 5 split and 6 code.
    void switchingModes_data() {
        QTest::addColumn<QList<int>>("modes");  // shown in this order
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<int>>("columnWidths");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");

        const QStringList rename = {QStringLiteral("文件位置"), QStringLiteral("原文件名"),
                                    QStringLiteral("新文件名"), QStringLiteral("扩展名"),
                                    QStringLiteral("成功 ")};
        const QStringList replace = {QStringLiteral("文件路径"), QStringLiteral("匹配位置"),
                                     QStringLiteral("查找内容"), QStringLiteral("替换内容")};
        const QStringList watermark = {QStringLiteral("序号"), QStringLiteral("水印效果")};
        const QStringList cutting = {QStringLiteral("序号"), QStringLiteral("源文件名"),
                                     QStringLiteral("分割位置"), QStringLiteral("分割号"),
                                     QStringLiteral("新文件名 ")};
        const QStringList code = {QStringLiteral("文本路径"), QStringLiteral("文本片断"),
                                  QStringLiteral("编码"), QStringLiteral("备注")};

        // Together the rows show: 1 and 3 enable the button and 2 and 5 disable it, 6 keeps the
        // state it finds, only 1, 3 and 6 set a tooltip, and 4 after 5 changes neither columns,
        // caption, state nor tooltip.
        QTest::newRow("rename") << QList<int>{1} << rename << QList<int>{150, 165, 165, 50, 30}
                                << QStringLiteral("开始更名") << true << kRenameTip;
        QTest::newRow("replace keeps the rename tooltip")
            << QList<int>{2} << replace << QList<int>{170, 30, 180, 180}
            << QStringLiteral("开始替换") << false << kRenameTip;
        // Watermark widths sum to 620, the whole tree width, so once the scroll bar takes its
        // share the 588 column narrows.
        QTest::newRow("watermark") << QList<int>{3} << watermark << QList<int>{32, 588}
                                   << QStringLiteral("开始插入") << true << kWatermarkTip;
        QTest::newRow("split after watermark keeps its tooltip")
            << QList<int>{3, 5} << cutting << QList<int>{50, 235, 60, 40, 235}
            << QStringLiteral("开始分割") << false << kWatermarkTip;
        QTest::newRow("code keeps the state it found")
            << QList<int>{2, 6} << code << QList<int>{150, 340, 70, 60}
            << QStringLiteral("开始转码") << false << kCodeTip;
        QTest::newRow("merge keeps columns, caption and state")
            << QList<int>{5, 4} << cutting << QList<int>{50, 235, 60, 40, 235}
            << QStringLiteral("开始分割") << false << kRenameTip;
        QTest::newRow("rename after watermark")
            << QList<int>{3, 1} << rename << QList<int>{150, 165, 165, 50, 30}
            << QStringLiteral("开始更名") << true << kRenameTip;
        QTest::newRow("three tooltips, the last one counts")
            << QList<int>{1, 3, 6} << code << QList<int>{150, 340, 70, 60}
            << QStringLiteral("开始转码") << true << kCodeTip;
    }

    // Every mode is shown with the same one-row, two-cell content, then the state left by the last
    // mode is compared.
    void switchingModes() {
        QFETCH(QList<int>, modes);
        QFETCH(QStringList, columns);
        QFETCH(QList<int>, columnWidths);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        WindowFixture f;
        rerurireva& w = f.start();
        for (const int mode : modes) {
            w.showPreview(mode, {{QStringLiteral("a"), QStringLiteral("b")}}, std::nullopt);
        }
        QCOMPARE(w.int_PreviewWindowState, modes.last());
        QCOMPARE(headings(w.ctrl_tree), columns);
        QCOMPARE(widths(w.ctrl_tree), fitted(w.ctrl_tree, columnWidths));
        QCOMPARE(w.ctrl_butApplication->text(), caption);
        QCOMPARE(w.ctrl_butApplication->isEnabled(), enabled);
        QCOMPARE(quillmark::toolTipText(w.ctrl_butApplication), tooltip);
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 1);  // only the last operation's rows
    }

    // Rename, watermark and code are the modes that, shown first, leave the button enabled.
    void applyDisablesTheButtonInEveryMode_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("rename") << quillmark::INT_PREVIEW_RENAME;
        QTest::newRow("watermark") << quillmark::INT_PREVIEW_WATERMARK;
        QTest::newRow("code") << quillmark::INT_PREVIEW_CODE;
    }

    void applyDisablesTheButtonInEveryMode() {
        QFETCH(int, mode);
        WindowFixture f;
        rerurireva& w = f.start();
        w.showPreview(mode, {{QStringLiteral("a")}}, QStringLiteral("说明"));
        w.ctrl_butApplication->setEnabled(true);  // as the operation leaves it
        const QString caption = w.ctrl_butApplication->text();
        // A click on apply disables the button and changes nothing else: caption, mode and rows
        // stay.
        QTest::mouseClick(w.ctrl_butApplication, Qt::LeftButton);
        QVERIFY(!w.ctrl_butApplication->isEnabled());
        QCOMPARE(w.ctrl_butApplication->text(), caption);
        QCOMPARE(w.int_PreviewWindowState, mode);
        QCOMPARE(w.ctrl_tree->topLevelItemCount(), 1);
    }

    // The narrow columns keep their widths; a cell they cut shows its whole
    // text when the pointer rests on it, and a cell shown whole shows none.
    void aCutCellShowsItsWholeTextInATooltip() {
        WindowFixture f;
        rerurireva& w = f.start();
        const QString path =
            QStringLiteral("/home/用户/小说/一个很长的文件夹名字/第一部 长长的书名.txt");
        const QString found = QStringLiteral("<b>宋江</b>道：“小可宋江，今日在此与众位兄弟相会。”");
        w.showPreview(quillmark::INT_PREVIEW_REPLACE,
                      {{path, QStringLiteral("123456789012345"), found, QStringLiteral("x")}},
                      std::nullopt);
        // The window is shown and exposed so the cells have real geometry for visualRect and a
        // tooltip can appear.
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // Replace widths total 560, so columns 0 to 2 at 170, 30 and 180 cut these texts, while x
        // fits in column 3.
        QCOMPARE(widths(w.ctrl_tree), fitted(w.ctrl_tree, {170, 30, 180, 180}));
        // tipAt first hides any tooltip and waits until it is gone, returning a marker text if it
        // stays, so a result cannot come from an earlier cell.
        const auto tipAt = [&](int column) {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
                return QStringLiteral("<an earlier tooltip stays>");
            }
            QWidget* viewport = w.ctrl_tree->viewport();
            const QModelIndex index = w.ctrl_tree->model()->index(0, column);
            const QPoint at = w.ctrl_tree->visualRect(index).center();
            // A ToolTip help event at the cell's centre, sent to the viewport, is what the pointer
            // resting there would produce.
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The path has none of <, > or &, so toHtmlEscaped leaves it unchanged; the check passes
        // with or without escaping.
        QVERIFY2(tipAt(0).contains(path.toHtmlEscaped()), qPrintable(tipAt(0)));
        QVERIFY(tipAt(1).contains(QStringLiteral("123456789012345")));
        // A text that looks like markup shows as it reads.
        QVERIFY(tipAt(2).contains(found.toHtmlEscaped()));
        // x fits its column, so no tooltip shows.
        QVERIFY(tipAt(3).isEmpty());
        QToolTip::hideText();
    }

    // A caption wider than the free space keeps its one-line height and runs under the apply
    // button instead of wrapping.
    void aLongCaptionRunsBeneathTheButtons() {
        WindowFixture f;
        rerurireva& w = f.start();
        // Eight copies of a nine-character text, wider than the 410 pixels checked below.
        const QString caption = QStringLiteral("文件名繁体转简体：").repeated(8);
        w.showPreview(quillmark::INT_PREVIEW_RENAME, {}, caption);
        QLabel* label = w.ctrl_labPreviewComment;
        QCOMPARE(label->text(), caption);
        // The label keeps its place at 580, 518 and its height of 18; only its width grows with
        // the text.
        QCOMPARE(label->pos(), QPoint(580, 518));
        QCOMPARE(label->height(), 18);
        QVERIFY(label->width() > 410);
        QVERIFY(label->geometry().intersects(w.ctrl_butApplication->geometry()));
        // The buttons were created after the label, so they lie above it.
        QCOMPARE(w.root.childAt(w.ctrl_butApplication->geometry().center()),
                 static_cast<QWidget*>(w.ctrl_butApplication));
    }

    // The label's width follows its text: a longer caption is wider, and this one stays under the
    // 410 pixels the long caption exceeds.
    void aShortCaptionTakesItsOwnWidth() {
        WindowFixture f;
        rerurireva& w = f.start();
        w.setPreviewComment(QStringLiteral("短"));
        const int narrow = w.ctrl_labPreviewComment->width();
        w.setPreviewComment(QStringLiteral("长一些的说明文字"));
        QVERIFY(w.ctrl_labPreviewComment->width() > narrow);
        QVERIFY(w.ctrl_labPreviewComment->width() < 410);
    }
};

// QTEST_MAIN supplies main, creating the QApplication and running each private slot, with its
// _data rows, as a test.
QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
