#pragma once

#include <QString>
#include <QStringList>

// The few calls of the locator that differ per system: the system's name and
// running a helper program (macOS "xattr", Windows "7za.exe") and waiting for
// it. Tests stand in for the calls that cannot run here and read the
// argument lists.
class PlatformCalls {
public:
    virtual ~PlatformCalls() = default;
    // "Darwin", "Windows", "Linux", ...
    virtual QString systemName() const = 0;
    // Runs program with arguments, never through a shell, and waits for it.
    // hiddenWindow: no console window on Windows. False when it did not run
    // or did not end well.
    virtual bool run(const QString& program, const QStringList& arguments, bool hiddenWindow) = 0;
};

class SystemPlatformCalls : public PlatformCalls {
public:
    QString systemName() const override;
    bool run(const QString& program, const QStringList& arguments, bool hiddenWindow) override;
};
