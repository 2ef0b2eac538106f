/*
 * Prints the names the settings hold, or their records as JSON. Formats are handled first since
 * they have names only; the other three kinds share one path that picks the Prefs call by kind.
 * Listings go to out and read errors to err.
 */
#include "cli/clilists.h"

#include "settings/prefs.h"

#include <QTextStream>

int printListing(const QString& listing, bool json, const Prefs& prefs, QTextStream& out, QTextStream& err)
{
    if (listing == QLatin1String("formats")) {
        const QStringList formats = prefs.list(QStringLiteral("outformatlist"));
        if (!json) {
            for (const QString& name : formats)
                out << name << '\n';
            return 0;
        }
        Json names = Json::array();
        for (const QString& name : formats)
            names.push_back(name.toStdString());
        out << QString::fromStdString(names.dump(4)) << '\n';
        return 0;
    }
    // Any word other than presets or templates ends up as mappings here, so the caller has to
    // check the word first.
    const bool presets = listing == QLatin1String("presets");
    const bool templates = listing == QLatin1String("templates");
    QStringList names = presets ? prefs.presetNames()
        : templates             ? prefs.templateNames()
                                : prefs.mappingNames();
    names.sort(Qt::CaseInsensitive); // the folder's listing order differs between file systems

    if (!json) {
        for (const QString& name : names)
            out << name << '\n';
        return 0;
    }
    int status = 0;
    Json records = Json::object();
    for (const QString& name : names) {
        const Result<Json> record = presets ? prefs.readPreset(name)
            : templates                     ? prefs.readTemplate(name)
                                            : prefs.readMapping(name);
        if (record) {
            // A copy, because the record itself is const and the keys are to go from the output
            // only.
            Json kept = *record;
            // A template also holds the window's state and this machine's folders: not options.
            if (templates) {
                for (const char* key : {"lastloc", "lastinputloc", "prefpath", "mappingpath", "presetpath",
                         "mappingfiles", "mainPos", "columnwidth", "polymapdict"})
                    kept.erase(key);
            }
            records[name.toStdString()] = kept;
        } else {
            // The name stays in the object as null and the loop goes on, so one unreadable record
            // changes the exit status but does not cost the rest of the listing.
            records[name.toStdString()] = nullptr;
            err << "tonvale-cli: " << record.error() << '\n';
            status = 1;
        }
    }
    // With replace, invalid UTF-8 becomes a substitute character, where the default handler would
    // throw and lose the whole listing.
    out << QString::fromStdString(records.dump(4, ' ', false, Json::error_handler_t::replace)) << '\n';
    return status;
}
