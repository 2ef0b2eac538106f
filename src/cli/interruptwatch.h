#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT) and SIGTERM into a call on the event loop's thread, so
// a pass can be cancelled the way the window's Cancel does it and a cut-short
// delivery is removed instead of left looking finished. One at a time.
class InterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatch(std::function<void()> onInterrupt, QObject* parent = nullptr);
    ~InterruptWatch() override;

    bool interrupted() const { return m_interrupted; }

private:
    void onReadable();

    std::function<void()> m_onInterrupt;
    QSocketNotifier* m_notifier = nullptr;
    bool m_interrupted = false;
};
