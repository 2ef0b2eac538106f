// The one gate for changes while a pass or an intake runs, and the status
// line that keeps a refusal readable.
#include "app/mywindow.h"
#include "pass/runner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Long enough to read a sentence; progress texts wait meanwhile.
constexpr int kNoticeMs = 5000;

} // namespace

bool Mywindow::mayChange(const QString& what)
{
    QString busy;
    if (intakeRunning())
        busy = QStringLiteral("Not while files are being read: %1 waits until they are loaded.").arg(what);
    else if (m_runner && m_runner->running())
        busy
            = QStringLiteral("Not while %1 runs: %2 waits until it has ended. Cancel it or let it end first.")
                  .arg(m_runner->snapshot().job == PassJob::Render ? QStringLiteral("a delivery")
                                                                   : QStringLiteral("an analysis"),
                      what);
    if (busy.isEmpty())
        return true;
    notice(busy);
    // A control the user just moved shows the setting in force again.
    syncControls();
    return false;
}

void Mywindow::notice(const QString& text)
{
    showStatus(text);
    m_noticeUntil.setRemainingTime(kNoticeMs);
    if (!m_noticeTimer) {
        m_noticeTimer = new QTimer(this);
        m_noticeTimer->setSingleShot(true);
        connect(m_noticeTimer, &QTimer::timeout, this, [this] {
            if (!m_heldInfo.isEmpty())
                showStatus(std::exchange(m_heldInfo, QString()));
        });
    }
    m_noticeTimer->start(kNoticeMs);
}

void Mywindow::info(const QString& text)
{
    if (!m_noticeUntil.hasExpired()) {
        m_heldInfo = text; // the newest progress, shown when the notice has been read
        return;
    }
    showStatus(text);
}

void Mywindow::showStatus(const QString& text)
{
    const auto lineEnd = std::find_if(
        text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); });
    m_ui->info->setText(text.left(static_cast<int>(lineEnd - text.begin())));
}

void Mywindow::syncControls()
{
    auto select = [](QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        if (index >= 0 && index != box->currentIndex()) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(index);
        }
    };
    select(m_ui->comboBox_settings, m_prefs.text(QStringLiteral("preset")));
    select(m_ui->comboBox_outformat, m_prefs.text(QStringLiteral("outformat")));
    m_ui->actionTest_modus->setChecked(m_prefs.flag(QStringLiteral("testmodus")));
    // The window's own boxes: the dialogs, its children too, keep theirs.
    for (QCheckBox* box : m_ui->centralwidget->findChildren<QCheckBox*>()) {
        const QStringList parts = box->objectName().split(QLatin1Char('_'));
        // A flag a template may leave out is off where it is absent.
        const bool bound = parts.size() == 2
            && (m_prefs.isFlag(parts[1]) || Prefs::optionalTemplateKeys().contains(parts[1]));
        if (bound && box->isChecked() != m_prefs.flag(parts[1])) {
            const QSignalBlocker quiet(box);
            box->setChecked(m_prefs.flag(parts[1]));
        }
    }
    for (QLineEdit* edit : {m_ui->lineEdit_skipstart, m_ui->lineEdit_skipend}) {
        const QString stored = m_prefs.text(edit->objectName().section(QLatin1Char('_'), 1));
        if (edit->text() != stored) {
            const QSignalBlocker quiet(edit);
            edit->setText(stored);
        }
    }
    const QString rate = m_prefs.text(QStringLiteral("colorsystem"));
    for (const auto& [action, value] : rateActions())
        action->setChecked(value == rate);
}
