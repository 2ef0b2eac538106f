#include "util/writeguard.h"

#include <QDir>
#include <QFileInfo>

Status writableFile(const QString& path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    auto refuse = [&](const QString& what) {
        return Status::failure(QStringLiteral("\"%1\" was not written: %2. Remove it or choose another place.")
                                   .arg(shown, what));
    };
    if (info.isSymLink()) {
        const QString target = QDir::toNativeSeparators(info.symLinkTarget());
        if (!info.exists())
            return refuse(QStringLiteral("it is a link to \"%1\", which does not exist").arg(target));
        if (!info.isFile())
            return refuse(QStringLiteral("it is a link to \"%1\", which is not a regular file").arg(target));
        return success();
    }
    if (!info.exists())
        return success();
    if (info.isDir())
        return refuse(QStringLiteral("it is a folder"));
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a regular file (a device, pipe or socket)"));
    return success();
}
