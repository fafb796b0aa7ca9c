#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QPoint;
class QRect;
class QWidget;

namespace quillmark {

// A control's help popup: shown at once when the pointer enters the control,
// removed when it leaves. One object serves one control.
class ToolTip {
  public:
    explicit ToolTip(QWidget* widget);
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    void showtip(const QString& text);
    void hidetip();

    QWidget* widget;             // the control served; not owned
    QPointer<QLabel> tipwindow;  // the popup while it is shown
    QString text;                // the text last passed to showtip
};

// Binds a new tooltip with a fixed text to the control's pointer enter and
// leave, replacing (and closing) the one it had. An empty text shows nothing.
// The binding goes away with the control.
void attachToolTip(QWidget* widget, const QString& text);

// The tooltip the control's events reach now, or nullptr.
ToolTip* toolTipOf(const QWidget* widget);
// The text the control's tooltip shows; empty when it has none.
QString toolTipText(const QWidget* widget);

// The box of the control's insertion cursor, relative to the control; all
// zeros for a control without one (a button, a check box).
QRect insertionCursorBox(const QWidget* widget);

// Where a popup for the control starts on the screen.
QPoint toolTipPosition(const QWidget* widget);

}  // namespace quillmark
