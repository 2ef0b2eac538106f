/*
 * Edits the analysis presets in a form and saves, deletes or restores them. A preset comes in
 * through set_preset or showRecord, which fill the fields and then take the form's content as the
 * baseline; checkForChange compares against that baseline before the form is replaced or closed.
 * Two names must be kept apart: m_loaded is the preset the form shows, while the preference
 * "preset" is the one in force, and they can differ. Changes to presets ask the host's mayChange
 * first, and the results reach the main window through the host.
 */
#include "dialogs/analyzeprefs.h"

#include "dialogs/dialoghost.h"
#include "dialogs/settingsname.h"
#include "settings/prefs.h"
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

// The editor's field for each field of the preset form.
constexpr std::pair<const char*, QLineEdit * Ui_Analyzeprefs::*> kFields[] = {
    {"M", &Ui_Analyzeprefs::lineEdit_M},
    {"S", &Ui_Analyzeprefs::lineEdit_S},
    {"LRA", &Ui_Analyzeprefs::lineEdit_LRA},
    {"TP", &Ui_Analyzeprefs::lineEdit_TP},
    {"DB", &Ui_Analyzeprefs::lineEdit_I},
    {"DIFF", &Ui_Analyzeprefs::lineEdit_Diff},
    {"maxcorrection", &Ui_Analyzeprefs::lineEdit_maxcorrection},
};

// An unknown text leaves the selection as it is. Setting the index from code does not emit
// textActivated, so this never starts a new load.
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
    // A lambda, so that the button's checked argument is not passed on; without a name
    // saveSettingsAs asks for one.
    connect(ui.pushButton_saveSettingsAs, &QPushButton::clicked, this, [this] { saveSettingsAs(); });
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Analyzeprefs::closeMe);
    connect(ui.pushButton_delete, &QPushButton::clicked, this, &Analyzeprefs::deletePreset);
    connect(ui.pushButton_restore, &QPushButton::clicked, this, &Analyzeprefs::restorePreset);
    connect(ui.pushButton_restoreAll, &QPushButton::clicked, this, &Analyzeprefs::restoreAllPresets);
    // Called before a preset is loaded, so that the buttons also fit the case where none is found
    // below.
    showButtons();

    const Prefs& prefs = m_host.prefs();
    ui.comboBox_settings->addItems(prefs.list(QStringLiteral("presetlist")));
    const int current = ui.comboBox_settings->findText(prefs.text(QStringLiteral("preset")));
    if (current >= 0) {
        ui.comboBox_settings->setCurrentIndex(current);
        // m_built is still false here, which keeps set_preset from asking about changes in a form
        // that was never filled.
        set_preset();
    } else {
        m_host.warnuser(QStringLiteral("could not find last preset!"));
    }

    // Connected after the first load, so that load shows the stored texts unchecked.
    connect(ui.comboBox_settings, &QComboBox::textActivated, this,
        [this](const QString& name) { set_preset(name); });
    // A field without a rule gets no check while typing. The limits are captured by value, so the
    // slot does not depend on the rule pointer.
    for (const auto& [key, member] : kFields) {
        const presetform::FieldRule* rule = presetform::fieldRule(key);
        if (!rule)
            continue;
        QLineEdit* field = ui.*member;
        connect(field, &QLineEdit::textChanged, this,
            [this, field, lo = rule->lo, hi = rule->hi] { setVal(lo, hi, field); });
    }
    // Taken even when no preset was found: the untouched form then counts as unchanged.
    m_baseline = makeNewDict();
    m_built = true;
}

