#include "cli/clirun.h"
#include "util/appinfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>
#if defined(Q_OS_WIN)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// Only a run that draws (plots, certificates) needs fonts, and with them Qt
// Gui; it draws offscreen, so it runs without a display. Whether a delivery
// writes certificates may be its template's to say, so every one can draw.
bool draws(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        // Options may come before the command.
        if (argument == "deliver" || argument == "watch")
            return true;
        if (argument == "--plot" || argument.startsWith("--plot="))
            return true;
    }
    return false;
}

QtMessageHandler qtMessages = nullptr;

// Qt Gui notes on standard error that a session without a login has no
// runtime folder; the command line keeps nothing there, and a script reading
// its standard error must not take the note for a problem of its run.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtMessages(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> application;
    if (draws(argc, argv)) {
        qtMessages = qInstallMessageHandler(withoutRuntimeFolderNote);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    appinfo::identifyApplication();
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return runCli(QCoreApplication::arguments().mid(1), CliStreams {out, err, isatty(fileno(stderr)) != 0});
}
