/*
 * Finds the entries still to render whose files must not be written where their command would put
 * them, and marks each with the first reason found. Sources are matched by file identity,
 * deliveries among themselves by path key. The walk goes in list order, and an entry claims its
 * paths only after passing every check, so a marked entry never blocks a later one.
 */
#include "measure/outputclash.h"

#include "measure/commandbuilder.h"
#include "outputs/archive.h"
#include "pass/passsettings.h"
#include "pass/passwalk.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

QString outputPathKey(const QString& path)
{
    return pathKey(path);
}

FileIdentities sourceIdentities(const JobList& todolist)
{
    FileIdentities sources;
    for (const auto& clip : todolist)
        sources.add(clip->fullpath);
    return sources;
}

namespace {

struct Claim {
    QString by;
    bool source = false;
};

} // namespace

std::optional<QString> outputFolderRefusal(const JobList& todolist, const QString& folder)
{
    // By where the names lead: a folder given through a link is the folder.
    for (const auto& clip : todolist) {
        // Only the folder directly around each source is compared; a source in a subfolder of the
        // output folder does not refuse it.
        if (samePlace(QFileInfo(clip->fullpath).absolutePath(), folder)) {
            return QStringLiteral(
                "The output folder %1 holds source files of this delivery, such as %2: the "
                "deliveries and the report would be written among them. Nothing was written; "
                "pick an empty folder or one outside the source folders.")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(clip->fullpath));
        }
    }
    return std::nullopt;
}

bool codeDelivers(const ClipInfo& clip)
{
    const int code = clip.FatalError;
    return clip.SourceError == 0 && (code == 0 || code == 1 || code == 100 || code == 101);
}

int markOutputClashes(JobList& todolist, const PassSettings& settings)
{
    const auto members = groupMembers(todolist);

    // Every file a delivery writes is looked up here by where its name leads
    // (a link inside the output folder, a hard link): a source is never written over.
    const FileIdentities sources = sourceIdentities(todolist);
    QHash<QString, Claim> claimed;

    int marked = 0;
    for (auto& item : todolist) {
        ClipInfo& clip = *item;
        if (clip.render_done != RenderState::ToDo)
            continue;
        // Cleared before the skips below, so an entry that is not delivered keeps no mark from an
        // earlier run.
        clip.clash.reset();
        if (members.count(&clip) || !codeDelivers(clip))
            continue;
        const FfCommand cmd = buildRender(clip, settings);
        // An output mapping is outside input: its tags name the files.
        const QString folder = outputPathKey(settings.outputFolder) + QLatin1Char('/');
        QSet<QString> own;
        QStringList written = cmd.outputs + cmd.partials;
        if (!cmd.zipTarget.isEmpty())
            written << archivePath(cmd.zipTarget);
        // Partial files and the archive are checked against the sources only; the comparison
        // between entries further down looks at the outputs alone.
        for (const QString& file : written) {
            if (const QString source = sources.find(file); !source.isEmpty()) {
                clip.clash = OutputClash {file, source, true};
                break;
            }
        }
        if (clip.clash) {
            ++marked;
            continue;
        }
        for (const QString& output : cmd.outputs) {
            const QString key = outputPathKey(output);
            // The slash ending `folder` matters: without it /out2/a.wav would pass as lying inside
            // /out.
            if (!settings.outputFolder.isEmpty() && !key.startsWith(folder)) {
                clip.clash = OutputClash {output, cmd.fnIn, false, false, true};
                break;
            }
            // The same path twice within one command: the second file would replace the first,
            // though no other entry is involved.
            if (own.contains(key)) {
                clip.clash = OutputClash {output, cmd.fnIn, false, true, false};
                break;
            }
            own.insert(key);
            const auto found = claimed.constFind(key);
            if (found != claimed.constEnd()) {
                clip.clash = OutputClash {output, found->by, found->source};
                break;
            }
        }
        if (clip.clash) {
            ++marked;
            continue;
        }
        // Claimed as a whole at the end, so an entry that fails on its third output leaves no
        // claim for its first two.
        for (const QString& output : cmd.outputs)
            claimed.insert(outputPathKey(output), Claim {cmd.fnIn, false});
    }
    return marked;
}
