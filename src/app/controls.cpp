#include "app/controls.h"

#include <QComboBox>
#include <QLabel>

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

}  // namespace quillmark
