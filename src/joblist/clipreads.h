#pragma once

#include "media/clipreader.h"

#include <QStringList>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using ClipRead = Result<std::unique_ptr<ClipInfo>>;

// Reads the records of a list of files on worker threads, `width` at a time
// (ffprobe of a video takes a tenth of a second; a season of episodes would
// hold the window for minutes). The owner takes the records in list order.
class ClipReads {
public:
    // `onRead` runs on a worker thread after each record is read.
    ClipReads(const QStringList& paths, const ClipContext& ctx, int width, std::function<void()> onRead = {});
    // Reads not yet begun are dropped; running ones are waited for.
    ~ClipReads();
    ClipReads(const ClipReads&) = delete;
    ClipReads& operator=(const ClipReads&) = delete;

    int size() const { return static_cast<int>(m_slots.size()); }
    // The record of file `index`, once; nothing while it is still being read
    // and `wait` is false. Each index is taken at most once.
    std::optional<ClipRead> take(int index, bool wait);
    // Whether file `index` is read and not yet taken.
    bool ready(int index);

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::optional<ClipRead>> m_slots;
    std::function<void()> m_onRead;
    QThreadPool m_pool; // last: its threads are joined before the slots go
};
