/*
 * Shows the channel tags of one mapping and saves edited tags under a chosen name. A pick in the
 * box runs through showmapping, which has the host read the file and keeps a copy in m_record;
 * only a mapping that loaded becomes the setting for this channel count and side. Saving builds a
 * new record from m_record and the fields, checks tags and name, writes the file, and only then
 * updates the settings and the boxes. Both routes end by having the parent dialog refresh its
 * boxes.
 */
#include "dialogs/make_mapping.h"

#include "dialogs/dialoghost.h"
#include "dialogs/mapping.h"
#include "dialogs/settingsname.h"
#include "settings/mappingchoices.h"
#include "util/prompter.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Make_mapping::Make_mapping(Mapping& parent, const QString& n, const QString& kind)
    : QDialog(&parent)
    , m_parent(parent)
    , m_host(parent.host())
    , m_n(n)
    , m_kind(kind)
{
    ui.setupUi(this);
    setWindowTitle(kind == QLatin1String("output") ? QStringLiteral("Mono Output naming")
                                                   : QStringLiteral("Mono Input naming"));
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Make_mapping::closeMe);
    connect(ui.pushButton_saveas, &QPushButton::clicked, this, &Make_mapping::saveas);

    // Unreadable files were told about by the channel-mapping dialog.
    const MappingChoices choices = mappingChoices(m_host.prefs());
    // The choices are keyed by number, so "6" looks up 6. A count with no entry leaves the box
    // empty; showmapping then gets an empty name and disables saving.
    const auto offered = choices.byCount.find(n.toInt());
    if (offered != choices.byCount.end())
        ui.comboBox_mapping->addItems(offered->second);
    const QString current = m_host.prefs().mapText(field(), n);
    const int index = ui.comboBox_mapping->findText(current);
    if (index >= 0)
        ui.comboBox_mapping->setCurrentIndex(index);
    // textActivated is emitted only for the user's own picks, so the setCurrentIndex calls in this
    // class load nothing by themselves.
    connect(ui.comboBox_mapping, &QComboBox::textActivated, this, &Make_mapping::set_loadmapping);

    // A current mapping that is not offered (missing, unreadable, another size)
    // is not shown: the first one offered is.
    showmapping(index >= 0 ? current : ui.comboBox_mapping->currentText());
}

QString Make_mapping::field() const
{
    return m_kind == QLatin1String("output") ? QStringLiteral("outputmapping")
                                             : QStringLiteral("inputmapping");
}

bool Make_mapping::showmapping(const QString& name)
{
    // The host reads into the input working copy even when the output side is edited, so the
    // record is taken from there for both kinds. An empty name counts as a failed load without
    // asking the host, and a failure leaves an empty record, which hides every row.
    const bool loaded = !name.isEmpty() && m_host.set_inputmapping(name);
    m_record = loaded ? m_host.prefs().get(QStringLiteral("inputmappingDict")) : Json::object();
    for (int i = 0; i < ui.tagFields.size(); ++i) {
        QLineEdit* tagField = ui.tagFields[i];
        // Tag fields go by key: row i is shown only if the record holds a text under
        // kChannelKeys[i].
        const auto tag = m_record.find(kChannelKeys[i]);
        if (tag != m_record.end() && tag->is_string()) {
            tagField->setText(QString::fromStdString(tag->get<std::string>()));
            tagField->show();
        } else {
            tagField->hide();
        }
        // Labels go by count instead: a record of 6 entries shows labels 0 to 5 and hides the
        // rest.
        ui.labels[i]->setVisible(i + 1 <= static_cast<int>(m_record.size()));
    }
    // Nothing shown, nothing to save.
    ui.pushButton_saveas->setEnabled(loaded);
    return loaded;
}

void Make_mapping::set_loadmapping(const QString& name)
{
    if (!m_host.mayChange(QStringLiteral("choosing a mapping"))) {
        // The box has already moved to the new pick when this runs, so a refusal has to select the
        // mapping in force again.
        const int index = ui.comboBox_mapping->findText(m_host.prefs().mapText(field(), m_n));
        if (index >= 0)
            ui.comboBox_mapping->setCurrentIndex(index);
        return;
    }
    // A mapping that could not be read does not become the setting.
    if (!showmapping(name))
        return;
    m_host.prefs().setMapText(field(), m_n, name);
    m_parent.initinterface();
}

void Make_mapping::saveas()
{
    if (!m_host.mayChange(QStringLiteral("saving a mapping")))
        return;
    Prefs& prefs = m_host.prefs();

    // Only the rows shown belong to the mapping; a hidden row keeps an old
    // text. A shown row is saved as it stands, cleared or not.
    Json record = m_record;
    std::vector<ChannelTag> tags;
    for (int i = 0; i < ui.tagFields.size(); ++i) {
        if (!record.contains(kChannelKeys[i]))
            continue;
        const QString text = ui.tagFields[i]->text();
        record[kChannelKeys[i]] = text.toStdString();
        tags.push_back({ui.labels[i]->text(), text});
    }
    // Each tag names one mono file of a set: two channels with one tag would
    // write one file twice, and a separator would write outside the folder.
    if (const auto problem = tagsProblem(tags)) {
        m_host.warnuser(
            QStringLiteral("This mapping cannot be saved: %1.\nNothing was saved; give every channel "
                           "a tag of its own, such as L, R, C.")
                .arg(*problem));
        return;
    }

    // Asked only after the tags have passed, so nobody picks a name for a mapping that is then
    // refused.
    const QString path = m_host.prompter().pickSaveFile(QStringLiteral("Save mappings as."),
        QDir(prefs.mappingsFolder()).filePath(ui.comboBox_mapping->currentText() + QStringLiteral(".json")),
        QStringLiteral("(*.json)"), true);
    if (path.isEmpty())
        return;
    // The name can differ in case from the one picked, when it replaces an existing file.
    // Everything below uses the returned name, so that file, list and setting agree.
    const std::optional<QString> name = checkedSavePath(
        m_host, {QStringLiteral("mapping"), prefs.mappingsFolder(), QStringLiteral("5.1 Studio")}, path);
    if (!name)
        return;
    const Status saved = prefs.saveMapping(*name, record, true);
    if (!saved) {
        m_host.warnuser(
            saved.error() + QStringLiteral("\nNothing was changed; check that the folder is writable."));
        return;
    }
    // Reached only once the file is written: a cancelled or failed save leaves m_record, the
    // working copy and the setting as they were.
    m_record = record;
    prefs.set(QStringLiteral("inputmappingDict"), record);

    QStringList files = prefs.list(QStringLiteral("mappingfiles"));
    // Replacing a mapping finds its name here already, which keeps the list free of duplicates.
    if (!files.contains(*name)) {
        files << *name;
        prefs.setList(QStringLiteral("mappingfiles"), files);
    }
    // Also when the name was a mapping of another size before.
    if (ui.comboBox_mapping->findText(*name) < 0)
        ui.comboBox_mapping->addItem(*name);
    ui.comboBox_mapping->setCurrentIndex(ui.comboBox_mapping->findText(*name));
    prefs.setMapText(field(), m_n, *name);
    // Comes last because the parent selects its boxes from the setting stored just above.
    m_parent.initinterface();
}

void Make_mapping::closeMe()
{
    close();
}
