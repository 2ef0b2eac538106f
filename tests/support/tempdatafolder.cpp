/*
 * Replaces the store on an unchanged folder at each restart, which leaves references handed out
 * earlier dangling.
 */
#include "support/tempdatafolder.h"

TempDataFolder::TempDataFolder(bool load)
    : m_path(m_root.path() + QStringLiteral("/Tonvale"))
{
    restart(load);
}

Prefs& TempDataFolder::restart(bool load)
{
    m_prefs = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), m_path);
    if (load)
        m_prefs->loadprefs();
    return *m_prefs;
}
