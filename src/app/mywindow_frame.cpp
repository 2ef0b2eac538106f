// The frame refresh: title, geometry, selections, option states and the two
// read-only panels.
#include "app/mywindow.h"
#include "settings/outputformat.h"
#include "settings/presetsummary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextBrowser>
#include <set>

namespace {

const QStringList kColumnLabels = {
    QStringLiteral("Filename"),
    QStringLiteral("TC"),
    QStringLiteral("Duration"),
    QStringLiteral("Fps"),
    QStringLiteral("Chan"),
    QStringLiteral("Kind"),
    QStringLiteral("Loudness"),
    QStringLiteral("Correction"),
    QStringLiteral("Input mapping"),
    QStringLiteral("Output mapping"),
    QStringLiteral("Status"),
    QStringLiteral("Deliver"),
};

void selectText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

QString jsonText(const Json& value)
{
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
        if (taken++ >= n)
            break;
        out += QStringLiteral(", ") + jsonText(entry.value());
    }
    return out;
}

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

void Mywindow::setIface()
{
    setWindowTitle(QStringLiteral("Tonvale, template: ") + prefs.text(QStringLiteral("template")));

    const std::vector<int> pos = prefs.ints(QStringLiteral("mainPos"));
    if (pos.size() >= 4) {
        move(pos[0], pos[1]);
        resize(pos[3], pos[2]); // stored as x, y, height, width
    }

    selectText(ui->comboBox_settings, prefs.text(QStringLiteral("preset")));
    selectText(ui->comboBox_outformat, prefs.text(QStringLiteral("outformat")));
    ui->actionTest_modus->setChecked(prefs.flag(QStringLiteral("testmodus")));

    ui->tableWidget->setHorizontalHeaderLabels(kColumnLabels);
    const std::vector<int> widths = prefs.ints(QStringLiteral("columnwidth"));
    for (int i = 0; i < ui->tableWidget->columnCount() && i < static_cast<int>(widths.size()); ++i)
        ui->tableWidget->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);

    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QStringList parts = box->objectName().split(QLatin1Char('_'));
        if (parts.size() == 2 && prefs.isFlag(parts[1]))
            box->setChecked(prefs.flag(parts[1]));
    }
    // A template load changes the skip settings too; show what will be used.
    for (QLineEdit* edit : {ui->lineEdit_skipstart, ui->lineEdit_skipend}) {
        const QString stored = prefs.text(edit->objectName().section(QLatin1Char('_'), 1));
        if (edit->text() != stored) {
            const QSignalBlocker quiet(edit);
            edit->setText(stored);
        }
    }

    setcolorsys();

    ui->checkBox_stereoalwayspoly->setEnabled(outputFormat(prefs).multiMono());

    ui->textBrowser_cursettings->setPlainText(presetSummary(prefs.get(QStringLiteral("presetDict"))));
    ui->textBrowser_cursettings->setEnabled(false);
    ui->textBrowser_overview->setPlainText(overviewText());
    ui->textBrowser_overview->setEnabled(false);
}

QString Mywindow::overviewText()
{
    QStringList lines;
    lines << QStringLiteral("FPS:") + prefs.text(QStringLiteral("colorsystem"));
    const QString latency = prefs.text(QStringLiteral("latency"));
    bool whole = false;
    if (latency.toInt(&whole) > 0 && whole)
        lines << QStringLiteral("Latency compensation: ") + latency + QStringLiteral(" samples");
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
        if (monoIn.count(n) && !clip->inputmapping.isEmpty()) {
            if (unreadable.count(clip->inputmapping))
                continue;
            if (!set_inputmapping(clip->inputmapping)) {
                unreadable.insert(clip->inputmapping);
                continue;
            }
            monoIn.erase(n);
            lines << QStringLiteral("Mono In: ")
                    + prefs.mapText(QStringLiteral("inputmapping"), QString::number(n))
                    + firstTags(prefs.get(QStringLiteral("inputmappingDict")), n);
            marked = true;
        }
        const int c = clip->numchan;
        if (polyIn.count(c)) {
            polyIn.erase(c);
            if (c > 1)
                n = c;
            lines << QStringLiteral("Poly in: ") + monoOrStereo(n, clip->inputmapping);
            marked = true;
        }
        if (!marked)
            continue;
        if (layout == OutputFormat::Layout::MultiMono) {
            // No name, no file to read: nothing to warn about either.
            const QString name = clip->outputmapping.first;
            if (name.isEmpty() || unreadable.count(name))
                continue;
            if (!set_outputmapping(name)) {
                unreadable.insert(name);
                continue;
            }
            lines << QStringLiteral("Mono Out: ") + name
                    + firstTags(prefs.get(QStringLiteral("outputmappingDict")), n);
        } else if (layout == OutputFormat::Layout::Interleaved) {
            lines << QStringLiteral("Poly Out: ") + monoOrStereo(n, clip->outputmapping.second);
        } else {
            lines << QStringLiteral("Inbetween Out: ") + monoOrStereo(n, clip->outputmapping.second);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void Mywindow::set_outformat(const QString& format)
{
    prefs.setText(QStringLiteral("outformat"), format);
    savePos();
    setIface();
    displayClips();
}
