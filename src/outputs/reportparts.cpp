/*
 * Lets each shard of a run leave its share of the delivery report in a file and later joins those
 * files into one report. writeReportPart stores the blocks with their positions, a count and a
 * digest; mergeReportParts finds the parts by file name, has parseReportPart verify each one,
 * compares them with each other, sorts the blocks by position and writes the report. The parts are
 * removed only after that write has succeeded. Anything wrong is collected and stops the merge
 * before it has changed the folder.
 */
#include "outputs/reportparts.h"

#include "measure/ebuparser.h"
#include "outputs/deliverreport.h"
#include "settings/prefs.h"
#include "util/outsidefile.h"
#include "util/outsidejson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace {

using PartJson = outsidejson::Value;

// Where a block may stand: far beyond any job list, well within size_t.
constexpr qint64 kMaxPosition = qint64(1) << 40;

// The one place that spells a part's name: the writers build on it, and shardOfName compares
// against it, so a change here must be matched in partPattern.
QString partBase(const ShardChoice& shard)
{
    return QStringLiteral("DeliverReport.part-%1-of-%2").arg(shard.k).arg(shard.n);
}

QString partJsonName(const ShardChoice& shard)
{
    return partBase(shard) + QStringLiteral(".json");
}

// Wider than the names a shard writes: part-007-of-9 matches too, so that shardOfName can refuse
// it and the merge can name it instead of passing over it. The captures are K, N and the
// extension.
const QRegularExpression& partPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^DeliverReport\\.part-(\\d+)-of-(\\d+)\\.(txt|json)$"));
    return pattern;
}

// What a part's digest covers: its shard, the run's plan and every block.
QString partDigest(const ReportPart& part)
{
    // Positions are hashed along with the texts, so moving a block changes the digest as much as
    // editing it. Arrays fix the order of the values, and since writer and reader both hash the
    // values and not the file's bytes, its indentation does not matter.
    PartJson blocks = PartJson::array();
    for (const auto& [position, block] : part.blocks)
        blocks.push_back(PartJson::array({position, block.toStdString()}));
    const PartJson all = PartJson::array({part.shard.k, part.shard.n, part.plan.toStdString(),
        part.head.toStdString(), part.tail.toStdString(), blocks});
    const std::string bytes = all.dump(-1, ' ', false, PartJson::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
}

// The shard a part's file name gives, spelled as a shard writes it.
std::optional<ShardChoice> shardOfName(const QRegularExpressionMatch& match)
{
    const QString k = match.captured(1);
    const QString n = match.captured(2);
    // At most five digits always fit an int, so toInt cannot overflow below.
    if (k.size() > 5 || n.size() > 5)
        return std::nullopt;
    const ShardChoice shard {k.toInt(), n.toInt()};
    if (shard.n < 1 || shard.n > kMaxShards || shard.k < 1 || shard.k > shard.n)
        return std::nullopt;
    // Rebuilding the name catches leading zeros: part-01-of-4.json gives shard 1 of 4, whose name
    // is part-1-of-4.json, so it is refused. Otherwise two spellings could claim the same shard.
    if (partBase(shard) + QLatin1Char('.') + match.captured(3) != match.captured(0))
        return std::nullopt;
    return shard;
}

} // namespace

QString deliverReportText(const QString& head, const QStringList& blocks, const QString& tail)
{
    QString text = QStringLiteral("Joblist:\n") + head + blocks.join(QString());
    if (!tail.isEmpty())
        text += QStringLiteral("\n\n") + tail;
    // The closing line break is left out only when there are neither blocks nor a tail; the text
    // then ends with the head as it was given.
    return text + (blocks.isEmpty() && tail.isEmpty() ? QString() : QStringLiteral("\n"));
}

std::unordered_map<const ClipInfo*, size_t> reportPositions(
    const std::vector<ClipInfo*>& rows, const JobList& todolist)
{
    std::unordered_map<const ClipInfo*, size_t> order;
    for (size_t i = 0; i < rows.size(); ++i)
        order.emplace(rows[i], i);
    // Jobs that are not among the rows come after all of them, in list order. With 3 rows, a job
    // at index 4 of the list that is no row gets 3 + 4 = 7. Positions may therefore have gaps;
    // only their order counts.
    for (size_t i = 0; i < todolist.size(); ++i)
        order.emplace(todolist[i].get(), rows.size() + i); // kept when already a row
    return order;
}

QString reportPartTextName(const ShardChoice& shard)
{
    return partBase(shard) + QStringLiteral(".txt");
}

void removeReportPart(const QString& outputFolder, const ShardChoice& shard)
{
    // Only the JSON goes, and that is enough: the merge reads nothing else, so without it the
    // shard counts as not finished.
    QFile::remove(QDir(outputFolder).filePath(partJsonName(shard)));
}

