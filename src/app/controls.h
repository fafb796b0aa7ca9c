#pragma once

#include <QRect>
#include <QString>

#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace quillmark {

// A label in the "宋体" 9 face at (x, y), as wide as its text, 18 high.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y);

// An editable drop-down in the "宋体" 9 face whose typed text is taken as it
// is: never added to the entries, never completed.
QComboBox* makeEditableComboBox(QWidget* parent, const char* member, const QRect& box);

// A multi-line field's text exactly as typed: no-break spaces stay (Qt's
// plain-text view turns them into spaces), typed line breaks are "\n".
std::u32string typedText(const QPlainTextEdit* field);

}  // namespace quillmark
