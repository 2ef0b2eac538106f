/*
 * Splits a clip's path into the name parts that identify it, and puts clip facts into words for
 * messages and lists.
 */
#include "media/clipinfo.h"

#include <QDir>
#include <QFileInfo>

QString incompleteSetText(const IncompleteSet& set)
{
    QString text = QString::number(set.tags.size()) + QStringLiteral(" files (")
        + set.tags.join(QStringLiteral(", ")) + QStringLiteral("); ");
    // Without a layout there is nothing to measure the set against, so `missing` is not used.
    if (set.layout.isEmpty())
        return text + QStringLiteral("no channel mapping takes these tags as one set.");
    return text + QStringLiteral("lacks ") + set.missing.join(QStringLiteral(", ")) + QStringLiteral(" for ")
        + set.layout + QLatin1Char('.');
}

QString ClipInfo::jobPath() const
{
    // An entry with children is named by its folder and display name instead of a file path of its
    // own.
    return children.empty() ? fullpath : QDir(folder).filePath(displayName());
}

QString roleText(Role role)
{
    switch (role) {
    case Role::Master:
        return QStringLiteral("Master");
    case Role::Stem:
        return QStringLiteral("Stem");
    case Role::Exception:
        return QStringLiteral("Exception");
    case Role::Orphan:
        return QStringLiteral("Orphan");
    case Role::None:
        break;
    }
    return {};
}

QString startText(const ClipStart& s)
{
    if (const auto* n = std::get_if<qint64>(&s))
        return QString::number(*n);
    return std::get<QString>(s);
}

QString ClipInfo::textForm() const
{
    // A start in samples stands bare, any other start in quotes. Passing all three to one arg call
    // keeps a "%2" inside a file name from being replaced.
    return QStringLiteral("('%1', '%2', %3)")
        .arg(fps, basename, isSamples(tc) ? startText(tc) : QStringLiteral("'%1'").arg(startText(tc)));
}

void fillIdentity(ClipInfo& clip, const QString& fullpath)
{
    clip.fullpath = fullpath;
    const QFileInfo info(fullpath);
    clip.folder = info.path();
    clip.fn = info.fileName();
    const int dot = clip.fn.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start an extension: ".wav" is all base name.
    if (dot > 0) {
        clip.basename = clip.fn.left(dot);
        clip.ext = clip.fn.mid(dot).toLower();
    } else {
        clip.basename = clip.fn;
        clip.ext.clear();
    }
    // "Mix.L.WAV" gives extension ".wav", group "Mix" and map "L"; "Mix.wav" has neither group nor
    // map.
    const int mdot = clip.basename.lastIndexOf(QLatin1Char('.'));
    if (mdot >= 0) {
        clip.groupname = clip.basename.left(mdot);
        clip.map = clip.basename.mid(mdot + 1);
    } else {
        clip.groupname.reset();
        clip.map.reset();
    }
}
