#pragma once

#include <vector>

class QWidget;

namespace quillmark {

// The controls of an area that Tab stops at, in the order the eye reads
// them: row by row from the top, left to right within a row. A control's
// inner parts (a drop-down's entry, a table's header) are its own.
std::vector<QWidget*> visualTabOrder(QWidget* area);

// Tab goes through the controls in this order. Qt skips what is hidden or
// disabled as Tab moves, so a page not shown or a closed pane is never
// visited.
void chainTabs(const std::vector<QWidget*>& chain);

}  // namespace quillmark
