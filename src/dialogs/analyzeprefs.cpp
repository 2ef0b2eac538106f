#include "dialogs/analyzeprefs.h"

#include "dialogs/dialoghost.h"
#include "settings/prefs.h"
#include "settings/prefsfiles.h"
#include "util/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

struct FieldRange {
    QLineEdit* Ui_Analyzeprefs::*field;
    double lo;
    double hi;
};

constexpr FieldRange kRanges[] = {
    {&Ui_Analyzeprefs::lineEdit_I, -60, -10},
    {&Ui_Analyzeprefs::lineEdit_M, 0, 15},
    {&Ui_Analyzeprefs::lineEdit_S, 0, 15},
    {&Ui_Analyzeprefs::lineEdit_LRA, 0, 30},
    {&Ui_Analyzeprefs::lineEdit_TP, -20, 0},
    {&Ui_Analyzeprefs::lineEdit_Diff, 0, 5},
    {&Ui_Analyzeprefs::lineEdit_maxcorrection, 0, 60},
};

void selectText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

Analyzeprefs::Analyzeprefs(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Analyze settings"));
    connect(ui.pushButton_saveSettings, &QPushButton::clicked, this, &Analyzeprefs::saveSettings);
    connect(ui.pushButton_saveSettingsAs, &QPushButton::clicked, this, [this] { saveSettingsAs(); });
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Analyzeprefs::closeMe);

    const Prefs& prefs = m_host.prefs();
    ui.comboBox_settings->addItems(prefs.list(QStringLiteral("presetlist")));
    const int current = ui.comboBox_settings->findText(prefs.text(QStringLiteral("preset")));
    if (current >= 0) {
        ui.comboBox_settings->setCurrentIndex(current);
        set_preset();
    } else {
        m_host.warnuser(QStringLiteral("could not find last preset!"));
    }

    // Connected after the first load, so that load shows the stored texts unchecked.
    connect(ui.comboBox_settings, &QComboBox::textActivated, this,
        [this](const QString& name) { set_preset(name); });
    for (const FieldRange& range : kRanges) {
        QLineEdit* field = ui.*range.field;
        connect(field, &QLineEdit::textChanged, this,
            [this, field, lo = range.lo, hi = range.hi] { setVal(lo, hi, field); });
    }
    m_baseline = makeNewDict();
    m_built = true;
}

void Analyzeprefs::set_preset(const QString& name)
{
    Prefs& prefs = m_host.prefs();
    const QString wanted = name.isEmpty() ? prefs.text(QStringLiteral("preset")) : name;
    if (m_built && !checkForChange()) {
        selectText(ui.comboBox_settings, m_loaded);
        return;
    }
    m_host.set_preset(wanted);
    if (prefs.text(QStringLiteral("preset")) != wanted) {
        // Not loaded (the main window said why): the form keeps its preset.
        selectText(ui.comboBox_settings, m_loaded);
        return;
    }

    Json record = prefs.get(QStringLiteral("presetDict"));
    if (!record.is_object())
        record = Json::object();
    if (!record.contains("maxcorrection")) {
        record["maxcorrection"] = "20";
        prefs.set(QStringLiteral("presetDict"), record);
    }
    const presetform::Form form = presetform::fromRecord(record);
    showForm(form);
    // The labels show the stored values, even where a field shows them rewritten.
    ui.label_Mfeedback->setText(presetform::feedback(form.DB, form.M).value_or(QStringLiteral("LU")));
    ui.label_Sfeedback->setText(presetform::feedback(form.DB, form.S).value_or(QStringLiteral("LU")));
    ui.checkBox_warnMono->setChecked(form.warnMono);

    m_loaded = wanted;
    selectText(ui.comboBox_settings, m_loaded);
    m_baseline = makeNewDict();
    m_host.info(QStringLiteral("Settings loaded"));
}

void Analyzeprefs::showForm(const presetform::Form& form)
{
    ui.lineEdit_maxcorrection->setText(form.maxcorrection);
    ui.lineEdit_I->setText(form.DB);
    ui.lineEdit_M->setText(form.M);
    ui.lineEdit_S->setText(form.S);
    ui.lineEdit_LRA->setText(form.LRA);
    ui.lineEdit_TP->setText(form.TP);
    ui.lineEdit_Diff->setText(form.DIFF);
}