Status writeReportPart(const QString& outputFolder, const ReportPart& part)
{
    PartJson blocks = PartJson::array();
    for (const auto& [position, block] : part.blocks)
        blocks.push_back(PartJson {{"position", position}, {"text", block.toStdString()}});
    // The count and the digest are stored with the data they describe, so parseReportPart can tell
    // a part that lost blocks from one that was altered.
    const PartJson data {{"shard", part.shard.k}, {"of", part.shard.n}, {"plan", part.plan.toStdString()},
        {"head", part.head.toStdString()}, {"tail", part.tail.toStdString()}, {"blocks", blocks},
        {"count", part.blocks.size()}, {"digest", partDigest(part).toStdString()}};
    return savefile(QDir(outputFolder).filePath(partJsonName(part.shard)),
        QString::fromStdString(data.dump(4, ' ', false, PartJson::error_handler_t::replace))
            + QLatin1Char('\n'));
}

// Checks a part on its own, without knowing its file name or the other parts; mergeReportParts
// does both comparisons. Failures are fragments without a subject, because the caller puts the
// file name in front.
Result<ReportPart> parseReportPart(const QByteArray& bytes)
{
    using R = Result<ReportPart>;
    const auto data = outsidejson::parse(bytes);
    if (!data)
        return R::failure(QStringLiteral("cannot be read: %1.").arg(data.error()));
    ReportPart part;
    const auto k = outsidejson::integer(*data, "shard", 1, kMaxShards);
    const auto n = outsidejson::integer(*data, "of", 1, kMaxShards);
    if (!k || !n || *k > *n)
        return R::failure(QStringLiteral("names no shard K of N with 1 <= K <= N <= %1.").arg(kMaxShards));
    // Both numbers were held to 1..kMaxShards above, so narrowing them to int loses nothing.
    part.shard = {int(*k), int(*n)};
    const auto plan = outsidejson::text(*data, "plan");
    const auto head = outsidejson::text(*data, "head");
    const auto tail = outsidejson::text(*data, "tail");
    const auto digest = outsidejson::text(*data, "digest");
    const PartJson* blocks = outsidejson::array(*data, "blocks");
    const auto count = outsidejson::integer(*data, "count", 0, kMaxPosition);
    // Each key must be there even when its value is empty, since writeReportPart writes all of
    // them.
    if (!plan || !head || !tail || !blocks || !count || !digest)
        return R::failure(QStringLiteral(
            "lacks its plan, head, tail, blocks, count or digest: it is not a part this version wrote."));
    part.plan = *plan;
    part.head = *head;
    part.tail = *tail;
    for (const PartJson& block : *blocks) {
        // The lower bound matters for the cast below: a negative position would turn into a huge
        // size_t and sort behind all others.
        const auto position = outsidejson::integer(block, "position", 0, kMaxPosition);
        const auto text = outsidejson::text(block, "text");
        if (!position || !text)
            return R::failure(QStringLiteral("holds a block without its position or text."));
        part.blocks.emplace_back(size_t(*position), *text);
    }
    // Tested before the digest, which would fail as well, so that a lost block is reported with
    // its numbers rather than as a general change.
    if (qint64(part.blocks.size()) != *count)
        return R::failure(
            QStringLiteral("holds %1 blocks where its shard wrote %2.").arg(part.blocks.size()).arg(*count));
    // Comes last because the digest is recomputed from the complete part, with the same function
    // the writer used.
    if (partDigest(part) != *digest)
        return R::failure(QStringLiteral("was changed after its shard wrote it: its digest does not match "
                                         "its blocks, shard and plan."));
    return part;
}

