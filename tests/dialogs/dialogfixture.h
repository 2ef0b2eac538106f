#pragma once

#include "support/qtprint.h"
#include "support/testwindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

// The dialogs of a window under test: opened through the window, found among
// its children, picked from as a user picks.
class DialogTest : public ::testing::Test {
protected:
    // The newest open dialog of that class, or null.
    template <typename D> D* open() const
    {
        flushDeletes();
        const QList<D*> found = w->findChildren<D*>();
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if ((*it)->isVisible())
                return *it;
        return nullptr;
    }
    template <typename D> int openCount() const
    {
        flushDeletes();
        int n = 0;
        for (D* d : w->findChildren<D*>())
            n += d->isVisible() ? 1 : 0;
        return n;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // What a user's pick does: the entry becomes current and the box says it was activated.
    static void pick(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->textActivated(text);
    }
    static QStringList items(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    static Json readJson(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
    QString status() const { return w->ui().info->text(); }
    QString dataFile(const QString& relative) const { return w.dataPath() + QLatin1Char('/') + relative; }

    TestWindow w;
};
