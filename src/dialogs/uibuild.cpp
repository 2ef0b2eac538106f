#include "dialogs/uibuild.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

namespace uibuild {

void fitToTexts(QWidget* container)
{
    QList<QWidget*> children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* child : children) {
        if (qobject_cast<QGroupBox*>(child))
            fitToTexts(child);
        int wanted = child->width();
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child))
            wanted = std::max(wanted, child->sizeHint().width());
        else if (qobject_cast<QGroupBox*>(child))
            wanted = std::max(wanted, child->childrenRect().right() + 10);
        const int grow = wanted - child->width();
        if (grow <= 0)
            continue;
        const int rightEdge = child->x() + child->width();
        child->resize(wanted, child->height());
        for (QWidget* other : children) {
            if (other != child && other->x() >= rightEdge)
                other->move(other->x() + grow, other->y());
        }
    }
    if (container->isWindow())
        container->resize(
            std::max(container->width(), container->childrenRect().right() + 20), container->height());
}

} // namespace uibuild