void Analyzeprefs::setVal(double lo, double hi, QLineEdit* field)
{
    const presetform::FieldCheck check = presetform::checkField(field->text(), lo, hi);
    if (check.unreadable)
        return;
    if (check.rewrite)
        field->setText(*check.rewrite); // checked again on its way in
    const QString target = ui.lineEdit_I->text();
    if (const auto m = presetform::feedback(target, ui.lineEdit_M->text())) {
        ui.label_Mfeedback->setText(*m);
        if (const auto s = presetform::feedback(target, ui.lineEdit_S->text()))
            ui.label_Sfeedback->setText(*s);
    }
    m_host.info(QStringLiteral("New settings will NOT be used until saved!"));
}

presetform::Form Analyzeprefs::makeNewDict() const
{
    presetform::Form form;
    form.DB = ui.lineEdit_I->text();
    form.M = ui.lineEdit_M->text();
    form.S = ui.lineEdit_S->text();
    form.LRA = ui.lineEdit_LRA->text();
    form.TP = ui.lineEdit_TP->text();
    form.DIFF = ui.lineEdit_Diff->text();
    form.maxcorrection = ui.lineEdit_maxcorrection->text();
    form.warnMono = ui.checkBox_warnMono->isChecked();
    return form;
}

bool Analyzeprefs::checkForChange()
{
    if (makeNewDict() == m_baseline)
        return true;
    if (!m_host.askuser(QStringLiteral("Save your changes?\n(Unsaved changes will NOT be used!)")))
        return true;
    saveSettings();
    // Refused (a pass runs) or failed: the edits stay in the form.
    return makeNewDict() == m_baseline;
}

void Analyzeprefs::saveSettings()
{
    // The form's own preset, not the main box's: that may have moved on since
    // this editor loaded its values.
    saveSettingsAs(m_loaded);
}

void Analyzeprefs::saveSettingsAs(const QString& name)
{
    if (!m_host.mayChange(QStringLiteral("saving the preset")))
        return;
    Prefs& prefs = m_host.prefs();
    const Json record = presetform::toRecord(makeNewDict());
    QString target = name;
    if (target.isEmpty()) {
        const QString proposed = m_loaded.isEmpty() ? prefs.text(QStringLiteral("preset")) : m_loaded;
        const QString path = m_host.prompter().pickSaveFile(QStringLiteral("Save settings as."),
            QDir(prefs.presetsFolder()).filePath(proposed + QStringLiteral(".json")),
            QStringLiteral("(*.json)"));
        if (path.isEmpty())
            return;
        // Presets are read from the presets folder only, so that is where it goes.
        target = QFileInfo(path).fileName();
        if (target.endsWith(QStringLiteral(".json")))
            target.chop(5);
    }
    if (const auto problem = prefsfiles::fileNameProblem(target)) {
        m_host.warnuser(QStringLiteral("\"%1\" cannot be used as a preset name: %2.\nNothing was saved; "
                                       "pick a plain name such as \"My preset\".")
                            .arg(target, *problem));
        return;
    }
    const Status saved = prefs.replacePreset(target, record);
    if (!saved) {
        m_host.warnuser(saved.error()
            + QStringLiteral("\nNothing was changed; check that the folder exists and is writable."));
        return;
    }

    prefs.setText(QStringLiteral("preset"), target);
    prefs.set(QStringLiteral("presetDict"), record);
    QStringList presets = prefs.list(QStringLiteral("presetlist"));
    if (!presets.contains(target)) {
        presets << target;
        std::sort(presets.begin(), presets.end());
        prefs.setList(QStringLiteral("presetlist"), presets);
        ui.comboBox_settings->addItem(target);
        m_host.presetAdded(target);
    }
    m_loaded = target;
    selectText(ui.comboBox_settings, target);
    m_baseline = makeNewDict();
    m_host.resetMeasurements();
    m_host.setIface();
    m_host.info(QStringLiteral("These settings are saved and ready to use"));
}

void Analyzeprefs::closeMe()
{
    if (checkForChange())
        close();
}
