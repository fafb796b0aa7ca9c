// The tooltip popups: shown at once on entry, removed on leaving, placed from
// the insertion cursor, one per control, also on disabled controls.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/rerurireva.h"
#include "app/tool_tip.h"
#include "ui/window_fixture.h"

using quillmark::rerurireva;
using quillmark::testkit::WindowFixture;

namespace {

// The tooltip popups are visible top-level QLabel windows named "tipwindow". A hidden one is not
// counted.
QList<QLabel*> shownPopups() {
    QList<QLabel*> popups;

    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->objectName() == QStringLiteral("tipwindow") && label->isVisible()) {
            popups.append(label);
        }
    }
    return popups;
}

// Moves the pointer onto a control, as a user would.
void pointAt(QWidget* widget, QPoint at = QPoint(3, 3)) {
    QTest::mouseMove(widget, at);
    QApplication::processEvents();
}

// Moves the pointer to a spot of the window that carries no tooltip.
void pointAway(rerurireva& w) {
    // This spot in the source list's viewport is the place controlsWithoutTooltipShowNothing
    // checks to show no popup.
    pointAt(w.ctrl_listSourceFilePath->viewport(), QPoint(20, 20));
}

// Delivers a click at a screen spot as a window system does: to the topmost
// window there that takes input (later windows lie above earlier ones).
void clickOnScreen(QPoint global) {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Walks from last to first so the topmost window at the spot wins. Windows flagged transparent
    // for input are skipped, which lets a click pass through such a popup.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWindow* window = *it;
        if (window->isVisible() && !window->flags().testFlag(Qt::WindowTransparentForInput) &&
            window->geometry().contains(global)) {
            QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(global));
            return;
        }
    }
    // Reached only when no visible, input-taking window covers the spot.
    QFAIL("no window at the spot");
}

// Counts the presses a widget receives.
class PressCounter : public QObject {
  public:
    explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        // Returning false lets the press go on to the widget, so counting it changes nothing.
        return false;
    }
};

// Swallows the Leave events a widget would get, as a window system does that
// lost track of the pointer while a drop-down's list had it. Installed after
// the tooltip's binding, it sees them first.
class LeaveEater : public QObject {
  public:
    explicit LeaveEater(QWidget* widget) { widget->installEventFilter(this); }

  protected:
    // Returning true stops a Leave event here; every other event passes on.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Leave; }
};

}  // namespace

// init and cleanup run around each test slot. Every test therefore gets a fresh window at 40,30,
// shown and exposed, with the pointer moved off any tooltip first.
class ToolTipTest : public QObject {
    Q_OBJECT

  private:
    WindowFixture* fixture_ = nullptr;
    rerurireva* w_ = nullptr;

