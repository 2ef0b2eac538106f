/*
 * Writes a shell script that stands in for ffmpeg and puts its folder ahead of the other PATH
 * entries. The real program is looked up on this process's own PATH, while only the environment
 * passed in is changed, so the script does not end up calling itself.
 */
#include "support/pacedffmpeg.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString writePacedFfmpeg(const QString& folder, double rate)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (real.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("ffmpeg"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The real one by its full path: the stand-in is first on the PATH.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "if [ -n \"$%1\" ]; then\n"
                                "  case \"$*\" in *\"$%1\"*) exec '%2' -readrate %3 \"$@\" ;; esac\n"
                                "fi\n"
                                "exec '%2' \"$@\"\n")
                     .arg(QString::fromLatin1(kPacedRender), real)
                     .arg(rate)
                     .toUtf8());
    // Without the execute bit a PATH search would pass over the script.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

void putFirstOnPath(QProcessEnvironment& env, const QString& folder)
{
    const QString path = env.value(QStringLiteral("PATH"));
    // An empty PATH gets no colon, since an empty entry after it would mean the current directory.
    env.insert(QStringLiteral("PATH"), path.isEmpty() ? folder : folder + QLatin1Char(':') + path);
}
