#include <QApplication>
#include <gtest/gtest.h>

// Qt's platform plugins keep a few allocations until exit; leak reports from
// them would drown real findings, and test discovery runs without ASAN_OPTIONS.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// The window's and the dialogs' tests need a QApplication.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