  private slots:
    void init() {
        fixture_ = new WindowFixture;
        w_ = &fixture_->start();
        w_->root.move(40, 30);
        w_->root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w_->root));
        // The pointer may still rest where the previous test left it.
        QApplication::processEvents();
        pointAway(*w_);
        QVERIFY(shownPopups().isEmpty());
    }

    void cleanup() {
        // Moving the pointer away before the window is deleted leaves no popup for the next init
        // to find.
        pointAway(*w_);
        delete fixture_;
        fixture_ = nullptr;
        w_ = nullptr;
    }

    void enteringShowsAndLeavingHides() {
        QPushButton* button = w_->ctrl_butFolderAdd;
        pointAt(button);
        const QList<QLabel*> popups = shownPopups();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0]->text(), QStringLiteral("【加入目录】\n指定文件夹按过滤条件批量加入"));
        // Only the horizontal alignment bits are compared; the vertical ones are masked off.
        QCOMPARE(popups[0]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        // A height of more than two lines shows that the newline in the text produced a second
        // line.
        QVERIFY(popups[0]->height() > 2 * popups[0]->fontMetrics().height());  // two lines
        pointAway(*w_);
        QVERIFY(shownPopups().isEmpty());
    }

    void aButtonsPopupStartsTwentySevenPixelsRightAndBelow() {
        QPushButton* button = w_->ctrl_butFilesOpen;
        pointAt(button, QPoint(10, 10));
        const QList<QLabel*> popups = shownPopups();
        QCOMPARE(popups.size(), 1);
        // The pointer sits at 10,10, yet the popup is at the button's top-left plus 27,27, so a
        // button's popup does not follow the pointer.
        QCOMPARE(popups[0]->pos(), button->mapToGlobal(QPoint(0, 0)) + QPoint(27, 27));
    }

    void enteringAgainShowsNoSecondPopup() {
        QPushButton* button = w_->ctrl_butFileAdd;
        pointAt(button, QPoint(3, 3));
        pointAt(button, QPoint(20, 20));
        // A synthetic Enter, sent while the popup is already shown, must not open a second one.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(shownPopups().size(), 1);
    }

    void anEmptyTextShowsNothing() {
        // An empty text given to createToolTip leaves the control with no popup.
        w_->createToolTip(w_->ctrl_butFileAdd, QString());
        pointAt(w_->ctrl_butFileAdd);
        QVERIFY(shownPopups().isEmpty());
    }

    void controlsWithoutTooltipShowNothing() {
        pointAt(w_->ctrl_butRegularHelp);
        QVERIFY(shownPopups().isEmpty());
        pointAt(w_->ctrl_listSourceFilePath->viewport());
        QVERIFY(shownPopups().isEmpty());
    }

    void aDisabledControlStillShowsItsTooltip() {
        w_->showPreview(quillmark::INT_PREVIEW_REPLACE, {}, std::nullopt);  // disables apply
        QApplication::processEvents();
        QVERIFY(!w_->ctrl_butApplication->isEnabled());
        pointAt(w_->ctrl_butApplication);
        const QList<QLabel*> popups = shownPopups();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups[0]->text(), QStringLiteral("检查上表无误后开始更名"));
        // The popup itself stays enabled while its control is disabled.
        QVERIFY(popups[0]->isEnabled());  // drawn in normal colours
        pointAt(w_->ctrl_butRenameExtensionWindow);
        QVERIFY(shownPopups().isEmpty());
    }

    void onlyTheLastAttachedTooltipShows() {
        // Each preview mode gives the apply button a tooltip; after three in a row, only the last
        // one's text may show, as a single popup.
        for (const int mode : {quillmark::INT_PREVIEW_RENAME, quillmark::INT_PREVIEW_WATERMARK,
                               quillmark::INT_PREVIEW_CODE}) {
            w_->showPreview(mode, {}, std::nullopt);
        }
        QApplication::processEvents();
        pointAt(w_->ctrl_butApplication);
        const QList<QLabel*> popups = shownPopups();
        QCOMPARE(popups.size(), 1);
        QVERIFY(
            popups[0]->text().startsWith(QStringLiteral("为保证文本文件在操作时不出现编码错误\n")));
    }

    void replacingAShownTooltipClosesIt() {
        w_->showPreview(quillmark::INT_PREVIEW_RENAME, {}, std::nullopt);
        QApplication::processEvents();
        pointAt(w_->ctrl_butApplication);
        QCOMPARE(shownPopups().size(), 1);
        // Replacing the text while its popup is open closes that popup at once. The new text shows
        // on the next entry.
        w_->createToolTip(w_->ctrl_butApplication, QStringLiteral("新的说明"));
        QVERIFY(shownPopups().isEmpty());
        pointAway(*w_);
        pointAt(w_->ctrl_butApplication);
        QCOMPARE(shownPopups().value(0)->text(), QStringLiteral("新的说明"));
    }

    void aTextFieldsPopupFollowsTheInsertionPoint() {
        QComboBox* combo = w_->ctrl_comFileExtensionFilter;
        QLineEdit* edit = combo->lineEdit();
        const QString text = QStringLiteral("*.txt");
        edit->setText(text);
        const QPoint corner = combo->mapToGlobal(QPoint(0, 0));

        edit->setCursorPosition(0);
        pointAt(combo);
        QCOMPARE(shownPopups().size(), 1);
        const QPoint atStart = shownPopups()[0]->pos();
        pointAway(*w_);

        edit->setCursorPosition(static_cast<int>(text.size()));
        pointAt(combo);
        QCOMPARE(shownPopups().size(), 1);
        const QPoint atEnd = shownPopups()[0]->pos();

        // Moving the cursor from 0 to the end moves the popup right by the pixel advance of
        // "*.txt" in the field's font, and not at all vertically.
        QCOMPARE(atEnd.x() - atStart.x(), edit->fontMetrics().horizontalAdvance(text));
        QCOMPARE(atEnd.y(), atStart.y());
        // Right of the field's left edge, and below the cursor by 27 pixels.
        QVERIFY(atStart.x() >= corner.x() + edit->x() + 27);
        QVERIFY(atStart.y() > corner.y() + 27 + edit->fontMetrics().height() / 2);
        QVERIFY(atStart.y() <= corner.y() + combo->height() + 27);
    }

    void insertionBoxesOfOtherControls() {
        // A button has no insertion point, so its box is the empty rectangle at the origin.
        QCOMPARE(quillmark::insertionCursorBox(w_->ctrl_butFileAdd), QRect(0, 0, 0, 0));
        QPlainTextEdit field(&w_->root);
        field.setGeometry(10, 10, 200, 80);
        field.setPlainText(QStringLiteral("第一行\n第二行"));
        QTextCursor cursor = field.textCursor();
        cursor.movePosition(QTextCursor::End);
        field.setTextCursor(cursor);
        field.show();
        const QRect box = quillmark::insertionCursorBox(&field);
        QVERIFY(box.x() > 0);
        // With the cursor at the end of two lines, the box's top lies more than half a line down,
        // so it sits on the second line.
        QVERIFY(box.y() > field.fontMetrics().height() / 2);  // on the second line
        QVERIFY(box.height() > 0);
        QVERIFY(QRect(QPoint(0, 0), field.size()).contains(box.topLeft()));
    }

    void aDropDownsPopupGoesAwayOnceItsListWasUsed_data() {
        QTest::addColumn<QString>("member");
        QTest::newRow("套用规则") << QStringLiteral("ctrl_comRenameRules");
        QTest::newRow("扩展名过滤") << QStringLiteral("ctrl_comFileExtensionFilter");
        QTest::newRow("按正则表达式过滤") << QStringLiteral("ctrl_comFileRegularFilter");
    }

    // Runs once per row of the _data slot, each row naming a combo by its object name.
    void aDropDownsPopupGoesAwayOnceItsListWasUsed() {
        QFETCH(QString, member);
        auto* combo = w_->root.findChild<QComboBox*>(member);
        QVERIFY(combo);
        pointAt(combo);
        QTRY_COMPARE(shownPopups().size(), 1);

        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        // The list holds the pointer now, although it rests over the control.
        QTRY_VERIFY(shownPopups().isEmpty());

        const QPoint item = list->visualRect(list->model()->index(1, 0)).center();
        pointAt(list->viewport(), item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(combo->currentIndex(), 1);

        pointAt(combo);
        QTRY_COMPARE(shownPopups().size(), 1);
        // Even with every Leave eaten, the popup must go once the pointer is elsewhere, so hiding
        // it cannot rest on Leave alone.
        const LeaveEater lostTrack(combo);
        pointAway(*w_);
        QTRY_VERIFY(shownPopups().isEmpty());
    }

    void anEnterWhileThePointerIsElsewhereShowsNothing() {
        QComboBox* combo = w_->ctrl_comRenameRules;
        const QPointF inside(5, 5);
        QEnterEvent enter(inside, inside, combo->mapToGlobal(inside));
        // init moved the pointer onto a spot with no tooltip, so this Enter event on its own must
        // not show a popup.
        QApplication::sendEvent(combo, &enter);
        QVERIFY(shownPopups().isEmpty());
    }

    void aDialogTakingThePointerRemovesThePopup() {
        pointAt(w_->ctrl_butFileAdd);
        QTRY_COMPARE(shownPopups().size(), 1);
        QDialog dialog(&w_->root);
        dialog.setWindowModality(Qt::ApplicationModal);
        // The dialog opens to the right of the window, clear of the button, so it is the
        // application-modal dialog taking the pointer that must remove the popup.
        dialog.setGeometry(w_->root.geometry().right() + 20, 40, 120, 80);
        dialog.show();
        QTRY_VERIFY(shownPopups().isEmpty());
        dialog.hide();
    }

    void aClickOnTheCoveredSpotReachesTheControlBeneath() {
        pointAt(w_->ctrl_comRenameRules);
        QTRY_COMPARE(shownPopups().size(), 1);
        const QList<QLabel*> popups = shownPopups();
        const QPoint spot = popups[0]->geometry().center();
        // Finds the window's child under the popup's centre; childAt sees only the window's own
        // children, so the popup itself is never returned.
        QWidget* beneath = w_->root.childAt(w_->root.mapFromGlobal(spot));
        QVERIFY(qobject_cast<QLineEdit*>(beneath));  // one of the rename tab's entries
        PressCounter counter(beneath);
        clickOnScreen(spot);
        // The press must reach that line edit exactly once, so the popup window has to let input
        // through to what lies beneath it.
        QCOMPARE(counter.presses, 1);
    }

    void aPopupGoesAwayWithItsControl() {
        auto* button = new QPushButton(QStringLiteral("临时"), &w_->root);
        button->setGeometry(200, 300, 60, 24);
        button->show();
        w_->createToolTip(button, QStringLiteral("临时说明"));
        pointAt(button);
        QCOMPARE(shownPopups().size(), 1);
        QCOMPARE(shownPopups().first()->text(), QStringLiteral("临时说明"));
        // Deleting the control must take its popup with it.
        delete button;
        // The control now under the pointer may show its own tooltip.
        for (const QLabel* popup : shownPopups()) {
            QVERIFY(popup->text() != QStringLiteral("临时说明"));
        }
    }
};

QTEST_MAIN(ToolTipTest)
#include "tooltip_test.moc"
