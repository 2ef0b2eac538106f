#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// Widget placement for the dialogs' layout classes, as Qt Designer would write it.
namespace uibuild {

template <typename W>
W* make(QWidget* parent, const QString& name, QRect geometry, const QString& text = QString())
{
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    if constexpr (requires { w->setText(text); }) {
        if (!text.isNull())
            w->setText(text);
    } else if constexpr (requires { w->setTitle(text); }) {
        if (!text.isNull())
            w->setTitle(text);
    }
    return w;
}

} // namespace uibuild
