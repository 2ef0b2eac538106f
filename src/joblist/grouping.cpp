/*
 * Turns a flat job list into sets, roles and mappings, using file names and settings.
 * checkforgroup collects the channel tags of the configured layouts and hands them to groupClips,
 * which walks the list twice: first to reset each record and gather tagged files under the first
 * of their run, then to give mappings and final roles. Between the walks incomplete sets are
 * marked and stems are tied to masters, in that order, because the stem matching leaves incomplete
 * sets out. The list must already be in job order, since runs are found by succession and a stem
 * stores its master as a list index.
 */
#include "joblist/grouping.h"

#include "joblist/dialoguestems.h"
#include "settings/prefs.h"
#include "timecode/framerates.h"

#include <QDir>

namespace {

// The member counts that make a full set. They also serve as keys into the mapping settings and
// equal the channel counts layoutChannels gives for layouts other than mono. A run of 5 files is
// therefore an incomplete set.
bool isGroupSize(int n)
{
    return n == 2 || n == 6 || n == 8 || n == 10;
}

// Tests presence, not content: a key stored with an empty text still counts as an entry.
bool hasEntry(const Prefs& prefs, const QString& field, const QString& key)
{
    const Json& map = prefs.get(field);
    return map.is_object() && map.contains(key.toStdString());
}

// The text before the first blank: "5.1 (L R C LFE Ls Rs)" gives "5.1", and a text without a blank
// comes back whole.
QString firstWord(const QString& text)
{
    return text.section(QLatin1Char(' '), 0, 0);
}

// Lets a pass be repeated on the same list without members, roles or refusals of the previous pass
// surviving. Resetting one record at a time during the walk works because a run adds members only
// to a head the walk has already passed, and so already cleared.
void resetForPass(ClipInfo& clip)
{
    clip.analyze_done = false;
    clip.render_done = RenderState::ToDo;
    clip.FatalError = verdict::NotMeasured;
    clip.peakOnly = false;
    clip.children.clear();
    clip.display = true;
    clip.isStemMaster = Role::None;
    clip.myStemMaster = -1;
    clip.SourceError = verdict::Conform;
    clip.clash.reset();
    clip.incomplete.reset();
    // Mappings are rebuilt from the current settings; a stale one would feed
    // a record that left its group the channels of the old set.
    clip.inputmapping.clear();
    clip.outputmapping = {};
    // The stem is measured again with its master: the next analysis needs both.
    clip.dialogueStem = false;
    clip.dialogueMeasured = false;
    clip.dialogueSeries.reset();
}

// Reads the mapping without loading it into the working copy, unlike channelTagSets. A mapping
// that cannot be read gives an empty list, which markIncompleteSets treats as a layout that does
// not fit.
QStringList mappingTags(const Prefs& prefs, const QString& name)
{
    QStringList tags;
    const Result<Json> record = prefs.readMapping(name);
    if (!record || !record->is_object())
        return tags;
    for (const auto& item : record->items()) {
        if (item.value().is_string())
            tags << QString::fromStdString(item.value().get<std::string>());
    }
    return tags;
}

// A run that forms no set stays one job that names what it lacks; it is not
// measured, and a delivery pass refuses it.
std::vector<IncompleteSet> markIncompleteSets(JobList& todolist, const Prefs& prefs)
{
    std::vector<IncompleteSet> sets;
    for (auto& item : todolist) {
        ClipInfo& head = *item;
        // Children are filled only when a second file joins a run, so a lone file has none and is
        // passed over.
        if (head.children.empty() || isGroupSize(head.memberCount()))
            continue;
        IncompleteSet set;
        set.folder = head.folder;
        set.groupname = head.groupname.value_or(head.basename);
        for (ClipInfo* member : head.children)
            set.tags << member->map.value_or(QString());
        // Sizes go up, so the smallest layout holding all present tags wins. With L, R, C, LFE and
        // Ls, size 2 is skipped as too small, and a size 6 layout with these tags plus Rs is
        // chosen, leaving Rs as missing. When no layout fits, the set is still marked, but without
        // a layout or missing tags.
        for (int size : {2, 6, 8, 10}) {
            if (size <= head.memberCount())
                continue;
            const QString name = prefs.mapText(QStringLiteral("inputmapping"), QString::number(size));
            const QStringList tags = mappingTags(prefs, name);
            bool holdsAll = !tags.isEmpty();
            for (const QString& tag : set.tags)
                holdsAll = holdsAll && tags.contains(tag);
            if (!holdsAll)
                continue;
            set.layout = name;
            for (const QString& tag : tags) {
                if (!set.tags.contains(tag))
                    set.missing << tag;
            }
            break;
        }
        head.incomplete = set;
        head.SourceError = verdict::IncompleteSet;
        head.analyze_done = true;
        sets.push_back(set);
    }
    return sets;
}

// A stem follows the master whose name it matches most specifically (the
// longest matched parts: Ep10_DX goes with Ep10, not Ep1); only a true tie
// goes to the last such master in job order.
void matchStems(JobList& todolist, const QString& marker, const QString& dialogueMarkers)
{
    // Best score so far for each record, by list index. Starting at -1 lets a master whose name is
    // nothing but the marker, with score 0, still take a record that has no better match.
    std::vector<qsizetype> bestScore(todolist.size(), -1);
    for (size_t i = 0; i < todolist.size(); ++i) {
        const ClipInfo& master = *todolist[i];
        if (!master.display || master.isStemMaster != Role::Master || master.incomplete)
            continue;
        // With the marker _MIX, Ep10_MIX splits into Ep10 and an empty part and scores 4, while
        // Ep1_MIX scores 3. Both fit Ep10_DX, and the higher score keeps it with Ep10 whichever
        // master comes first.
        const QStringList parts = master.displayName().split(marker);
        qsizetype score = 0;
        for (const QString& part : parts)
            score += part.size();
        for (size_t k = 0; k < todolist.size(); ++k) {
            ClipInfo& c = *todolist[k];
            // A stem must have the shape of its master, in channels per file and in files per set,
            // so a stereo file is not tied to a 5.1 master. Hidden members are skipped because
            // their head stands for the set.
            if (c.isStemMaster == Role::Master || !c.display || c.incomplete || c.numchan != master.numchan
                || c.memberCount() != master.memberCount())
                continue;
            bool match = false;
            // A master with a group name is compared with group names only, so a record without
            // one cannot follow it.
            if (master.groupname)
                match = c.groupname && checkpartlistInName(parts, *c.groupname);
            else
                match = checkpartlistInName(parts, c.basename);
            if (!match || score < bestScore[k])
                continue;
            bestScore[k] = score;
            c.myStemMaster = static_cast<int>(i);
            c.analyze_done = true;
            // An exception gets the master's index but keeps its role, and for that reason never
            // becomes a dialogue stem.
            if (c.isStemMaster != Role::Exception)
                c.isStemMaster = Role::Stem;
            c.dialogueStem = c.isStemMaster == Role::Stem && isDialogueName(c.displayName(), dialogueMarkers);
        }
    }
}

} // namespace

