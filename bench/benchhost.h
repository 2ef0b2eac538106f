#pragma once

#include "pass/passhost.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// A front end for the pass benchmarks: says nothing but warnings, gives one
// answer to every question and one output folder, and tells when a pass ends.
class QuietHost : public PassHost {
public:
    bool answer = false;
    QString folder;
    std::function<void()> onEnd;
    void warn(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool ask(const QString&) override { return answer; }
    QString pickOutputFolder(const QString&, const QString&) override { return folder; }
    void info(const QString&) override { }
    void redraw() override { }
    void setButtons(PassState) override { }
    void openFile(const QString&) override { }
    void passFinished(PassEnd) override { onEnd(); }
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
