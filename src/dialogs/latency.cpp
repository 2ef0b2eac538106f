/*
 * Puts a typed latency into the settings at each keystroke, with no separate save step. Every text
 * change passes through setlatency, which first asks the host whether settings may change, then
 * checks the limit, and stores the text last. A refusal puts the stored text back, so the field
 * and the setting agree again. Done refreshes the frame from the settings and closes.
 */
#include "dialogs/latency.h"

#include "dialogs/dialoghost.h"
#include "settings/latencytext.h"
#include "settings/prefs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

Latency::Latency(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Set latency"));
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Latency::closeMe);
    // Digits only, and no more of them than the largest latency has.
    ui.lineEdit_latency->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("[0-9]{0,%1}").arg(QString::number(latencytext::kMaxSamples).size())),
        ui.lineEdit_latency));
    ui.lineEdit_latency->setText(m_host.prefs().text(QStringLiteral("latency")));
    // Connected after the first setText, so filling the field does not count as an edit.
    connect(ui.lineEdit_latency, &QLineEdit::textChanged, this, &Latency::setlatency);
}

void Latency::setlatency(const QString& text)
{
    if (!m_host.mayChange(QStringLiteral("changing the latency"))) {
        // Without the blocker, putting the old text back would call setlatency again.
        const QSignalBlocker quiet(ui.lineEdit_latency);
        ui.lineEdit_latency->setText(m_host.prefs().text(QStringLiteral("latency")));
        return;
    }
    // The validator limits only the number of digits: with a maximum of 1920000 it still lets
    // 9999999 through, which is turned down here.
    if (!latencytext::samples(text)) {
        const QSignalBlocker quiet(ui.lineEdit_latency);
        ui.lineEdit_latency->setText(m_host.prefs().text(QStringLiteral("latency")));
        m_host.info(QStringLiteral("A latency is at most %1 samples (10 seconds at 192 kHz)")
                        .arg(latencytext::kMaxSamples));
        return;
    }
    m_host.prefs().setText(QStringLiteral("latency"), text);
}

void Latency::closeMe()
{
    m_host.setIface();
    close();
}
