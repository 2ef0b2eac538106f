/*
 * Turns the stored preferences and the job list into the plain values a pass works from.
 * currentPassSettings copies the single fields; freezePassSettings starts from that copy, then
 * goes through the list in order to collect the source files and settle which mappings stand for
 * which entry. mappingsFor looks the outcome up again. Mapping records are shared by pointer, so
 * entries with the same layout hold one record between them.
 */
#include "pass/passsettings.h"

#include "settings/latencytext.h"
#include "util/numtext.h"

#include <map>

namespace {

// Anything but an object, null or an array for instance, becomes an empty object, so the pointers
// in initialMappings are never null.
std::shared_ptr<const Json> objectOrEmpty(const Json& value)
{
    return std::make_shared<const Json>(value.is_object() ? value : Json::object());
}

} // namespace

// The key is the entry's address, not its content: a copy of a clip is not found and gets
// initialMappings. The reference points into this object and must not outlive it.
const EntryMappings& PassSettings::mappingsFor(const ClipInfo& entry) const
{
    const auto found = mappings.find(&entry);
    return found != mappings.end() ? found->second : initialMappings;
}

PassSettings currentPassSettings(const Prefs& prefs)
{
    PassSettings s;
    s.ffmpeg = prefs.text(QStringLiteral("FFmpeg"));
    s.presetName = prefs.text(QStringLiteral("preset"));
    s.templateName = prefs.text(QStringLiteral("template"));
    s.preset = prefs.get(QStringLiteral("presetDict"));
    s.limits = presetLimits(s.preset);
    s.outformat = prefs.text(QStringLiteral("outformat"));
    s.format = parseOutputFormat(s.outformat);
    s.outputFolder = prefs.text(QStringLiteral("lastloc"));
    s.inputFolder = prefs.text(QStringLiteral("lastinputloc"));
    s.colorsystem = prefs.text(QStringLiteral("colorsystem"));
    s.skipstart = numtext::toNumber(prefs.text(QStringLiteral("skipstart")));
    s.skipend = numtext::toNumber(prefs.text(QStringLiteral("skipend")));
    if (const auto latency = latencytext::samples(prefs.text(QStringLiteral("latency"))))
        s.latency = static_cast<double>(*latency);
    // A new flag needs its line here too; without one it keeps the default from the struct,
    // whatever the settings hold.
    static constexpr std::pair<const char*, bool PassSettings::*> kFlags[] = {
        {"skipexisting", &PassSettings::skipexisting},
        {"stereoalwayspoly", &PassSettings::stereoalwayspoly},
        {"addmappingname", &PassSettings::addmappingname},
        {"placeinsub", &PassSettings::placeinsub},
        {"retainSub", &PassSettings::retainSub},
        {"zip", &PassSettings::zip},
        {"exportTxt", &PassSettings::exportTxt},
        {"exportLocators", &PassSettings::exportLocators},
        {"openreport", &PassSettings::openreport},
        {"onlyfatal", &PassSettings::onlyfatal},
        {"testmodus", &PassSettings::testmodus},
        {"applytoother", &PassSettings::applytoother},
        {"verifydeliveries", &PassSettings::verifydeliveries},
        {"limittruepeak", &PassSettings::limittruepeak},
        {"certificate", &PassSettings::certificate},
    };
    for (const auto& [field, member] : kFlags)
        s.*member = prefs.flag(QString::fromLatin1(field));
    s.budget = limitingbudget::of(prefs);
    const Json& layouts = prefs.get(QStringLiteral("polymapdict"));
    // An empty table counts as none, just like a value that is no object.
    s.polymapdict = layouts.is_object() && !layouts.empty() ? layouts : Prefs::layoutTable();
    s.initialMappings = {objectOrEmpty(prefs.get(QStringLiteral("inputmappingDict"))),
        objectOrEmpty(prefs.get(QStringLiteral("outputmappingDict")))};
    return s;
}

PassSettings freezePassSettings(const Prefs& prefs, const JobList& todolist)
{
    PassSettings s = currentPassSettings(prefs);
    // Each file once: a list of movies names the same layout hundreds of times.
    std::map<QString, std::shared_ptr<const Json>> read;
    auto load = [&](const QString& name) -> std::shared_ptr<const Json> {
        const auto known = read.find(name);
        if (known != read.end())
            return known->second;
        Result<Json> record = prefs.readMapping(name);
        // A failed read is remembered as nullptr, so a bad name is tried once and not again for
        // each clip.
        auto loaded = record ? std::make_shared<const Json>(std::move(*record)) : nullptr;
        read.emplace(name, loaded);
        return loaded;
    };
    // Carried from clip to clip. If A names X, B names nothing and C names a mapping that does not
    // load, all three get X. The two sides are replaced separately: when only the input mapping
    // loads, the earlier output mapping stays.
    EntryMappings working = s.initialMappings;
    for (const auto& clip : todolist) {
        s.sources.add(clip->fullpath);
        // An output mapping counts only beside a named input mapping.
        if (!clip->inputmapping.isEmpty()) {
            if (auto in = load(clip->inputmapping))
                working.in = in;
            if (auto out = load(clip->outputmapping.first))
                working.out = out;
        }
        s.mappings.emplace(clip.get(), working);
    }
    return s;
}
