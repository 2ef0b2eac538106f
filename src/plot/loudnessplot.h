#pragma once

#include "measure/loudnessseries.h"
#include "media/clipinfo.h"
#include "util/result.h"

#include <QImage>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QString>
#include <optional>

class Prefs;

// The loudness-over-time picture of one measured entry, painted onto a QImage
// with Qt Gui alone, so the window and the command line draw the same PNG and
// the command line needs no widgets.

// Everything the picture shows, resolved from the entry and the settings.
struct PlotInput {
    QString title; // the job's name
    const LoudnessSeries* series = nullptr;
    double length = 0; // the whole file, seconds
    double skipStart = 0; // left out of the measurement at the start, seconds
    double skipEnd = 0;
    std::optional<double> I; // integrated loudness, LUFS
    double target = -23.0;
    std::optional<double> diff; // tolerance around the target, LU
    std::optional<double> mLimit; // momentary limit above I, LU
    std::optional<double> sLimit; // short-term limit above I, LU
    QString rate; // working frame rate for the timecode axis
    ClipStart start = qint64(-1);
    int samrate = 48000;
    std::vector<std::pair<double, double>> dialogue; // seconds where the dialogue stem speaks, shaded
};

// The entry's series with the current preset, skips and working rate.
PlotInput plotInput(const ClipInfo& clip, const LoudnessSeries& series, const Prefs& prefs);

// Where things land on a picture of a given size.
struct PlotScale {
    QRectF area; // the plotting area inside the axes
    double t0 = 0, t1 = 1; // seconds at the left and right edge
    double l0 = -60, l1 = 0; // LUFS at the bottom and top edge
    double x(double t) const;
    double y(double lufs) const;
};
PlotScale plotScale(const PlotInput& input, QSize size);

namespace plotcolor {
constexpr QRgb background = 0xff1b1d20;
constexpr QRgb area = 0xff23262a;
constexpr QRgb grid = 0xff34383d;
constexpr QRgb text = 0xffd0d3d6;
constexpr QRgb band = 0xff1f4d2c;
constexpr QRgb target = 0xff4caf50;
constexpr QRgb excluded = 0xff45474c;
constexpr QRgb dialogue = 0xff2b3346;
constexpr QRgb momentary = 0xff64b5f6;
constexpr QRgb shortTerm = 0xffffb74d;
constexpr QRgb mLimit = 0xffe57373;
constexpr QRgb sLimit = 0xffff8a65;
constexpr QRgb marker = 0xffff3d3d;
} // namespace plotcolor

inline constexpr QSize kPlotSize {1200, 400};

QImage drawLoudnessPlot(const PlotInput& input, QSize size = kPlotSize);

// Writes the picture as PNG, replacing the file whole.
Status savePlotPng(const PlotInput& input, const QString& path, QSize size = kPlotSize);

// A file name for the job's picture: its name with characters no file system
// takes replaced, and ".png".
QString plotFileName(const QString& jobName);