// Loads a preset into the form and puts it in force; an empty name stands for the one already in
// force. When the user picks a name, the box has moved before this runs, so both early exits have
// to set it back to m_loaded.
void Analyzeprefs::set_preset(const QString& name)
{
    Prefs& prefs = m_host.prefs();
    const QString wanted = name.isEmpty() ? prefs.text(QStringLiteral("preset")) : name;
    if (m_built && !checkForChange()) {
        selectText(ui.comboBox_settings, m_loaded);
        return;
    }
    m_host.set_preset(wanted);
    // Success is read back from the preference: it names the wanted preset only if the host took
    // it.
    if (prefs.text(QStringLiteral("preset")) != wanted) {
        // Not loaded (the main window said why): the form keeps its preset.
        selectText(ui.comboBox_settings, m_loaded);
        return;
    }

    Json record = prefs.get(QStringLiteral("presetDict"));
    if (!record.is_object())
        record = Json::object();
    // A record without this field gets "20", written back to presetDict as well so that the form
    // and the record in force agree.
    if (!record.contains("maxcorrection")) {
        record["maxcorrection"] = "20";
        prefs.set(QStringLiteral("presetDict"), record);
    }
    showRecord(wanted, record);
    m_host.info(QStringLiteral("Settings loaded"));
}

