// Times the window itself and how long its event loop goes without a turn
// (the largest gap between ticks of a 5 ms timer): what a user feels as a
// frozen window.
//
//   bench_window [COUNT]...        (default: 100 1000 5000)
//
//   wav COUNT    a folder of COUNT broadcast-wave files taken in, rows shown
//   video 200    200 short movies, each read by ffprobe
//   sync 200     the same movies read on the window's own thread, one after
//                another, as the intake did before it read files side by side
//   analyze      the analysis pass over the 200 movies and two ten-minute
//                WAVs (5.1 and stereo)
//
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include "app/mywindow.h"
#include "benchwavs.h"
#include "joblist/takein.h"
#include "pass/runner.h"
#include "util/prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

// Answers every box as a user who reads nothing would: yes, and the folder given.
class QuietPrompter : public Prompter {
public:
    explicit QuietPrompter(QString folder)
        : m_folder(std::move(folder))
    {
    }
    void warn(const QString& text, const QString&) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text.left(200)));
    }
    bool ask(const QString&, const QString&, bool defaultYes) override { return defaultYes; }
    QString pickFolder(const QString&, const QString&) override { return m_folder; }
    QString pickFile(const QString&, const QString&, const QString&) override { return {}; }
    QString pickSaveFile(const QString&, const QString&, const QString&, bool) override { return {}; }
    std::optional<QString> askText(const QString&, const QString&, const QString& text) override
    {
        return text;
    }
    QString m_folder;
};

// The largest time the event loop went without running a 5 ms timer.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(
            &m_timer, &QTimer::timeout, [this] { m_largest = std::max(m_largest, m_since.restart()); });
    }
    void start()
    {
        m_largest = 0;
        m_since.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_largest, m_since.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeMovies(const QString& folder, int count)
{
    const QString first = QDir(folder).filePath(QStringLiteral("Movie_000.mov"));
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=64x48:rate=25:duration=2"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=500:duration=2"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), QStringLiteral("-timecode"),
            QStringLiteral("10:00:00:00"), first}))
        return false;
    for (int i = 1; i < count; ++i) {
        if (!QFile::copy(
                first, QDir(folder).filePath(QStringLiteral("Movie_%1.mov").arg(i, 3, 10, QLatin1Char('0')))))
            return false;
    }
    return true;
}

bool makeLongWavs(const QString& folder)
{
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("anoisesrc=duration=600:amplitude=0.1,aformat=channel_layouts=5.1"),
               QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"),
               QDir(folder).filePath(QStringLiteral("Long_51.wav"))})
        && ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=1000:duration=600"), QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"),
            QDir(folder).filePath(QStringLiteral("Long_st.wav"))});
}

template <typename Done> void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void line(const char* what, int files, int rows, double ms, qint64 stall)
{
    std::printf("%-8s %6d %6d %10.1f %10lld\n", what, files, rows, ms, static_cast<long long>(stall));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::vector<int> counts = countsFrom(app.arguments().mid(1));

    QTemporaryDir dir;
    QuietPrompter prompter(dir.filePath(QStringLiteral("out")));
    MywindowOptions options;
    options.dataFolder = dir.filePath(QStringLiteral("data"));
    options.resourcesFolder = QStringLiteral(TONVALE_BIN_DIR "/src/resources");
    options.prompter = &prompter;
    options.startTimer = false;
    Mywindow window(options);
    window.show();
    StallMeter meter;
    QElapsedTimer clock;
    std::printf("%d cores\n%-8s %6s %6s %10s %10s\n", QThread::idealThreadCount(), "intake", "files", "rows",
        "wall ms", "stall ms");
    auto timedIntake = [&](const char* what, const QString& folder, int files) {
        window.clearlist();
        meter.start();
        clock.start();
        window.getfiles({folder});
        runUntil([&] { return !window.intakeRunning(); });
        line(what, files, window.ui().tableWidget->rowCount(),
            static_cast<double>(clock.nsecsElapsed()) / 1e6, meter.stop());
    };

    for (const int count : counts) {
        const QString folder = dir.filePath(QStringLiteral("wav%1").arg(count));
        if (count <= 0 || !QDir().mkpath(folder) || !writeFolder(folder, count))
            return 1;
        timedIntake("wav", folder, count);
    }

    const QString movies = dir.filePath(QStringLiteral("movies"));
    if (!QDir().mkpath(movies) || !makeMovies(movies, 200)) {
        std::fprintf(stderr, "bench_window: cannot make the movies\n");
        return 1;
    }
    timedIntake("video", movies, 200);

    {
        // The whole read in one turn of the loop: the stall is its length.
        JobList todolist;
        meter.start();
        clock.start();
        QTimer::singleShot(0, [&] {
            (void)takeIn({movies}, clipContextOf(window.prefs()), window.prefs(), todolist, {}, {}, 1);
        });
        runUntil([&] { return !todolist.empty(); });
        line("sync", 200, static_cast<int>(todolist.size()), static_cast<double>(clock.nsecsElapsed()) / 1e6,
            meter.stop());
    }

    if (!makeLongWavs(movies)) {
        std::fprintf(stderr, "bench_window: cannot make the long files\n");
        return 1;
    }
    window.clearlist();
    window.getfiles({movies});
    runUntil([&] { return !window.intakeRunning(); });
    meter.start();
    clock.start();
    window.render_the_stuff(QStringLiteral("analyze"));
    runUntil([&] { return !window.runner().running() && !window.runner().processRunning(); });
    line("analyze", 202, window.ui().tableWidget->rowCount(), static_cast<double>(clock.nsecsElapsed()) / 1e6,
        meter.stop());
    return 0;
}
