/*
 * Edits the two limits of the limiting budget, each bound to its own settings key and handled by
 * the same code. A text change runs edited, which stores the text only if the host allows changes
 * and the value passes its range check. Otherwise the field goes back to what shown gives for the
 * key. That is the stored text or, while there is none, the default.
 */
#include "dialogs/limitingbudgetdialog.h"

#include "dialogs/dialoghost.h"
#include "settings/limitingbudget.h"
#include "settings/prefs.h"
#include "util/numtext.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

Limitingbudget::Limitingbudget(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Limiting budget"));
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Limitingbudget::closeMe);
    const std::pair<QLineEdit*, QString> fields[] = {
        {ui.lineEdit_limitmaxreduction, limitingbudget::kReductionKey},
        {ui.lineEdit_limitmaxshare, limitingbudget::kShareKey},
    };
    for (const auto& [field, key] : fields) {
        // Digits and one decimal point; the range is checked as typed.
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,3}([.][0-9]{0,2})?")), field));
        field->setText(shown(key));
        // Connected after setText, so the first fill stores nothing. The lambda copies field and
        // key because the array they come from ends with the constructor.
        connect(
            field, &QLineEdit::textChanged, this, [this, field = field, key = key] { edited(field, key); });
    }
}

QString Limitingbudget::shown(const QString& key) const
{
    const Prefs& prefs = m_host.prefs();
    // The default is only displayed, not stored: opening the dialog leaves an unset key unset
    // until an accepted edit.
    if (prefs.has(key))
        return prefs.text(key);
    // Typed as a user would: "6", not "6.0".
    QString text = numtext::shortest(key == limitingbudget::kReductionKey ? limitingbudget::kDefaultReduction
                                                                          : limitingbudget::kDefaultShare);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

void Limitingbudget::edited(QLineEdit* field, const QString& key)
{
    // Works because the setting is written last: until then shown still gives the text from before
    // the keystroke. The blocker keeps setText from calling edited again.
    auto restore = [this, field, &key] {
        const QSignalBlocker quiet(field);
        field->setText(shown(key));
    };
    if (!m_host.mayChange(QStringLiteral("changing the limiting budget"))) {
        restore();
        return;
    }
    if (const auto problem = limitingbudget::problem(key, field->text())) {
        restore();
        m_host.info(*problem);
        return;
    }
    m_host.prefs().setText(key, field->text());
}

void Limitingbudget::closeMe()
{
    m_host.setIface();
    close();
}
