#include "cli/clirun.h"
#include "util/appinfo.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#if defined(Q_OS_WIN)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    appinfo::identifyApplication();
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return runCli(QCoreApplication::arguments().mid(1), CliStreams {out, err, isatty(fileno(stderr)) != 0});
}
