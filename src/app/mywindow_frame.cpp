// The frame refresh: title, geometry, selections, option states and the two
// read-only panels.
#include "app/mywindow.h"
#include "joblist/jobtable.h"
#include "joblist/overview.h"
#include "media/clipinfo.h"
#include "pass/runner.h"
#include "settings/outputformat.h"
#include "settings/presetsummary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// Brings the window in line with the stored settings and the job list. setIface() refreshes
// everything in one pass and set_outformat() stores a new format before calling it, so the widgets
// show what m_prefs holds.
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

} // namespace

void Mywindow::setIface()
{
    setWindowTitle(QStringLiteral("Tonvale, template: ") + m_prefs.text(QStringLiteral("template")));

    const std::vector<int> pos = m_prefs.ints(QStringLiteral("mainPos"));
    // A stored 100, 50, 700, 1200 puts the window at (100, 50), 1200 wide and 700 high; with fewer
    // than four values the geometry stays as it is.
    if (pos.size() >= 4) {
        move(pos[0], pos[1]);
        resize(pos[3], pos[2]); // stored as x, y, height, width
    }

    m_ui->tableWidget->setHorizontalHeaderLabels(kColumnLabels);
    fitColumns();

    // A template load changes the options and the skip settings too.
    syncControls();
    // Goes before setcolorsys(), which empties and refills the table, so the rows are drawn with
    // the limiting settled.
    if (!m_runner || !m_runner->running())
        settlePeakLimiting(m_todolist, limitingRule(m_prefs));
    setcolorsys();

    m_ui->checkBox_stereoalwayspoly->setEnabled(outputFormat(m_prefs).multiMono());

    m_ui->textBrowser_cursettings->setPlainText(presetSummary(m_prefs.get(QStringLiteral("presetDict"))));
    m_ui->textBrowser_cursettings->setEnabled(false);
    const Overview overview = overviewText(
        m_prefs, m_todolist, [this](const QString& name) { return m_prefs.readMapping(name); });
    for (const QString& reason : overview.unreadable)
        warnuser(mappingWarning(reason));
    m_ui->textBrowser_overview->setPlainText(overview.text);
    m_ui->textBrowser_overview->setEnabled(false);
}

void Mywindow::set_outformat(const QString& format)
{
    if (!mayChange(QStringLiteral("changing the output format")))
        return;
    m_prefs.setText(QStringLiteral("outformat"), format);
    // setIface() moves the window to the stored mainPos, so savePos() has to run before it.
    savePos();
    setIface();
    displayClips();
}
