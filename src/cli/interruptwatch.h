#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT), SIGTERM, a closed terminal (SIGHUP) and a closed
// output pipe (SIGPIPE) into a call on the event loop's thread, so a pass is
// stopped the way the window's Cancel does it and a cut-short delivery is
// removed instead of left looking finished. One at a time.
class InterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatch(std::function<void()> onInterrupt, QObject* parent = nullptr);
    ~InterruptWatch() override;

    bool interrupted() const { return signal() != 0; }
    // The first signal that arrived, 0 for none; the exit status is 128 plus it.
    int signal() const;

private:
    void onReadable();

    std::function<void()> m_onInterrupt;
    QSocketNotifier* m_notifier = nullptr;
    bool m_called = false;
};
