#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace clitest {

// Runs the event loop until the condition holds or the guard runs out.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 60000)
{
    QElapsedTimer guard;
    guard.start();
    while (!condition()) {
        if (guard.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace clitest
