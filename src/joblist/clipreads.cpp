/*
 * Queues one pool job per path; each fills the slot of its own index under the mutex, then wakes
 * waiting takers. Jobs may finish in any order, as the index ties a record to its path.
 */
#include "joblist/clipreads.h"

#include <QThread>

ClipReads::ClipReads(const QStringList& paths, const ClipContext& ctx, int width, std::function<void()> onRead)
    : m_slots(static_cast<size_t>(paths.size()))
    , m_onRead(std::move(onRead))
{
    m_pool.setMaxThreadCount(width > 0 ? width : std::max(1, QThread::idealThreadCount()));
    for (int i = 0; i < paths.size(); ++i) {
        m_pool.start([this, i, path = paths[i], ctx] {
            ClipRead made = makeClip(path, ctx);
            {
                const std::lock_guard lock(m_mutex);
                m_slots[static_cast<size_t>(i)] = std::move(made);
            }
            m_done.notify_all();
            // Called without the lock, so the callback may itself call ready or take.
            if (m_onRead)
                m_onRead();
        });
    }
}

ClipReads::~ClipReads()
{
    m_pool.clear();
    m_pool.waitForDone();
}

bool ClipReads::ready(int index)
{
    const std::lock_guard lock(m_mutex);
    return m_slots[static_cast<size_t>(index)].has_value();
}

std::optional<ClipRead> ClipReads::take(int index, bool wait)
{
    std::unique_lock lock(m_mutex);
    auto& slot = m_slots[static_cast<size_t>(index)];
    if (wait)
        m_done.wait(lock, [&slot] { return slot.has_value(); });
    std::optional<ClipRead> out = std::move(slot);
    // A moved-from optional still holds a value; without the reset, ready would stay true.
    slot.reset();
    return out;
}
