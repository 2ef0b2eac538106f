#include "dialogs/latency.h"

#include "dialogs/dialoghost.h"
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
    ui.lineEdit_latency->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+")), ui.lineEdit_latency));
    ui.lineEdit_latency->setText(m_host.prefs().text(QStringLiteral("latency")));
    connect(ui.lineEdit_latency, &QLineEdit::textChanged, this, &Latency::setlatency);
}

void Latency::setlatency(const QString& text)
{
    if (!m_host.mayChange(QStringLiteral("changing the latency"))) {
        const QSignalBlocker quiet(ui.lineEdit_latency);
        ui.lineEdit_latency->setText(m_host.prefs().text(QStringLiteral("latency")));
        return;
    }
    m_host.prefs().setText(QStringLiteral("latency"), text);
}

void Latency::closeMe()
{
    m_host.setIface();
    close();
}
