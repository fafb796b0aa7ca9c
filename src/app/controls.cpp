/*
 * Builds the window's controls and converts text between Qt and the core. Each make function
 * creates its widget as a child of parent, which then owns it, and places it at the given
 * position; all but makeLabel give it the member's object name, and all but makeSpinBox give it
 * the 宋体 9 face. typedText, toQString and toU32 carry text between QString and the core's UTF-32
 * or UTF-8 strings.
 */
#include "app/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>

#include "app/fonts.h"
#include "app/free_spin_box.h"
#include "app/placement.h"

namespace quillmark {

// The base hint is kept when larger; otherwise its margin over one font line is added to
// wholeLineHeight. Example: base height 20, metrics height 14 and wholeLineHeight 17 give margins
// 6 and a row of max(20, 23) = 23.
QSize WholeTextRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    // The item's own margins stay; the text's part grows to what it needs.
    const int margins = std::max(size.height() - metrics.height(), 0);
    size.setHeight(std::max(size.height(), wholeLineHeight(option.font) + margins));
    return size;
}

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int height) {
    auto* label = new QLabel(text, parent);
    label->setFont(songFont(9));
    placeNaturalWidth(label, x, y, height);
    return label;
}

QComboBox* makeEditableComboBox(QWidget* parent, const char* member, const QRect& box) {
    auto* combo = new QComboBox(parent);
    // setObjectName directly has the same effect as named.
    combo->setObjectName(QString::fromLatin1(member));
    combo->setFont(songFont(9));
    combo->setEditable(true);
    // NoInsert keeps Enter from adding the typed text as an entry; a null completer stops
    // suggestions drawn from the entries.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // With combo as the context the connection goes when the combo does; moving the cursor to 0
    // brings the start of a long entry into view.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { combo->lineEdit()->setCursorPosition(0); });
    place(combo, box.x(), box.y(), box.width(), box.height());
    return combo;
}

QComboBox* makeReadOnlyComboBox(QWidget* parent, const char* member, const QRect& box) {
    auto* combo = named(new QComboBox(parent), member);
    combo->setFont(songFont(9));
    place(combo, box.x(), box.y(), box.width(), box.height());
    return combo;
}

QLineEdit* makeEntry(QWidget* parent, const char* member, const QRect& box) {
    auto* entry = named(new QLineEdit(parent), member);
    entry->setFont(songFont(9));
    place(entry, box.x(), box.y(), box.width(), box.height());
    return entry;
}

void setEntryText(QLineEdit* entry, const QString& text) {
    entry->setText(text);
    // Done after setText, which leaves the cursor at the end.
    entry->setCursorPosition(0);
}

QPushButton* makeButton(QWidget* parent, const char* member, const char* caption,
                        const QRect& box) {
    auto* button = named(new QPushButton(QString::fromUtf8(caption), parent), member);
    button->setFont(songFont(9));
    place(button, box.x(), box.y(), box.width(), box.height());
    return button;
}

QPlainTextEdit* makeTextField(QWidget* parent, const char* member, const QRect& box,
                              bool horizontalBar) {
    auto* field = named(new QPlainTextEdit(parent), member);
    field->setFont(songFont(9));
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on, as everywhere in the window: a TAB character is "\t" in
    // an expression or a replacement, or pasted.
    field->setTabChangesFocus(true);
    if (horizontalBar) {
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(field, box.x(), box.y(), box.width(), box.height());
    return field;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* member, const char* caption, int x, int y,
                        int height, bool checked) {
    auto* box = named(new QCheckBox(QString::fromUtf8(caption), parent), member);
    box->setFont(songFont(9));
    box->setChecked(checked);
    placeNaturalWidth(box, x, y, height);
    return box;
}

FreeSpinBox* makeSpinBox(QWidget* parent, const char* member, const QRect& box, long long minimum,
                         long long maximum, long long value) {
    // The range and starting value are given at construction; no font is set.
    auto* spin = named(new FreeSpinBox(parent, minimum, maximum, value), member);
    place(spin, box.x(), box.y(), box.width(), box.height());
    return spin;
}

std::u32string typedText(const QPlainTextEdit* field) {
    // The raw text's paragraph and line separators are the typed line breaks.
    const QList<uint> ucs4 = field->document()->toRawText().toUcs4();
    std::u32string text(ucs4.begin(), ucs4.end());
    for (char32_t& c : text) {
        // U+2029 separates blocks and U+2028 is a line break inside a block; both become "\n", so
        // "a", Enter, "b" gives "a\nb".
        if (c == U'\u2029' || c == U'\u2028') {
            c = U'\n';
        }
    }
    return text;
}

QString toQString(std::u32string_view text) {
    // Data and length are passed, so the view need not be null-terminated and embedded NULs are
    // kept.
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

QString toQString(std::string_view utf8) {
    // Length is passed, so the view need not be null-terminated.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::u32string toU32(const QString& text) {
    // toUcs4 yields one element per code point, with surrogate pairs combined.
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace quillmark
