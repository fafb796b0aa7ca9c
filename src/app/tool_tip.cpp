#include "app/tool_tip.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "app/fonts.h"

namespace quillmark {
namespace {

constexpr int kOffset = 27;
// How often a shown popup checks that the pointer is still over its control.
constexpr int kWatchIntervalMs = 100;

// Whether the pointer rests on the control and the control has it: not a
// drop-down's list, a menu or a dialog.
bool pointerIsOver(const QWidget* widget) {
    if (!widget->isVisible() || QApplication::activePopupWidget()) {
        return false;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window()) {
        return false;
    }
    return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

// Holds a control's ToolTip and feeds it the control's pointer events. As an
// event filter it also sees the events of a disabled control, which the
// control itself ignores. A Leave does not always come (after a drop-down's
// list or a dialog had the pointer, the window system may never send it), so
// a shown popup also watches the pointer itself.
class ToolTipBinding final : public QObject {
    Q_OBJECT

  public:
    ToolTipBinding(QWidget* widget, const QString& text)
        : QObject(widget), tip_(std::make_unique<ToolTip>(widget)), text_(text) {
        watch_.setInterval(kWatchIntervalMs);
        connect(&watch_, &QTimer::timeout, this, [this] {
            if (!tip_->tipwindow || !pointerIsOver(tip_->widget)) {
                hide();
            }
        });
        widget->installEventFilter(this);
    }

    ToolTip* tip() const { return tip_.get(); }
    const QString& text() const { return text_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == tip_->widget) {
            switch (event->type()) {
                case QEvent::Enter:
                    if (pointerIsOver(tip_->widget)) {
                        tip_->showtip(text_);
                        if (tip_->tipwindow) {
                            watch_.start();
                        }
                    }
                    break;
                case QEvent::Leave:
                case QEvent::Hide:
                    hide();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

  private:
    void hide() {
        watch_.stop();
        tip_->hidetip();
    }

    std::unique_ptr<ToolTip> tip_;
    QString text_;
    QTimer watch_;
};

ToolTipBinding* bindingOf(const QWidget* widget) {
    return widget->findChild<ToolTipBinding*>(QString(), Qt::FindDirectChildrenOnly);
}

// The box of the character at a line edit's insertion point, in `control`'s
// coordinates. The editor reports a rectangle centred on the cursor line;
// the character's box starts at that line.
QRect lineEditBox(const QLineEdit* edit, const QWidget* control) {
    const QRect around = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect box(around.x() + around.width() / 2, around.y(), 1, around.height());
    return box.translated(edit->mapTo(control, QPoint(0, 0)));
}

// A read-only drop-down has no editor; its insertion point is the start of
// the shown text.
QRect readOnlyComboBox(const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    const int height = combo->fontMetrics().height();
    return QRect(field.left(), field.center().y() - height / 2, 1, height);
}

QRect plainTextBox(const QPlainTextEdit* edit) {
    QRect box = edit->cursorRect().translated(edit->viewport()->mapTo(edit, QPoint(0, 0)));
    // A cursor scrolled out of view is kept at the field's nearest edge.
    const QRect area = edit->viewport()->geometry();
    box.moveTop(
        std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - box.height())));
    box.moveLeft(std::clamp(box.left(), area.left(), area.right()));
    return box;
}

}  // namespace

ToolTip::ToolTip(QWidget* w) : widget(w) {}

ToolTip::~ToolTip() {
    hidetip();
}

void ToolTip::showtip(const QString& newText) {
    text = newText;
    if (tipwindow || text.isEmpty()) {
        return;
    }
    const QPoint position = toolTipPosition(widget);
    // A child of the control's window rather than of the control, so that a
    // disabled control's popup is not drawn greyed out.
    // The popup only shows: clicks pass through it to what lies beneath, and
    // it never takes the keyboard.
    auto* label = new QLabel(widget->window(), Qt::ToolTip | Qt::FramelessWindowHint |
                                                   Qt::WindowTransparentForInput |
                                                   Qt::WindowDoesNotAcceptFocus);
    label->setObjectName(QStringLiteral("tipwindow"));
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(tooltipFont());
    label->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #ffffe0; border: 1px solid black; padding: 0px 1px; }"));
    label->setText(text);
    label->adjustSize();
    label->move(position);
    label->show();
    tipwindow = label;
}

void ToolTip::hidetip() {
    QLabel* popup = tipwindow.data();
    tipwindow.clear();
    delete popup;
}

void attachToolTip(QWidget* widget, const QString& text) {
    delete bindingOf(widget);
    new ToolTipBinding(widget, text);
}

ToolTip* toolTipOf(const QWidget* widget) {
    const ToolTipBinding* binding = bindingOf(widget);
    return binding ? binding->tip() : nullptr;
}

QString toolTipText(const QWidget* widget) {
    const ToolTipBinding* binding = bindingOf(widget);
    return binding ? binding->text() : QString();
}

QRect insertionCursorBox(const QWidget* widget) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return lineEditBox(edit, widget);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->lineEdit() ? lineEditBox(combo->lineEdit(), widget) : readOnlyComboBox(combo);
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        if (const auto* edit = spin->findChild<const QLineEdit*>()) {
            return lineEditBox(edit, widget);
        }
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return plainTextBox(text);
    }
    return QRect(0, 0, 0, 0);
}

QPoint toolTipPosition(const QWidget* widget) {
    const QRect box = insertionCursorBox(widget);
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    return QPoint(corner.x() + box.x() + kOffset, corner.y() + box.y() + box.height() + kOffset);
}

}  // namespace quillmark

#include "tool_tip.moc"
