#pragma once

#include <QProcessEnvironment>
#include <QString>

// An ffmpeg stand-in that runs the real ffmpeg, but reads its first input at
// `rate` times real time when its arguments name the text in the variable
// kPacedRender: a render that is still going when a test wants to stop it
// early or late, from material of seconds.
constexpr const char* kPacedRender = "TONVALE_TEST_PACED_RENDER";

// Writes the stand-in as "ffmpeg" into `folder`; empty when it could not.
QString writePacedFfmpeg(const QString& folder, double rate);

// Puts the stand-in's folder first on the PATH of env, so a program that
// looks for ffmpeg there finds it (and saves it as its ffmpeg at its first start).
void putFirstOnPath(QProcessEnvironment& env, const QString& folder);