// The search is case-sensitive and ignores order: the parts Show and v2 also fit v2_Show_DX. An
// empty list fits any name.
bool checkpartlistInName(const QStringList& parts, const QString& name)
{
    for (const QString& part : parts) {
        if (!name.contains(part))
            return false;
    }
    return true;
}

// The search is case-sensitive. isFrameRate rejects the text "unknown", which is how the intake
// recognises a name without a rate.
QString frameRateFromName(const QString& basename, const Prefs& prefs)
{
    for (const FrameRate* rate : markerFrameRates()) {
        const QString marker = prefs.text(QLatin1String(rate->markerKey));
        // An emptied marker field means "no marker", not "every name".
        if (!marker.isEmpty() && basename.contains(marker))
            return rate->value();
    }
    return QStringLiteral("unknown");
}

// Compares the whole first word, so 7.1.2 gives 7 + 1 + 2 = 10 and is not taken for 7.1. Because
// an unrecognised word gives 0, groupClips never finds such a layout too large for a clip.
int layoutChannels(const QString& layoutName)
{
    const QString word = firstWord(layoutName).toLower();
    if (word == QLatin1String("mono"))
        return 1;
    if (word == QLatin1String("stereo"))
        return 2;
    if (word == QLatin1String("5.1"))
        return 6;
    if (word == QLatin1String("7.1"))
        return 8;
    if (word == QLatin1String("7.1.2"))
        return 10;
    return 0;
}

