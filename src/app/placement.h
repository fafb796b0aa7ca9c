#pragma once

class QWidget;

namespace quillmark {

// Absolute placement: x and y count from the parent's inner top-left corner
// (below a labelled frame's caption), as every table of places gives them.
void place(QWidget* widget, int x, int y, int width, int height);
// The same with the widget's natural width.
void placeNaturalWidth(QWidget* widget, int x, int y, int height);

}  // namespace quillmark
