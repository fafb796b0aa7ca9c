#pragma once

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quillmark {

class FreeSpinBox;

// Gives a control its member's name, by which tests and tooltips find it.
template <typename Widget>
Widget* named(Widget* widget, const char* member) {
    widget->setObjectName(QString::fromLatin1(member));
    return widget;
}

// Rows of a list or table high enough for their whole text (see
// wholeLineHeight): a file name's "_" is never cut off.
class WholeTextRows : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A label in the "宋体" 9 face at (x, y), as wide as its text.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int height = 18);

// An editable drop-down in the "宋体" 9 face whose typed text is taken as it
// is: never added to the entries, never completed. An entry selected, by the
// program or picked by the user, shows from its start.
QComboBox* makeEditableComboBox(QWidget* parent, const char* member, const QRect& box);
// A read-only drop-down in the "宋体" 9 face.
QComboBox* makeReadOnlyComboBox(QWidget* parent, const char* member, const QRect& box);
// A one-line entry in the "宋体" 9 face.
QLineEdit* makeEntry(QWidget* parent, const char* member, const QRect& box);
// Puts a text into an entry shown from its start, as every text the program
// puts into a field is: Qt leaves the insertion point at the end, which
// scrolls the beginning of a long text out of sight.
void setEntryText(QLineEdit* entry, const QString& text);
// A button in the "宋体" 9 face.
QPushButton* makeButton(QWidget* parent, const char* member, const char* caption, const QRect& box);
// A multi-line field in the "宋体" 9 face that does not wrap, its vertical
// scroll bar always shown, and its horizontal one too when asked.
QPlainTextEdit* makeTextField(QWidget* parent, const char* member, const QRect& box,
                              bool horizontalBar);
// A check box in the "宋体" 9 face at (x, y), as wide as its caption.
QCheckBox* makeCheckBox(QWidget* parent, const char* member, const char* caption, int x, int y,
                        int height, bool checked = false);
// A spin box; it keeps the toolkit's default font.
FreeSpinBox* makeSpinBox(QWidget* parent, const char* member, const QRect& box, long long minimum,
                         long long maximum, long long value);

// A multi-line field's text exactly as typed: no-break spaces stay (Qt's
// plain-text view turns them into spaces), typed line breaks are "\n".
std::u32string typedText(const QPlainTextEdit* field);

// Text between the core (code points or UTF-8) and the controls.
QString toQString(std::u32string_view text);
QString toQString(std::string_view utf8);
std::u32string toU32(const QString& text);

}  // namespace quillmark
