// The Setup menu's frame rates and the option controls bound to settings by name.
#include "app/mywindow.h"
#include "pass/passwalk.h"
#include "settings/decimalfilter.h"
#include "timecode/framerates.h"

#include <QAction>
#include <QLineEdit>
#include <QTableWidget>

std::array<std::pair<QAction*, QString>, 13> Mywindow::rateActions() const
{
    // The menu's entries in the order of menuFrameRates(), then "Same as Source".
    const std::array<QAction*, kFrameRateCount> entries {m_ui->action23_976, m_ui->action24, m_ui->action25,
        m_ui->action29_97_drop, m_ui->action29_97_non_drop, m_ui->action30, m_ui->action47_952,
        m_ui->action48, m_ui->action50, m_ui->action59_94drop, m_ui->action59_94_non_drop, m_ui->action60};
    const auto rates = menuFrameRates();
    std::array<std::pair<QAction*, QString>, 13> actions;
    for (std::size_t i = 0; i < entries.size(); ++i)
        actions[i] = {entries[i], rates[i]->value()};
    actions.back() = {m_ui->actionSame_as_source, QStringLiteral("0")};
    return actions;
}

void Mywindow::pickRate(int index)
{
    const auto actions = rateActions();
    const auto& [action, value] = actions[static_cast<std::size_t>(index)];
    if (!mayChange(QStringLiteral("changing the frame rate")))
        return;
    m_prefs.setText(QStringLiteral("colorsystem"), value);
    cleanFPSmenu();
    action->setChecked(true);
    setIface(); // the overview names the rate
}

// clang-format off
void Mywindow::set_23976() { pickRate(0); }
void Mywindow::set_24() { pickRate(1); }
void Mywindow::set_25() { pickRate(2); }
void Mywindow::set_2997df() { pickRate(3); }
void Mywindow::set_2997ndf() { pickRate(4); }
void Mywindow::set_30() { pickRate(5); }
void Mywindow::set_47952() { pickRate(6); }
void Mywindow::set_48() { pickRate(7); }
void Mywindow::set_50() { pickRate(8); }
void Mywindow::set_5994df() { pickRate(9); }
void Mywindow::set_5994ndf() { pickRate(10); }
void Mywindow::set_60() { pickRate(11); }
void Mywindow::set_autoswitch() { pickRate(12); }
// clang-format on

void Mywindow::setcolorsys()
{
    cleanFPSmenu();
    const QString rate = m_prefs.text(QStringLiteral("colorsystem"));
    for (const auto& [action, value] : rateActions())
        if (value == rate)
            action->setChecked(true);
}

void Mywindow::cleanFPSmenu()
{
    for (const auto& entry : rateActions())
        entry.first->setChecked(false);
    m_ui->tableWidget->setRowCount(0);
    displayClips();
}

void Mywindow::togglepref(const QString& field, bool checked)
{
    // The box's state, not a flip: a dialog or a template load may have set
    // the field since the box was drawn.
    if (!mayChange(QStringLiteral("changing an option")))
        return;
    m_prefs.setFlag(field, checked);
    if (field == QLatin1String("limittruepeak")) {
        settlePeakLimiting(m_todolist, limitingRule(m_prefs));
        displayClips();
    }
}

void Mywindow::setval(QLineEdit* edit)
{
    if (!mayChange(QStringLiteral("changing the excluded seconds")))
        return;
    const QString filtered = decimalFilter(edit->text());
    // Setting the same text again emits nothing, so this ends after one round.
    if (filtered != edit->text())
        edit->setText(filtered);
    m_prefs.setText(edit->objectName().section(QLatin1Char('_'), 1), filtered);
}
