#include "media/clipreader.h"

#include "media/parsewav.h"
#include "media/probe.h"

#include <QDateTime>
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
    clip->creationtime
        = QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral(":00");

    const Status read = clip->ext == QLatin1String(".wav") ? parseWav(*clip, ctx) : getFFinfo(*clip, ctx);
    if (!read)
        return R::failure(read.error());
    return R(std::move(clip));
}

qint64 creation_date(const QString& fullpath)
{
#ifdef Q_OS_LINUX
    // QFileInfo::birthTime() is not filled on every Linux build; statx asks the
    // file system directly and says whether it keeps a birth time at all.
    struct statx stx { };
    const QByteArray path = QFile::encodeName(fullpath);
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME))
        return stx.stx_btime.tv_sec;
#endif
    const QFileInfo info(fullpath);
    const QDateTime born = info.birthTime();
    if (born.isValid())
        return born.toSecsSinceEpoch();
    return info.lastModified().toSecsSinceEpoch();
}
