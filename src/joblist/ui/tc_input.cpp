#include "joblist/ui/tc_input.h"

#include "joblist/tcentry.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

Tc_input::Tc_input(
    QWidget* parent, const QString& prompt, const QString& proposed, const QString& projectRate)
    : QDialog(parent)
    , m_dropFrame(projectRate.contains(QLatin1Char('d')))
{
    ui.setupUi(this);
    ui.label_function->setText(prompt);
    // Shown as given: the filter only starts with the user's first change.
    ui.lineEdit_tc->setText(proposed);
    connect(ui.lineEdit_tc, &QLineEdit::textChanged, this, &Tc_input::filtertext);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &Tc_input::accept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &Tc_input::reject);
    ui.label_preview->clear();
    setWindowTitle(QStringLiteral("New Timecode"));
    ui.lineEdit_tc->setFocus();
}

void Tc_input::filtertext(const QString& text)
{
    const QSignalBlocker quiet(ui.lineEdit_tc);
    QString shaped = filterTcText(text, m_dropFrame);
    // Separators make ten or more digits longer than the field holds; cut by
    // the field, OK would read other digits than the preview shows.
    if (shaped.size() > ui.lineEdit_tc->maxLength())
        shaped = formatTC(shaped);
    ui.lineEdit_tc->setText(shaped);
    ui.label_preview->setText(formatTC(shaped));
}

void Tc_input::accept()
{
    m_result = formatTC(ui.lineEdit_tc->text());
    QDialog::accept();
}
