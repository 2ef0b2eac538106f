#pragma once

#include "settings/prefs.h"

#include <QTemporaryDir>
#include <memory>

// A throw-away data folder ("Tonvale" inside a temporary folder, so a first
// start also creates the data folder) and a settings store loaded on it.
class TempDataFolder {
public:
    explicit TempDataFolder(bool load = true);

    QString path() const { return m_path; }
    Prefs& prefs() { return *m_prefs; }
    // A fresh store on the same folder, e.g. to see what a next start reads.
    Prefs& restart(bool load = true);

private:
    QTemporaryDir m_root;
    QString m_path;
    std::unique_ptr<Prefs> m_prefs;
};
