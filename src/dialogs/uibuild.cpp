#include "dialogs/uibuild.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <vector>

namespace uibuild {

namespace {

// How much wider a widget must be: a label or button to show its text, a
// group box to hold its children.
int growthOf(QWidget* widget)
{
    int wanted = widget->width();
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))
        wanted = widget->sizeHint().width();
    else if (qobject_cast<QGroupBox*>(widget))
        wanted = widget->childrenRect().right() + 11;
    return std::max(0, wanted - widget->width());
}

} // namespace

void fitToTexts(QWidget* container)
{
    const QList<QWidget*> children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (qobject_cast<QGroupBox*>(child))
            fitToTexts(child);
    }
    // Column by column from the left: the widgets starting at one x grow, and
    // everything right of them moves by the most any of them grew, so rows
    // stay aligned and nothing grown overlaps its neighbour.
    std::vector<int> columns;
    for (QWidget* child : children)
        columns.push_back(child->x());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (size_t k = 0; k < columns.size(); ++k) {
        int shift = 0;
        for (QWidget* child : children) {
            if (child->x() != columns[k])
                continue;
            const int grow = growthOf(child);
            if (grow > 0) {
                child->resize(child->width() + grow, child->height());
                shift = std::max(shift, grow);
            }
        }
        if (shift == 0)
            continue;
        for (QWidget* child : children) {
            if (child->x() > columns[k])
                child->move(child->x() + shift, child->y());
        }
        for (size_t later = k + 1; later < columns.size(); ++later)
            columns[later] += shift;
    }
    if (container->isWindow())
        container->resize(
            std::max(container->width(), container->childrenRect().right() + 21), container->height());
}

} // namespace uibuild
