#include "outputs/reportparts.h"

#include "measure/ebuparser.h"
#include "outputs/deliverreport.h"
#include "settings/prefs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace {

QString partBase(const ShardChoice& shard)
{
    return QStringLiteral("DeliverReport.part-%1-of-%2").arg(shard.k).arg(shard.n);
}

const QRegularExpression& partPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^DeliverReport\\.part-(\\d+)-of-(\\d+)\\.(txt|json)$"));
    return pattern;
}

} // namespace

QString deliverReportText(const QString& head, const QStringList& blocks, const QString& tail)
{
    QString text = QStringLiteral("Joblist:\n") + head + blocks.join(QString());
    if (!tail.isEmpty())
        text += QStringLiteral("\n\n") + tail;
    return text + (blocks.isEmpty() && tail.isEmpty() ? QString() : QStringLiteral("\n"));
}

std::unordered_map<const ClipInfo*, size_t> reportPositions(
    const std::vector<ClipInfo*>& rows, const JobList& todolist)
{
    std::unordered_map<const ClipInfo*, size_t> order;
    for (size_t i = 0; i < rows.size(); ++i)
        order.emplace(rows[i], i);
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
    QFile::remove(QDir(outputFolder).filePath(partBase(shard) + QStringLiteral(".json")));
}

Status writeReportPart(const QString& outputFolder, const ReportPart& part)
{
    Json blocks = Json::array();
    for (const auto& [position, block] : part.blocks)
        blocks.push_back(Json {{"position", position}, {"text", block.toStdString()}});
    const Json data {{"shard", part.shard.k}, {"of", part.shard.n}, {"plan", part.plan.toStdString()},
        {"head", part.head.toStdString()}, {"tail", part.tail.toStdString()}, {"blocks", blocks}};
    return savefile(QDir(outputFolder).filePath(partBase(part.shard) + QStringLiteral(".json")),
        QString::fromStdString(data.dump(4)) + QLatin1Char('\n'));
}

Result<QString> mergeReportParts(const QString& outputFolder)
{
    using R = Result<QString>;
    const QDir folder(outputFolder);
    std::map<int, Json> parts;
    QStringList problems;
    QStringList partFiles;
    int n = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QRegularExpressionMatch match = partPattern().match(name);
        if (!match.hasMatch())
            continue;
        partFiles << folder.filePath(name);
        if (match.captured(3) != QLatin1String("json"))
            continue;
        QFile file(folder.filePath(name));
        const Json data = file.open(QIODevice::ReadOnly)
            ? Json::parse(file.readAll().toStdString(), nullptr, false)
            : Json(Json::value_t::discarded);
        if (!data.is_object() || !data.value("shard", Json()).is_number_integer()
            || !data.value("of", Json()).is_number_integer() || !data.value("blocks", Json()).is_array()) {
            problems << QStringLiteral("%1 cannot be read.").arg(name);
            continue;
        }
        const int k = data["shard"].get<int>();
        const int of = data["of"].get<int>();
        if (n == 0)
            n = of;
        if (of != n || k != match.captured(1).toInt() || of != match.captured(2).toInt()) {
            problems << QStringLiteral("%1 belongs to a run of %2 shards, the others to one of %3.")
                            .arg(name)
                            .arg(of)
                            .arg(n);
            continue;
        }
        parts.emplace(k, data);
    }
    if (n == 0 && problems.isEmpty())
        return R::failure(
            QStringLiteral("%1 holds no finished shard's report part (DeliverReport.part-K-of-N.json).")
                .arg(QDir::toNativeSeparators(outputFolder)));
    for (int k = 1; k <= n; ++k) {
        if (!parts.count(k))
            problems << QStringLiteral(
                "Shard %1 of %2 has not finished: DeliverReport.part-%1-of-%2.json is missing.")
                            .arg(k)
                            .arg(n);
    }
    if (!parts.empty()) {
        const Json& first = parts.begin()->second;
        for (const auto& [k, part] : parts) {
            for (const char* key : {"plan", "head", "tail"}) {
                if (part.value(key, Json()) != first.value(key, Json()))
                    problems << QStringLiteral(
                        "The part of shard %1 has another %2 than that of shard %3: the "
                        "parts are of different runs.")
                                    .arg(k)
                                    .arg(QString::fromLatin1(key))
                                    .arg(parts.begin()->first);
            }
        }
    }
    if (!problems.isEmpty())
        return R::failure(problems.join(QLatin1Char('\n')));

    std::vector<std::pair<size_t, QString>> blocks;
    for (const auto& [k, part] : parts) {
        for (const Json& block : part["blocks"]) {
            if (!block.value("position", Json()).is_number_unsigned())
                return R::failure(QStringLiteral("The part of shard %1 cannot be read.").arg(k));
            blocks.emplace_back(block["position"].get<size_t>(), jsonText(block.value("text", Json())));
        }
    }
    std::stable_sort(
        blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& block : blocks)
        texts << block.second;
    const Json& first = parts.begin()->second;
    const QString path = deliverReportPath(outputFolder);
    const Status written = startDeliverReport(path,
        deliverReportText(
            jsonText(first.value("head", Json())), texts, jsonText(first.value("tail", Json()))));
    if (!written)
        return R::failure(written.error());
    for (const QString& part : partFiles)
        QFile::remove(part);
    return R(path);
}
