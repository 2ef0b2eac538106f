#include "support/testwindow.h"

namespace {

MywindowOptions optionsFor(const QString& dataFolder, Prompter* prompter)
{
    MywindowOptions options;
    options.dataFolder = dataFolder;
    options.resourcesFolder = QStringLiteral(TONVALE_BIN_DIR "/src/resources");
    options.prompter = prompter;
    options.startTimer = false;
    return options;
}

} // namespace

TestWindow::TestWindow(const QString& dataFolder)
    : m_path(dataFolder.isEmpty() ? m_data.path() : dataFolder)
{
    window = std::make_unique<Mywindow>(optionsFor(m_path, &prompter));
}

TestWindow::~TestWindow()
{
    window.reset();
}

void TestWindow::restart()
{
    window.reset();
    window = std::make_unique<Mywindow>(optionsFor(m_path, &prompter));
}
