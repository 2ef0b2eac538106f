/*
 * Binds the boxes to the mapping settings by splitting each object name into a field and a key.
 * The constructor takes a snapshot of the mapping settings, fills the layout boxes once and
 * connects the signals, then leaves the multi-mono boxes and all selections to initinterface. That
 * method runs again after a refused pick and whenever an editor changes a mapping, so it has to be
 * repeatable. Picks are stored at once, which is why cancelling needs the snapshot.
 */
#include "dialogs/mapping.h"

#include "dialogs/dialoghost.h"
#include "dialogs/make_mapping.h"
#include "settings/mappingchoices.h"
#include "settings/prefs.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>

MappingEntry mappingEntry(const QString& boxName)
{
    // Exactly four parts are needed: comboBox_vid_in_video gives "comboBox", "vid", "in", "video"
    // and so polyInputName with the key "video".
    const QStringList parts = boxName.split(QLatin1Char('_'));
    if (parts.size() != 4 || parts[0] != QLatin1String("comboBox"))
        return {};
    const bool in = parts[2] == QLatin1String("in");
    if (!in && parts[2] != QLatin1String("out"))
        return {};
    if (parts[1] == QLatin1String("mono"))
        return {in ? QStringLiteral("inputmapping") : QStringLiteral("outputmapping"), parts[3]};
    // Both groups share the same two fields and differ only in the key, a channel count or
    // "video".
    if (parts[1] == QLatin1String("poly") || parts[1] == QLatin1String("vid"))
        return {in ? QStringLiteral("polyInputName") : QStringLiteral("polyOutputName"), parts[3]};
    return {};
}

Mapping::Mapping(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Edit / Create Channel Mappings"));

    // Taken before any box is connected, so it holds no choice made in this dialog.
    m_opened = mappingSettings(m_host.prefs());
    // A failed save only warns; the dialog opens all the same.
    const Status saved = m_host.prefs().saveprefs();
    if (!saved)
        m_host.warnuser(saved.error() + QStringLiteral("\nCheck that the data folder is writable."));

    connect(ui.pushButton_done, &QPushButton::clicked, this, &Mapping::closeMe);
    connect(ui.pushButton_cancel, &QPushButton::clicked, this, &Mapping::cancel);

    const Json table = m_host.prefs().get(QStringLiteral("polymapdict"));
    const std::pair<QString, QList<QComboBox*>> kinds[] = {
        {QStringLiteral("5.1"), {ui.comboBox_poly_in_6, ui.comboBox_poly_out_6}},
        {QStringLiteral("7.1"), {ui.comboBox_poly_in_8, ui.comboBox_poly_out_8}},
        {QStringLiteral("7.1.2"), {ui.comboBox_poly_in_10, ui.comboBox_poly_out_10}},
    };
    for (const auto& [kind, boxes] : kinds)
        for (QComboBox* box : boxes)
            box->addItems(layoutNames(table, kind));
    ui.comboBox_vid_in_video->addItems(layoutNames(table));
    ui.comboBox_vid_out_video->addItems(layoutNames(table));

    for (QPushButton* button : ui.editButtons()) {
        // An even length alone does not mean output: "10" splits into "1" and "0", which differ,
        // so it is the 10-channel input, while "1010" splits into "10" and "10" and is the output.
        // "2" has an odd length and is an input.
        const QString last = button->objectName().section(QLatin1Char('_'), -1);
        // "66" edits the 6-channel output mapping: the count written twice.
        const bool output = last.size() % 2 == 0 && last.left(last.size() / 2) == last.mid(last.size() / 2);
        const QString n = output ? last.left(last.size() / 2) : last;
        connect(button, &QPushButton::clicked, this, [this, n, output] {
            open_make_mapping(n, output ? QStringLiteral("output") : QStringLiteral("input"));
        });
    }
    // textActivated stays silent when code changes the selection, so initinterface can refill and
    // select without writing to the settings.
    for (QComboBox* box : ui.boxes())
        connect(box, &QComboBox::textActivated, this,
            [this, box](const QString& text) { set_mappingprefs(box, text); });

    initinterface();
}

void Mapping::initinterface()
{
    const Prefs& prefs = m_host.prefs();
    const MappingChoices choices = mappingChoices(prefs);
    const std::pair<int, QList<QComboBox*>> mono[] = {
        {2, {ui.comboBox_mono_in_2, ui.comboBox_mono_out_2}},
        {6, {ui.comboBox_mono_in_6, ui.comboBox_mono_out_6}},
        {8, {ui.comboBox_mono_in_8, ui.comboBox_mono_out_8}},
        {10, {ui.comboBox_mono_in_10, ui.comboBox_mono_out_10}},
    };
    // Clearing a box also drops its selection, so the loop over all boxes has to come after this
    // one. at() throws for a missing count, so the choices must hold an entry for 2, 6, 8 and 10,
    // even an empty one.
    for (const auto& [count, boxes] : mono) {
        for (QComboBox* box : boxes) {
            box->clear();
            box->addItems(choices.byCount.at(count));
        }
    }
    for (QComboBox* box : ui.boxes()) {
        const MappingEntry entry = mappingEntry(box->objectName());
        // A setting whose name is not in the box stays in the settings unchanged; only the display
        // cannot follow it.
        const int index = box->findText(prefs.mapText(entry.field, entry.key));
        if (index >= 0)
            box->setCurrentIndex(index);
    }

    QStringList news;
    // The lists unreadable and problems run in parallel, with one index for a file and its
    // message. Since this method runs repeatedly, m_reported keeps a file from being reported
    // twice.
    for (int i = 0; i < choices.unreadable.size(); ++i) {
        if (!m_reported.contains(choices.unreadable[i])) {
            m_reported << choices.unreadable[i];
            news << choices.problems[i];
        }
    }
    if (!news.isEmpty())
        m_host.warnuser(news.join(QLatin1Char('\n'))
            + QStringLiteral("\nThese mappings are left out of the boxes. Repair or remove the files in %1.")
                  .arg(QDir::toNativeSeparators(prefs.mappingsFolder())));
}

void Mapping::set_mappingprefs(QComboBox* box, const QString& text)
{
    if (!m_host.mayChange(QStringLiteral("choosing a mapping"))) {
        initinterface(); // the boxes show the choices in force
        return;
    }
    const MappingEntry entry = mappingEntry(box->objectName());
    if (!entry.field.isEmpty())
        m_host.prefs().setMapText(entry.field, entry.key, text);
}

Make_mapping* Mapping::open_make_mapping(const QString& n, const QString& kind)
{
    // The editor loads the mapping it shows into the settings' working copy.
    if (!m_host.mayChange(QStringLiteral("editing a mapping")))
        return nullptr;
    auto* editor = new Make_mapping(*this, n, kind);
    // The editor deletes itself when closed, so a caller may use the returned pointer only until
    // then, and must expect null after a refusal.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    return editor;
}

void Mapping::closeMe()
{
    // "Done" regroups the list; the dialog stays open until that may happen.
    if (!m_host.mayChange(QStringLiteral("applying the mappings")))
        return;
    m_host.checkforgroup();
    close();
}

void Mapping::cancel()
{
    // Only the choices made here are undone: options set in the window since
    // the last template save stay. Mapping files saved meanwhile stay too.
    if (!m_host.mayChange(QStringLiteral("going back to the mappings of before")))
        return;
    // Has to come before setIface, which refreshes the window from the settings.
    restoreMappingSettings(m_host.prefs(), m_opened);
    // The window shows what is in force again.
    m_host.setIface();
    close();
}
