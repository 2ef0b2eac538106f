#pragma once

#include <QString>
#include <QStringList>

// The tool test of ffmpeg and ffprobe: run without arguments, the tool names
// its version on standard error. A path that cannot be run does not work.
bool tryFFmpeg(const QString& path);

// The tools a run uses: the saved ones when they run, else the ones on the
// PATH (as at first start), so a stale saved path does not stop every run.
struct ToolChoice {
    QString ffmpeg;
    QString ffprobe;
    QStringList notes; // which tool is used instead of a saved one, and why
    QString problem; // a tool runs neither where saved nor from the PATH; empty when both run
};
ToolChoice chooseTools(const QString& savedFfmpeg, const QString& savedFfprobe);