// Works in three stages: gather the parts, compare them with each other, then write and clean up.
// Problems are collected instead of returned one by one, so a single attempt shows everything that
// has to be put right.
Result<QString> mergeReportParts(const QString& outputFolder)
{
    using R = Result<QString>;
    const QDir folder(outputFolder);
    // Ordered by shard number, so begin() is the lowest shard present; it serves as the reference
    // for the others and supplies the head and tail.
    std::map<int, std::pair<QString, ReportPart>> parts; // shard -> file name, part
    QStringList problems;
    QStringList partFiles;
    // Pipes and links too: a merge must name whatever stands in a part's place.
    const QStringList names
        = folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = partPattern().match(name);
        if (!match.hasMatch())
            continue;
        // Noted before any check and for both extensions, so the text files are cleaned up along
        // with the JSON. The list is used only once no problem is left.
        partFiles << folder.filePath(name);
        const auto named = shardOfName(match);
        if (!named) {
            problems << QStringLiteral("%1 is not the name of a shard's part (DeliverReport.part-K-of-N, "
                                       "1 <= K <= N <= %2, no leading zeros).")
                            .arg(name)
                            .arg(kMaxShards);
            continue;
        }
        // A text file must carry a valid name but is not read; the blocks come from the JSON
        // alone.
        if (match.captured(3) != QLatin1String("json"))
            continue;
        const auto bytes = readOpened(openBeneath(outputFolder, name), outsidejson::kMaxBytes);
        if (!bytes) {
            problems << QStringLiteral("%1 cannot be read: %2.").arg(name, bytes.error());
            continue;
        }
        auto part = parseReportPart(*bytes);
        if (!part) {
            problems << name + QLatin1Char(' ') + part.error();
            continue;
        }
        // A part copied or renamed to another shard's name still passes its own digest; without
        // this comparison it could fill the place of a shard that has not finished.
        if (part->shard.k != named->k || part->shard.n != named->n) {
            problems << QStringLiteral("%1 says it is shard %2 of %3, but its name says shard %4 of %5.")
                            .arg(name)
                            .arg(part->shard.k)
                            .arg(part->shard.n)
                            .arg(named->k)
                            .arg(named->n);
            continue;
        }
        // The map has one place per shard number, so leftovers of a run split differently meet
        // here: part-1-of-2.json and part-1-of-4.json both want place 1.
        if (const auto taken = parts.find(part->shard.k); taken != parts.end()) {
            const auto& [takenName, takenPart] = taken->second;
            problems << (takenPart.shard.n != part->shard.n
                    ? QStringLiteral("%1 is a part of a run of %2 shards, %3 of a run of %4.")
                          .arg(name)
                          .arg(part->shard.n)
                          .arg(takenName)
                          .arg(takenPart.shard.n)
                    : QStringLiteral("%1 and %2 are both shard %3.").arg(takenName, name).arg(part->shard.k));
            continue;
        }
        parts.emplace(part->shard.k, std::make_pair(name, std::move(*part)));
    }
    // Only for a folder with nothing to complain about; if every part was refused, the collected
    // reasons are returned further down instead.
    if (parts.empty() && problems.isEmpty())
        return R::failure(
            QStringLiteral("%1 holds no finished shard's report part (DeliverReport.part-K-of-N.json).")
                .arg(QDir::toNativeSeparators(outputFolder)));
    if (!parts.empty()) {
        const auto& [firstName, first] = parts.begin()->second;
        const int n = first.shard.n;
        for (const auto& [k, named] : parts) {
            const auto& [name, part] = named;
            // A part of a run split differently is reported once and skipped, as comparing its
            // plan, head and tail would only repeat the complaint.
            if (part.shard.n != n) {
                problems << QStringLiteral("%1 is a part of a run of %2 shards, %3 of a run of %4.")
                                .arg(name)
                                .arg(part.shard.n)
                                .arg(firstName)
                                .arg(n);
                continue;
            }
            // Head and tail must be equal in all parts because the report takes them from the
            // first one only.
            const std::pair<const char*, bool> differs[] = {{"plan", part.plan != first.plan},
                {"head", part.head != first.head}, {"list of files not taken in", part.tail != first.tail}};
            for (const auto& [what, different] : differs) {
                if (different)
                    problems << QStringLiteral("%1 has another %2 than %3: the parts are of different runs.")
                                    .arg(name, QString::fromLatin1(what), firstName);
            }
        }
        // N comes from the reference part. With only shards 1 and 3 of 4 present, this names 2 and
        // 4.
        for (int k = 1; k <= n; ++k) {
            if (!parts.count(k))
                problems << QStringLiteral(
                    "Shard %1 of %2 has not finished: DeliverReport.part-%1-of-%2.json is missing.")
                                .arg(k)
                                .arg(n);
        }
        // A block twice would be reported twice; it can only come from an edit.
        std::map<size_t, QString> placed;
        for (const auto& [k, named] : parts) {
            for (const auto& block : named.second.blocks) {
                // When the position is already taken, emplace leaves the map alone and returns the
                // earlier entry, so the message can name both holders.
                const auto [at, fresh] = placed.emplace(block.first, named.first);
                if (!fresh)
                    problems << QStringLiteral("Block %1 is in %2 and again in %3.")
                                    .arg(block.first)
                                    .arg(at->second, named.first);
            }
        }
    }
    // The gate for everything below: up to here the folder has only been read.
    if (!problems.isEmpty())
        return R::failure(
            problems.join(QLatin1Char('\n')) + QStringLiteral("\nNothing was merged or removed."));

    std::vector<std::pair<size_t, QString>> blocks;
    for (const auto& [k, named] : parts)
        blocks.insert(blocks.end(), named.second.blocks.begin(), named.second.blocks.end());
    // Brings the shards' blocks back into one order: positions 0 and 4 from one part and 2 and 7
    // from another become 0, 2, 4, 7. No position occurs twice by now.
    std::stable_sort(
        blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& block : blocks)
        texts << block.second;
    // There is at least one part here, since an empty map has already led to one of the two
    // failures above.
    const ReportPart& first = parts.begin()->second.second;
    const QString path = deliverReportPath(outputFolder);
    const Status written = startDeliverReport(path, deliverReportText(first.head, texts, first.tail));
    // Returning before the removal keeps the parts, so the merge can be tried again after a failed
    // write.
    if (!written)
        return R::failure(written.error());
    for (const QString& part : partFiles)
        QFile::remove(part);
    return R(path);
}
