#pragma once

#include "joblist/joblist.h"
#include "media/clipreader.h"
#include "support/qtprint.h"
#include "settings/prefs.h"
#include "support/tempdatafolder.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Settings with the factory files, in a temporary data folder.
class PrefsFixture : public ::testing::Test {
protected:
    PrefsFixture()
        : prefs(m_data.prefs())
    {
    }

    ClipContext context() const
    {
        ClipContext ctx;
        ctx.colorsystem = prefs.text("colorsystem");
        ctx.ffprobe = "ffprobe";
        return ctx;
    }

    // A short mono or multichannel WAV with a broadcast-wave start, so no file is stamped.
    QString wav(const QString& relative, int channels = 1, double startSeconds = 0,
        const QByteArray& description = {})
    {
        const QString path = media.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        wavfixture::Spec spec;
        spec.channels = channels;
        spec.frames = 4800;
        spec.bext = wavfixture::Bext {static_cast<quint64>(startSeconds * 48000), description};
        EXPECT_TRUE(wavfixture::write(path, spec)) << path.toStdString();
        return path;
    }

    TempDataFolder m_data;
    QTemporaryDir media;
    Prefs& prefs;
};

// A record made by hand, for the tests that need no file.
inline std::unique_ptr<ClipInfo> record(const QString& path, int channels = 1)
{
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, path);
    clip->numchan = channels;
    if (clip->isWav()) {
        clip->samrate = 48000;
        clip->tc = qint64(0);
    } else {
        clip->tc = QStringLiteral("00:00:00:00");
    }
    return clip;
}

inline QStringList roles(const JobList& list)
{
    QStringList out;
    for (const auto& c : list)
        out << (roleText(c->isStemMaster).isEmpty() ? QStringLiteral("???") : roleText(c->isStemMaster));
    return out;
}
