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

// The positions above suit the usual fonts. With a larger one, every label or
// button whose text does not fit grows, and what lies right of it in its
// container moves along (whole columns, so the rows stay aligned); the
// containers grow to hold their children. At the usual sizes nothing moves.
void fitToTexts(QWidget* container);

} // namespace uibuild