// Fills the form from a record and makes that the new clean state. The order counts: filling the
// fields can run setVal, which may rewrite texts and set the labels, so the labels are set after
// it. The baseline is read from the widgets last, and a value rewritten on loading therefore does
// not count as an edit by the user.
void Analyzeprefs::showRecord(const QString& name, const Json& record)
{
    const presetform::Form form = presetform::fromRecord(record);
    showForm(form);
    // The labels show the stored values, even where a field shows them rewritten.
    ui.label_Mfeedback->setText(presetform::feedback(form.DB, form.M).value_or(QStringLiteral("LU")));
    ui.label_Sfeedback->setText(presetform::feedback(form.DB, form.S).value_or(QStringLiteral("LU")));
    ui.checkBox_warnMono->setChecked(form.warnMono);
    ui.checkBox_dialogue->setChecked(form.dialogue);

    m_loaded = name;
    selectText(ui.comboBox_settings, m_loaded);
    m_baseline = makeNewDict();
    showButtons();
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

// Runs on each change of a checked field. Unreadable text, such as a half-typed number, is left
// alone and so are the labels.
void Analyzeprefs::setVal(double lo, double hi, QLineEdit* field)
{
    const presetform::FieldCheck check = presetform::checkField(field->text(), lo, hi);
    if (check.unreadable)
        return;
    // setText emits textChanged and enters this method again with the new text; the nesting ends
    // once checkField has nothing more to rewrite. The outer call then goes on with the rewritten
    // text in the field.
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

// Collects the raw texts, not numbers, because the same form serves for comparing with the
// baseline and for saving.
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
    form.dialogue = ui.checkBox_dialogue->isChecked();
    return form;
}

// True means that the caller may go on. That includes the answer No: the edits are still in the
// form then, and the caller's next load or close drops them.
bool Analyzeprefs::checkForChange()
{
    if (makeNewDict() == m_baseline)
        return true;
    if (!m_host.askuser(QStringLiteral("Save your changes?\n(Unsaved changes will NOT be used!)")))
        return true;
    // A successful save moves the baseline, which makes the comparison below true.
    saveSettings();
    // Refused (a pass runs) or failed: the edits stay in the form.
    return makeNewDict() == m_baseline;
}

// With no preset loaded the name is empty, and the save turns into a "save as".
void Analyzeprefs::saveSettings()
{
    // The form's own preset, not the main box's: that may have moved on since
    // this editor loaded its values.
    saveSettingsAs(m_loaded);
}

SettingsKind Analyzeprefs::kind() const
{
    return {QStringLiteral("preset"), m_host.prefs().presetsFolder(), QStringLiteral("My preset")};
}

// Writes the form to a preset file and puts that preset in force. The file comes first: if writing
// fails, the preferences, the lists and the baseline are still untouched and the edits stay open.
// An empty name opens the file dialog, and cancelling it or failing the name check ends the save
// without a change.
void Analyzeprefs::saveSettingsAs(const QString& name)
{
    if (!m_host.mayChange(QStringLiteral("saving the preset")))
        return;
    Prefs& prefs = m_host.prefs();
    // Every reader takes these texts as numbers; one it would misread is not stored.
    if (const auto problem = presetform::saveProblem(makeNewDict())) {
        m_host.warnuser(QStringLiteral("The preset cannot be saved: %1\nNothing was saved.").arg(*problem));
        return;
    }
    const Json record = presetform::toRecord(makeNewDict());
    QString target = name;
    if (target.isEmpty()) {
        const QString proposed = m_loaded.isEmpty() ? prefs.text(QStringLiteral("preset")) : m_loaded;
        const QString path = m_host.prompter().pickSaveFile(QStringLiteral("Save settings as."),
            QDir(prefs.presetsFolder()).filePath(proposed + QStringLiteral(".json")),
            QStringLiteral("(*.json)"), true);
        if (path.isEmpty())
            return;
        const std::optional<QString> checked = checkedSavePath(m_host, kind(), path);
        if (!checked)
            return;
        target = *checked;
    }
    const Status saved = prefs.replacePreset(target, record);
    if (!saved) {
        m_host.warnuser(saved.error()
            + QStringLiteral("\nNothing was changed; check that the folder exists and is writable."));
        return;
    }

    // The saved preset becomes the one in force, even if another was chosen in the main window
    // meanwhile.
    prefs.setText(QStringLiteral("preset"), target);
    prefs.set(QStringLiteral("presetDict"), record);
    // Has to precede selectText, which finds a new name only once the box contains it.
    offer(target);
    m_loaded = target;
    selectText(ui.comboBox_settings, target);
    m_baseline = makeNewDict();
    showButtons();
    m_host.resetMeasurements();
    m_host.setIface();
    m_host.info(QStringLiteral("These settings are saved and ready to use"));
}

// Adds a name to the stored list and to both boxes. A name already listed is skipped, so saving
// over a preset makes no duplicate entry.
void Analyzeprefs::offer(const QString& name)
{
    Prefs& prefs = m_host.prefs();
    QStringList presets = prefs.list(QStringLiteral("presetlist"));
    if (presets.contains(name))
        return;
    presets << name;
    std::sort(presets.begin(), presets.end());
    prefs.setList(QStringLiteral("presetlist"), presets);
    ui.comboBox_settings->addItem(name);
    m_host.presetAdded(name);
}

// Follows m_loaded, not the box, so it must run after m_loaded changes. A factory preset can be
// restored but not deleted; one of the user's own can be deleted but not restored.
void Analyzeprefs::showButtons()
{
    const bool factory = Prefs::isFactoryPreset(m_loaded);
    ui.pushButton_delete->setEnabled(!m_loaded.isEmpty() && !factory);
    ui.pushButton_restore->setEnabled(factory);
}

void Analyzeprefs::showRestored(const QString& name)
{
    // The restored file is what the form shows now; it becomes the preset in
    // force only where it already was.
    Prefs& prefs = m_host.prefs();
    if (prefs.text(QStringLiteral("preset")) == name) {
        m_host.set_preset(name);
        m_host.setIface();
    }
    // Read afresh from the file; if that fails, the form keeps what it shows.
    if (const Result<Json> record = prefs.readPreset(name))
        showRecord(name, *record);
}

void Analyzeprefs::deletePreset()
{
    if (!m_host.mayChange(QStringLiteral("deleting the preset")))
        return;
    Prefs& prefs = m_host.prefs();
    // A copy, because showRecord below gives m_loaded a new value while the old name is still
    // needed.
    const QString name = m_loaded;
    if (name.isEmpty() || Prefs::isFactoryPreset(name))
        return;
    // Works on a local copy of the list; the preferences receive it only after the file has been
    // dealt with, so the exits before that leave the preset on offer.
    QStringList presets = prefs.list(QStringLiteral("presetlist"));
    presets.removeAll(name);
    if (presets.isEmpty()) {
        m_host.warnuser(QStringLiteral("\"%1\" is the only preset and cannot be deleted.").arg(name));
        return;
    }
    if (!m_host.prompter().ask(QStringLiteral("Delete the preset \"%1\"?\nIts file is removed.").arg(name),
            QStringLiteral("Warning"), false))
        return;
    // A deleted current preset gives way to the first one that loads, as at a
    // start; the file goes only once another preset is in force.
    if (prefs.text(QStringLiteral("preset")) == name) {
        // Tried in list order: with A, B and C, deleting B while it is in force tries A, then C if
        // A does not load.
        for (const QString& other : std::as_const(presets)) {
            m_host.set_preset(other);
            if (prefs.text(QStringLiteral("preset")) == other)
                break;
        }
        if (prefs.text(QStringLiteral("preset")) == name) {
            m_host.warnuser(QStringLiteral("No other preset could be loaded, so \"%1\" stays.").arg(name));
            return;
        }
    }
    // A file that cannot be removed does not stop the rest: the preset still disappears from the
    // lists.
    const Status removed = prefs.deletePreset(name);
    if (!removed)
        m_host.warnuser(
            removed.error() + QStringLiteral("\nIt is no longer offered; remove the file by hand."));
    prefs.setList(QStringLiteral("presetlist"), presets);
    ui.comboBox_settings->removeItem(ui.comboBox_settings->findText(name));
    m_host.presetRemoved(name);
    const QString current = prefs.text(QStringLiteral("preset"));
    // The form moves on to the preset in force, which also renews m_loaded, the baseline and the
    // buttons.
    if (const Result<Json> record = prefs.readPreset(current))
        showRecord(current, *record);
    m_host.setIface();
    m_host.info(QStringLiteral("The preset \"%1\" is deleted").arg(name));
}

// Replaces the file first and then reloads the form from it, so unsaved edits of this preset give
// way to the factory values.
void Analyzeprefs::restorePreset()
{
    if (!m_host.mayChange(QStringLiteral("restoring the preset")))
        return;
    const QString name = m_loaded;
    if (!Prefs::isFactoryPreset(name)
        || !m_host.prompter().ask(
            QStringLiteral("Give the preset \"%1\" its factory values again?\nIts file is replaced.")
                .arg(name),
            QStringLiteral("Warning"), false))
        return;
    const Status restored = m_host.prefs().restorePreset(name);
    if (!restored) {
        m_host.warnuser(restored.error() + QStringLiteral("\nNothing was changed."));
        return;
    }
    m_host.resetMeasurements();
    showRestored(name);
    m_host.info(QStringLiteral("The preset \"%1\" has its factory values again").arg(name));
}

void Analyzeprefs::restoreAllPresets()
{
    if (!m_host.mayChange(QStringLiteral("restoring the presets")))
        return;
    // The form may hold edits of a preset of the user's own: offered first.
    if (!Prefs::isFactoryPreset(m_loaded) && !checkForChange())
        return;
    const Json factory = Prefs::factoryPresets();
    if (!m_host.prompter().ask(
            QStringLiteral("Give all %1 presets Tonvale ships their factory values again?\n"
                           "Their files are replaced; presets of your own stay as they are.")
                .arg(factory.size()),
            QStringLiteral("Warning"), false))
        return;
    Prefs& prefs = m_host.prefs();
    QStringList failed;
    // One failure does not stop the others; the errors are collected and shown together. offer
    // brings back a factory name that is no longer in the list.
    for (auto it = factory.begin(); it != factory.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        const Status restored = prefs.restorePreset(name);
        if (restored)
            offer(name);
        else
            failed << restored.error();
    }
    if (!failed.isEmpty())
        m_host.warnuser(
            failed.join(QLatin1Char('\n')) + QStringLiteral("\nThese presets were not restored."));
    m_host.resetMeasurements();
    // Showing the preset in force also makes it m_loaded. The second call therefore takes effect
    // when the preset in force is the user's own, or could not be read, while the form shows a
    // factory preset.
    const QString current = prefs.text(QStringLiteral("preset"));
    if (Prefs::isFactoryPreset(current))
        showRestored(current);
    if (Prefs::isFactoryPreset(m_loaded) && m_loaded != current)
        showRestored(m_loaded);
    m_host.info(QStringLiteral("The presets Tonvale ships have their factory values again"));
}

// Stays open when the user wanted to save but the save did not go through.
void Analyzeprefs::closeMe()
{
    if (checkForChange())
        close();
}
