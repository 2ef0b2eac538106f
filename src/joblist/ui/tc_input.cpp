#include "joblist/ui/tc_input.h"

#include "joblist/tcentry.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {

// The width a line edit needs to show each of these texts whole; a narrower
// one scrolls its start out of sight, whatever font a style sheet gives it.
int widthShowing(QLineEdit* field, const QStringList& texts)
{
    field->ensurePolished();
    const QFontMetrics metrics = field->fontMetrics();
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // A line edit keeps 2 px beside its text and a cursor's width, as its own size hint counts.
    const QMargins around = field->textMargins() + field->contentsMargins();
    const int inner = widest + 2 * 2 + 4 + around.left() + around.right();
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth
        = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return field->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), field)
        .width();
}

} // namespace

Tc_input::Tc_input(
    QWidget* parent, const QString& prompt, const QString& proposed, const QString& projectRate)
    : QDialog(parent)
    , m_dropFrame(projectRate.contains(QLatin1Char('d')))
{
    ui.setupUi(this);
    ui.label_function->setText(prompt);
    // Shown as given: the filter only starts with the user's first change.
    ui.lineEdit_tc->setText(proposed);
    // The longest text the filter leaves, and the proposal as given.
    ui.lineEdit_tc->setMinimumWidth(widthShowing(ui.lineEdit_tc,
        {ui.lineEdit_tc->text(), QStringLiteral("00:00:00:000"), QStringLiteral("00:00:00;000")}));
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