std::vector<QStringList> channelTagSets(Prefs& prefs)
{
    // Names are copied out first because the loads below change the same Prefs that `mappings`
    // refers into. A mapping that fails to load adds no list, so the result can be shorter than
    // the settings.
    QStringList names;
    const Json& mappings = prefs.get(QStringLiteral("inputmapping"));
    if (mappings.is_object()) {
        for (const auto& item : mappings.items()) {
            if (item.value().is_string())
                names << QString::fromStdString(item.value().get<std::string>());
        }
    }
    std::vector<QStringList> sets;
    for (const QString& name : names) {
        if (!prefs.loadInputMapping(name).ok())
            continue;
        const Json& record = prefs.get(QStringLiteral("inputmappingDict"));
        if (!record.is_object())
            continue;
        QStringList tags;
        for (const auto& item : record.items()) {
            if (item.value().is_string())
                tags << QString::fromStdString(item.value().get<std::string>());
        }
        sets.push_back(tags);
    }
    return sets;
}

// Tags shared by several layouts appear more than once, which does no harm because groupClips only
// asks whether a tag is in the list.
QStringList knownChannelTags(Prefs& prefs)
{
    QStringList tags;
    for (const QStringList& set : channelTagSets(prefs))
        tags += set;
    return tags;
}

GroupOutcome groupClips(JobList& todolist, const Prefs& prefs, const QStringList& channelTags)
{
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    const QString marker = prefs.text(QStringLiteral("measureonly"));
    const bool noChange = prefs.flag(QStringLiteral("nocorrectionif"));
    const QString noCorrection = prefs.text(QStringLiteral("nocorrection"));
    const QString noCorrectionIfNot = prefs.text(QStringLiteral("nocorrection_if_not"));
    const QString policy = prefs.text(QStringLiteral("orphanpolicy")).toLower();

    // First walk: reset, masters by marker, rates from names, multi-mono runs, exceptions.
    std::optional<QString> lastFolder;
    std::optional<QString> lastGroup;
    // Index of the current run's head; it has a meaning only once lastFolder is set.
    size_t parent = 0;
    for (size_t p = 0; p < todolist.size(); ++p) {
        ClipInfo& clip = *todolist[p];
        resetForPass(clip);
        if (stemMode && clip.basename.contains(marker))
            clip.isStemMaster = Role::Master;
        clip.fnfps = frameRateFromName(clip.basename, prefs);
        // Files of other kinds skip both the set building and the exception rule; their role and
        // mappings come from the second walk.
        if (!clip.isWav())
            continue;
        if (clip.map && channelTags.contains(*clip.map)) {
            // Only tagged files change lastFolder and lastGroup, so an untagged file in between
            // does not end a run. A record without a group name leaves lastGroup empty, and the
            // next tagged file then starts a new run.
            if (lastFolder && lastGroup && clip.folder == *lastFolder && clip.groupname == *lastGroup) {
                ClipInfo& head = *todolist[parent];
                // The head is its own first member, so a loop over children sees the whole set:
                // Show.L followed by Show.R gives Show.L the children Show.L and Show.R.
                if (head.children.empty() || head.children.front() != &head)
                    head.children.insert(head.children.begin(), &head);
                head.children.push_back(&clip);
                clip.display = false;
            } else {
                parent = p;
            }
            lastFolder = clip.folder;
            lastGroup = clip.groupname;
        }
        if (noChange) {
            // Caught when the name contains the first text or lacks the second. An empty text
            // switches its rule off; without that check an empty first text would catch every
            // name.
            const bool caught = (!noCorrection.isEmpty() && clip.basename.contains(noCorrection))
                || (!noCorrectionIfNot.isEmpty() && !clip.basename.contains(noCorrectionIfNot));
            if (caught) {
                clip.analyze_done = true;
                // Replaces a Master role given by the marker above, so matchStems does not attach
                // stems to this record.
                clip.isStemMaster = Role::Exception;
                clip.FatalError = verdict::ExceptionRule;
            }
        }
    }

    GroupOutcome outcome;
    outcome.incompleteSets = markIncompleteSets(todolist, prefs);

    // Splitting at an empty marker would cut a master's name into single characters, and unrelated
    // names holding the same letters would match.
    if (stemMode && !marker.isEmpty())
        matchStems(todolist, marker, prefs.text(QStringLiteral("dialoguestem")));

    // Second walk: mappings of the sets, orphans and the video inputs.
    const QString videoIn = prefs.mapText(QStringLiteral("polyInputName"), QStringLiteral("video"));
    const QString videoOut = prefs.mapText(QStringLiteral("polyOutputName"), QStringLiteral("video"));
    for (auto& item : todolist) {
        ClipInfo& clip = *item;
        if (clip.isWav()) {
            const int n = clip.memberCount();
            if (isGroupSize(n)) {
                const QString key = QString::number(n);
                const QString out = prefs.mapText(QStringLiteral("outputmapping"), key);
                clip.inputmapping = prefs.mapText(QStringLiteral("inputmapping"), key);
                // The first name is for multi-mono output, the second for poly output. Without a
                // poly entry the multi-mono name serves for both.
                clip.outputmapping = {out,
                    hasEntry(prefs, QStringLiteral("polyOutputName"), key)
                        ? prefs.mapText(QStringLiteral("polyOutputName"), key)
                        : out};
            }
            // This is for a file that itself carries several channels: one with 6 uses key "6" of
            // the poly settings. Coming second, it overrides names set by member count.
            if (isGroupSize(clip.numchan)) {
                const QString key = QString::number(clip.numchan);
                clip.inputmapping = prefs.mapText(QStringLiteral("polyInputName"), key);
                clip.outputmapping = {prefs.mapText(QStringLiteral("outputmapping"), key),
                    prefs.mapText(QStringLiteral("polyOutputName"), key)};
            }
            if (clip.incomplete) {
                // Shown and refused, whatever its name would make it.
                clip.isStemMaster = Role::Master;
                // Takes back an ExceptionRule verdict the first walk may have set.
                clip.FatalError = verdict::NotMeasured;
            } else if (!stemMode) {
                // Exceptions become masters here too, but keep their ExceptionRule verdict and
                // analyze_done from the first walk.
                clip.isStemMaster = Role::Master;
            } else if (clip.isStemMaster == Role::None) {
                clip.isStemMaster = Role::Orphan;
                // Matches a fragment of the lower-cased policy text. Under "Measure & correct"
                // neither branch applies, and the orphan stays open for analysis.
                if (policy.contains(QLatin1String("ignore"))) {
                    clip.FatalError = verdict::OrphanPolicy;
                    clip.analyze_done = true;
                    clip.display = false;
                    ++outcome.ignoredOrphans;
                } else if (policy.contains(QLatin1String("pass"))) {
                    clip.FatalError = verdict::OrphanPolicy;
                    clip.analyze_done = true;
                }
            }
        } else {
            clip.inputmapping = videoIn;
            // A 5.1 video layout needs 6 channels, so a clip with 2 is refused here, while one
            // with 8 passes.
            if (layoutChannels(videoIn) > clip.numchan) {
                // Not measured; a delivery pass refuses it with its reason.
                clip.SourceError = verdict::MappingMismatch;
                clip.analyze_done = true;
            }
            clip.outputmapping = {firstWord(videoOut), videoOut};
            clip.isStemMaster = Role::Master;
        }
    }
    return outcome;
}

