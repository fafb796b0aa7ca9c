#include "app/tab_order.h"

#include <QWidget>

#include <algorithm>
#include <cstddef>

namespace quillmark {
namespace {

// Controls whose tops lie this close are on one row: a label, an entry and a
// button beside each other differ by a few pixels.
constexpr int kRowSlack = 8;

struct Placed {
    QWidget* widget;
    QPoint at;  // in the area's coordinates
};

void collect(QWidget* area, QWidget* parent, std::vector<Placed>& out) {
    for (QObject* object : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            out.push_back({widget, widget->mapTo(area, QPoint())});
        } else {
            collect(area, widget, out);  // a frame's controls
        }
    }
}

}  // namespace

std::vector<QWidget*> visualTabOrder(QWidget* area) {
    std::vector<Placed> controls;
    collect(area, area, controls);
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Placed& a, const Placed& b) { return a.at.y() < b.at.y(); });
    // A control starts a new row when its top is below the row's first top
    // by more than the slack.
    for (std::size_t start = 0; start < controls.size();) {
        std::size_t end = start + 1;
        while (end < controls.size() &&
               controls[end].at.y() - controls[start].at.y() <= kRowSlack) {
            ++end;
        }
        std::stable_sort(controls.begin() + static_cast<std::ptrdiff_t>(start),
                         controls.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Placed& a, const Placed& b) { return a.at.x() < b.at.x(); });
        start = end;
    }
    std::vector<QWidget*> order;
    order.reserve(controls.size());
    for (const Placed& placed : controls) {
        order.push_back(placed.widget);
    }
    return order;
}

void chainTabs(const std::vector<QWidget*>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

}  // namespace quillmark
