/*
 * Builds the text of the overview panel: lines from the settings first, then the input and output
 * mappings of the displayed entries. One pass over the job list shares three sets, the channel
 * counts still to report for each direction of reading and the mapping names that failed, so the
 * list order decides which clip speaks for a count. Mappings come through the reader passed in,
 * and a failed read adds its reason to the result while the pass goes on.
 */
#include "joblist/overview.h"

#include "settings/latencytext.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"

#include <set>

namespace {

QString shownText(const Json& value)
{
    // dump() would put a string in quotes, so strings are taken out directly: "L" shows as L, and
    // the number 3 as 3.
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

// ", tag" for each of the first n entries of a mapping record, in file order.
QString firstTags(const Json& mapping, int n)
{
    QString out;
    if (!mapping.is_object())
        return out;
    int taken = 0;
    for (const auto& entry : mapping.items()) {
        // The count goes up after the comparison, so n = 2 takes two entries, giving ", L, R", and
        // stops at the third.
        if (taken++ >= n)
            break;
        out += QStringLiteral(", ") + shownText(entry.value());
    }
    return out;
}

// A mapping name wins over the count. Without a name, counts other than 1 and 2 give an empty text
// and the line ends after its label.
QString monoOrStereo(int n, const QString& name)
{
    if (!name.isEmpty())
        return name;
    if (n == 1)
        return QStringLiteral("Mono");
    if (n == 2)
        return QStringLiteral("Stereo");
    return {};
}

} // namespace

Overview overviewText(const Prefs& prefs, const JobList& todolist, const MappingReader& readMapping)
{
    Overview out;
    QStringList lines;
    lines << QStringLiteral("FPS:") + prefs.text(QStringLiteral("colorsystem"));
    const std::optional<qint64> latency = latencytext::samples(prefs.text(QStringLiteral("latency")));
    // Latency text that gives no number, zero or a negative number adds no line.
    if (latency && *latency > 0)
        lines << QStringLiteral("Latency compensation: ") + QString::number(*latency)
                + QStringLiteral(" samples");
    const bool stems = prefs.flag(QStringLiteral("applytoother"));
    if (stems)
        lines << QStringLiteral("Stemmaster must contain: ") + prefs.text(QStringLiteral("measureonly"));
    if (prefs.flag(QStringLiteral("nocorrectionif"))) {
        lines << QStringLiteral("No correction if: ") + prefs.text(QStringLiteral("nocorrection"));
        const QString ifNot = prefs.text(QStringLiteral("nocorrection_if_not"));
        if (!ifNot.isEmpty())
            lines << QStringLiteral("No correction if NOT: ") + ifNot;
    }
    if (stems)
        lines << QStringLiteral("Orphan policy: ") + prefs.text(QStringLiteral("orphanpolicy"));
    lines << QString();

    // Each channel count is reported once per direction, by the first clip that has it.
    std::set<int> monoIn = {1, 2, 6, 8, 10};
    std::set<int> polyIn = monoIn;
    const OutputFormat::Layout layout = outputFormat(prefs).layout;
    // A mapping file that cannot be read is told once per refresh, not per clip.
    std::set<QString> unreadable;
    for (const auto& clip : todolist) {
        if (!clip->display)
            continue;
        int n = clip->memberCount();
        bool marked = false;
        // A clip without an input mapping leaves its count in the set, so a later clip can still
        // report it.
        if (monoIn.count(n) && !clip->inputmapping.isEmpty()) {
            // Skipping the clip leaves its count open as well: a later clip of the same size with
            // a readable mapping gets the line.
            if (unreadable.count(clip->inputmapping))
                continue;
            const auto mapping = readMapping(clip->inputmapping);
            if (!mapping) {
                unreadable.insert(clip->inputmapping);
                out.unreadable << mapping.error();
                continue;
            }
            monoIn.erase(n);
            lines << QStringLiteral("Mono In: ")
                    + prefs.mapText(QStringLiteral("inputmapping"), QString::number(n))
                    + firstTags(*mapping, n);
            marked = true;
        }
        const int c = clip->numchan;
        if (polyIn.count(c)) {
            polyIn.erase(c);
            // From here n is the count for the output lines too. A single two-channel file goes
            // from 1 to 2, while a clip with numchan 1 keeps its member count.
            if (c > 1)
                n = c;
            lines << QStringLiteral("Poly in: ") + monoOrStereo(n, clip->inputmapping);
            marked = true;
        }
        // A clip that added no input line gets no output line either.
        if (!marked)
            continue;
        // The layout picks the name: separate mono files use the first output mapping, the other
        // layouts the second. Input lines already added stay even when the output mapping cannot
        // be read.
        if (layout == OutputFormat::Layout::MultiMono) {
            // No name, no file to read: nothing to warn about either.
            const QString name = clip->outputmapping.first;
            if (name.isEmpty() || unreadable.count(name))
                continue;
            const auto mapping = readMapping(name);
            if (!mapping) {
                unreadable.insert(name);
                out.unreadable << mapping.error();
                continue;
            }
            lines << QStringLiteral("Mono Out: ") + name + firstTags(*mapping, n);
        } else if (layout == OutputFormat::Layout::Interleaved) {
            lines << QStringLiteral("Poly Out: ") + monoOrStereo(n, clip->outputmapping.second);
        } else {
            lines << QStringLiteral("Inbetween Out: ") + monoOrStereo(n, clip->outputmapping.second);
        }
    }
    out.text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return out;
}
