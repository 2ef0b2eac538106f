/*
 * Splits a delivery run into units that must stay whole and deals them out to shards. planRun
 * joins entries that depend on each other or would write one name, then gives each unit an id
 * hashed from its source paths. inShard reads the shard from that id, planFingerprint condenses
 * the ids into one value for the plan, and keepShard cuts the job list down. A plan points into
 * the list it was made from, so it must not outlive those entries.
 */
#include "outputs/shardplan.h"

#include "measure/commandbuilder.h"
#include "measure/outputclash.h"
#include "outputs/archive.h"
#include "pass/passsettings.h"
#include "pass/passwalk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <numeric>
#include <unordered_map>

namespace {

// The deepest folder that holds every path.
QString commonFolder(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    QStringList common = QFileInfo(paths.first()).absolutePath().split(QLatin1Char('/'));
    for (const QString& path : paths) {
        const QStringList parts = QFileInfo(path).absolutePath().split(QLatin1Char('/'));
        int same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same])
            ++same;
        common = common.mid(0, same);
    }
    // "/a/b/x.wav" and "/a/c/y.wav" share the parts "" and "a", which give "/a". Paths that share
    // only the leading empty part join to an empty string, which becomes "/".
    const QString joined = common.join(QLatin1Char('/'));
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

// A union-find over list positions. A parent is never a higher position than its child, so find
// ends at the group's lowest: after join(2, 5) and join(1, 5), entries 1, 2 and 5 are all led by
// 1.
struct Groups {
    std::vector<size_t> parent;
    size_t find(size_t i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(size_t a, size_t b)
    {
        a = find(a);
        b = find(b);
        // The earlier entry leads, so a unit stands where its first entry does.
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

} // namespace

RunPlan planRun(const JobList& todolist, const PassSettings& settings)
{
    RunPlan plan;
    QStringList sources;
    for (const auto& clip : todolist)
        sources << clip->fullpath;
    plan.root = commonFolder(sources);

    Groups groups;
    groups.parent.resize(todolist.size());
    std::iota(groups.parent.begin(), groups.parent.end(), size_t(0));
    std::unordered_map<const ClipInfo*, size_t> position;
    for (size_t i = 0; i < todolist.size(); ++i)
        position.emplace(todolist[i].get(), i);

    // Sets and stems stay with what leads them; a delivery that would take the
    // name of another's delivery, or of a source, stays with that one.
    const auto members = groupMembers(todolist);
    // Sources go in before deliveries, so a delivery that would take a source's name is joined to
    // that source's entry.
    QHash<QString, size_t> claimed;
    for (size_t i = 0; i < todolist.size(); ++i)
        claimed.insert(outputPathKey(todolist[i]->fullpath), i);
    std::vector<QStringList> outputs(todolist.size());
    for (size_t i = 0; i < todolist.size(); ++i) {
        const ClipInfo& clip = *todolist[i];
        for (const ClipInfo* member : clip.children) {
            const auto found = position.find(member);
            if (found != position.end())
                groups.join(i, found->second);
        }
        if (clip.myStemMaster >= 0 && size_t(clip.myStemMaster) < todolist.size())
            groups.join(i, size_t(clip.myStemMaster));
        // A group member gets no render of its own, so its outputs stay empty; its joins had to
        // come first.
        if (members.count(&clip))
            continue;
        const FfCommand cmd = buildRender(clip, settings);
        outputs[i] = cmd.outputs;
        QStringList written = cmd.outputs;
        // Jobs delivered into one folder share its archive.
        if (!cmd.zipTarget.isEmpty())
            written << archivePath(cmd.zipTarget);
        for (const QString& output : written) {
            const QString key = outputPathKey(output);
            const auto found = claimed.constFind(key);
            if (found != claimed.constEnd())
                groups.join(i, *found);
            else
                claimed.insert(key, i);
        }
    }

    // Units are formed after the last join, since a late clash can still merge two groups. A lead
    // is its group's lowest position, so units appear in the order of their first entries.
    std::unordered_map<size_t, size_t> unitOf;
    const QDir root(plan.root);
    for (size_t i = 0; i < todolist.size(); ++i) {
        const size_t lead = groups.find(i);
        auto found = unitOf.find(lead);
        if (found == unitOf.end()) {
            found = unitOf.emplace(lead, plan.units.size()).first;
            plan.units.emplace_back();
        }
        PlanUnit& unit = plan.units[found->second];
        unit.entries.push_back(todolist[i].get());
        unit.files << todolist[i]->fullpath;
        unit.outputs << outputs[i];
    }
    for (PlanUnit& unit : plan.units) {
        QStringList relative;
        for (const QString& file : unit.files)
            relative << root.relativeFilePath(file);
        // Twelve hex digits are 48 bits, so inShard can read the id as a 64-bit number without
        // overflow.
        unit.id = QString::fromLatin1(
            QCryptographicHash::hash(relative.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(12));
    }
    return plan;
}

std::optional<ShardChoice> parseShard(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool kOk = false, nOk = false;
    const int k = parts[0].toInt(&kOk);
    const int n = parts[1].toInt(&nOk);
    // toInt takes signs and spaces the pair must not have.
    for (const QString& part : parts) {
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
    }
    // "2/3" passes; "0/3", "4/3" and "/3" do not, nor does a number too large for int, where toInt
    // reports failure.
    if (!kOk || !nOk || n < 1 || n > kMaxShards || k < 1 || k > n)
        return std::nullopt;
    return ShardChoice {k, n};
}

bool inShard(const PlanUnit& unit, const ShardChoice& shard)
{
    // The id 00000000000a is 10; with n = 3 the remainder is 1, so the unit is in shard 2. n must
    // not be 0, which parseShard ensures.
    return int(unit.id.toULongLong(nullptr, 16) % quint64(shard.n)) == shard.k - 1;
}

QString planFingerprint(const RunPlan& plan)
{
    // The order of the units counts: the same ids in another order give another value.
    QStringList ids;
    for (const PlanUnit& unit : plan.units)
        ids << unit.id;
    return QString::fromLatin1(
        QCryptographicHash::hash(ids.join(QLatin1Char(' ')).toLatin1(), QCryptographicHash::Sha256).toHex());
}

void keepShard(JobList& todolist, const RunPlan& plan, const ShardChoice& shard)
{
    std::unordered_set<const ClipInfo*> keep;
    for (const PlanUnit& unit : plan.units) {
        if (inShard(unit, shard))
            keep.insert(unit.entries.begin(), unit.entries.end());
    }
    keepOnly(todolist, keep);
}
