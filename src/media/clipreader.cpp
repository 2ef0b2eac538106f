#include "media/clipreader.h"

#include "media/parsewav.h"
#include "media/probe.h"

#include <QDateTime>
#include <ctime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#endif

Result<std::unique_ptr<ClipInfo>> makeClip(const QString& fullpath, const ClipContext& ctx)
{
    using R = Result<std::unique_ptr<ClipInfo>>;
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, fullpath);

    const qint64 created = ctx.creationDate ? ctx.creationDate(fullpath) : creation_date(fullpath);
    clip->creationtime = localTimeOfDay(created) + QStringLiteral(":00");

    const Status read = clip->ext == QLatin1String(".wav") ? parseWav(*clip, ctx) : getFFinfo(*clip, ctx);
    if (!read)
        return R::failure(read.error());
    return R(std::move(clip));
}

QString localTimeOfDay(qint64 secondsSinceEpoch)
{
    // Files are read on several threads at once, and QDateTime's local time
    // then came out invalid now and then (an empty text): the C library's
    // reentrant call has no such trouble.
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local {};
#if defined(Q_OS_WIN)
    const bool converted = localtime_s(&local, &time) == 0;
#else
    const bool converted = localtime_r(&time, &local) != nullptr;
#endif
    if (!converted)
        return QStringLiteral("00:00:00");
    return QStringLiteral("%1:%2:%3")
        .arg(local.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(local.tm_min, 2, 10, QLatin1Char('0'))
        .arg(local.tm_sec, 2, 10, QLatin1Char('0'));
}

qint64 creation_date(const QString& fullpath)
{
#ifdef Q_OS_LINUX
    // QFileInfo::birthTime() is not filled on every Linux build; statx asks the
    // file system directly and says whether it keeps a birth time at all.
    struct statx stx { };
    const QByteArray path = QFile::encodeName(fullpath);
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME | STATX_MTIME, &stx) == 0) {
        if (stx.stx_mask & STATX_BTIME)
            return stx.stx_btime.tv_sec;
        if (stx.stx_mask & STATX_MTIME)
            return stx.stx_mtime.tv_sec; // no QDateTime on the reading threads
    }
#endif
    const QFileInfo info(fullpath);
    const QDateTime born = info.birthTime();
    if (born.isValid())
        return born.toSecsSinceEpoch();
    return info.lastModified().toSecsSinceEpoch();
}
