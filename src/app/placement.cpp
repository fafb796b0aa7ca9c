/*
 * Positions widgets by coordinates relative to the parent's content area. A group box's contents
 * rect shifts them below its caption and border, while any other parent counts from its own
 * corner.
 */
#include "app/placement.h"

#include <QGroupBox>

namespace quillmark {
namespace {

QPoint innerOrigin(const QWidget* parent) {
    if (const auto* frame = qobject_cast<const QGroupBox*>(parent)) {
        return frame->contentsRect().topLeft();
    }
    return QPoint(0, 0);
}

}  // namespace

void place(QWidget* widget, int x, int y, int width, int height) {
    const QPoint origin = innerOrigin(widget->parentWidget());
    widget->setGeometry(origin.x() + x, origin.y() + y, width, height);
}

void placeNaturalWidth(QWidget* widget, int x, int y, int height) {
    place(widget, x, y, widget->sizeHint().width(), height);
}

}  // namespace quillmark
