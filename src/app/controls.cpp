#include "app/controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/fonts.h"
#include "app/placement.h"

namespace quillmark {

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setFont(songFont(9));
    placeNaturalWidth(label, x, y, 18);
    return label;
}

QComboBox* makeEditableComboBox(QWidget* parent, const char* member, const QRect& box) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(member));
    combo->setFont(songFont(9));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    place(combo, box.x(), box.y(), box.width(), box.height());
    return combo;
}

std::u32string typedText(const QPlainTextEdit* field) {
    // The raw text's paragraph and line separators are the typed line breaks.
    const QList<uint> ucs4 = field->document()->toRawText().toUcs4();
    std::u32string text(ucs4.begin(), ucs4.end());
    for (char32_t& c : text) {
        if (c == U'\u2029' || c == U'\u2028') {
            c = U'\n';
        }
    }
    return text;
}

}  // namespace quillmark
