// Finding, downloading and picking the FFmpeg tools, as the window offers it.
#include "app/mywindow.h"
#include "ffmpegtools/findffmpeg.h"
#include "ffmpegtools/platformcalls.h"
#include "ffmpegtools/ui/downloadinfo.h"

// Creates the FFmpeg finder and its progress display on first use and keeps both in the window, so
// the check and the picking share one finder that already has its progress display set.
FindFFmpeg& Mywindow::locator()
{
    if (!findff) {
        findff = std::make_unique<FindFFmpeg>(m_prefs, *m_prompter, *m_platform, resources);
        m_downloadProgress = std::make_unique<DownloadinfoProgress>(this);
        findff->setProgress(m_downloadProgress.get());
    }
    return *findff;
}

void Mywindow::init_ff_test()
{
    locator().startCheck();
}

void Mywindow::pickFFmpeg()
{
    if (!mayChange(QStringLiteral("picking FFmpeg")))
        return;
    locator().pickFFmpeg();
}