// Collecting the tags writes to Prefs, so it is done before groupClips, which takes the settings
// as const.
GroupOutcome checkforgroup(JobList& todolist, Prefs& prefs)
{
    const QStringList tags = knownChannelTags(prefs);
    return groupClips(todolist, prefs, tags);
}

QString orphanMessage(int count)
{
    return QString::number(count)
        + (count == 1 ? QStringLiteral(
               " Orphan file was found,\nbut ignored due to Orphan policy in Stem settings.")
                      : QStringLiteral(
                          " Orphan files were found,\nbut ignored due to Orphan policy in Stem settings."));
}

QString incompleteSetsMessage(const std::vector<IncompleteSet>& sets)
{
    QString text = sets.size() == 1
        ? QStringLiteral(
            "This multi-mono set is incomplete, so none of its files is measured or delivered:\n")
        : QStringLiteral("These %1 multi-mono sets are incomplete, so none of their files is measured or "
                         "delivered:\n")
              .arg(sets.size());
    for (const IncompleteSet& set : sets) {
        text += QLatin1Char('\n') + QDir::toNativeSeparators(QDir(set.folder).filePath(set.groupname))
            + QStringLiteral(": ") + incompleteSetText(set);
    }
    text += QStringLiteral("\n\nTo deliver a set, add its missing files and load the folder again.");
    return text;
}

QString incompleteSetKey(const IncompleteSet& set)
{
    // The tags are part of the key, so a set that has gained a file but is still incomplete counts
    // as a new one.
    return QDir(set.folder).filePath(set.groupname) + QLatin1Char('\n') + set.tags.join(QLatin1Char('\n'));
}

const QStringList& orphanPolicies()
{
    // groupClips looks for "ignore" and "pass" in these texts, so a new wording must keep those
    // fragments.
    static const QStringList policies
        = {QStringLiteral("Measure & correct"), QStringLiteral("Pass trough"), QStringLiteral("Ignore")};
    return policies;
}
