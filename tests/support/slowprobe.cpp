/*
 * Generates a shell script whose last step is exec, so the real ffprobe takes over the process and
 * its output and exit code reach the caller unchanged.
 */
#include "support/slowprobe.h"

#include <QDir>
#include <QFile>

QString writeSlowProbe(const QString& folder, double seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("slowprobe.sh"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    script.write(QStringLiteral("#!/bin/sh\ncase \"$*\" in *slow*) sleep %1 ;; esac\nexec ffprobe \"$@\"\n")
                     .arg(seconds)
                     .toUtf8());
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}
