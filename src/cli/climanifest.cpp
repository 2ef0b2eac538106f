/*
 * Checks a folder against its manifest and reports the result as one JSON object or as lines of
 * text. checkManifest does the comparing; this code only words its answer. The result goes to out,
 * the problem and the summary to err, and the exit status is 0 only when the check is ok and has
 * no problem.
 */
#include "cli/climanifest.h"

#include "outputs/manifest.h"
#include "settings/prefs.h"

#include <QDir>
#include <QTextStream>

namespace {

// Starts as an array, so that an empty list of names gives [] and not null.
Json nameList(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& name : names)
        list.push_back(name.toStdString());
    return list;
}

} // namespace

int verifyManifest(const QString& folder, bool json, bool quiet, QTextStream& out, QTextStream& err)
{
    const ManifestCheck check = checkManifest(folder);
    if (json) {
        // An object whatever happened, so a script reads one answer.
        Json kinds = Json::object();
        for (auto it = check.kinds.cbegin(); it != check.kinds.cend(); ++it)
            kinds[it.key().toStdString()] = it.value().toStdString();
        Json result {{"folder", QDir::cleanPath(folder).toStdString()}, {"files", check.files},
            {"missing", nameList(check.missing)}, {"changed", nameList(check.changed)},
            {"extra", nameList(check.extra)}, {"kinds", kinds}, {"ok", check.ok()}};
        if (!check.problem.isEmpty())
            result["problem"] = check.problem.toStdString();
        out << QString::fromStdString(result.dump(4, ' ', false, Json::error_handler_t::replace)) << '\n';
    } else {
        // A name with an entry in kinds gets that added: a.mov with kind K prints "Changed: a.mov
        // (K, not read)".
        const auto line = [&](const char* what, const QString& name) {
            out << what << name;
            if (check.kinds.contains(name))
                out << " (" << check.kinds.value(name) << ", not read)";
            out << '\n';
        };
        for (const QString& name : check.missing)
            out << "Missing: " << name << '\n';
        for (const QString& name : check.changed)
            line("Changed: ", name);
        for (const QString& name : check.extra)
            line("Extra: ", name);
    }
    // Flushed before anything goes to err, so the listing comes ahead of the summary when both
    // reach one terminal.
    out.flush();
    // A problem is reported even with quiet, which silences only the summary below.
    if (!check.problem.isEmpty()) {
        err << "tonvale-cli: " << check.problem << '\n';
        err.flush();
        return 1;
    }
    if (!quiet) {
        if (check.ok())
            err << check.files << " files, each as the manifest says.\n";
        else
            err << check.files << " files in the manifest: " << check.missing.size() << " missing, "
                << check.changed.size() << " changed; " << check.extra.size() << " not in it.\n";
        err.flush();
    }
    return check.ok() ? 0 : 1;
}
