#include "cli/climanifest.h"

#include "outputs/manifest.h"
#include "settings/prefs.h"

#include <QDir>
#include <QTextStream>

namespace {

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
    if (!check.problem.isEmpty()) {
        err << "tonvale-cli: " << check.problem << '\n';
        err.flush();
        return 1;
    }
    if (json) {
        const Json result {{"folder", QDir::cleanPath(folder).toStdString()}, {"files", check.files},
            {"missing", nameList(check.missing)}, {"changed", nameList(check.changed)},
            {"extra", nameList(check.extra)}, {"ok", check.ok()}};
        out << QString::fromStdString(result.dump(4)) << '\n';
    } else {
        for (const QString& name : check.missing)
            out << "Missing: " << name << '\n';
        for (const QString& name : check.changed)
            out << "Changed: " << name << '\n';
        for (const QString& name : check.extra)
            out << "Extra: " << name << '\n';
    }
    out.flush();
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
