#include <QCoreApplication>
#include <gtest/gtest.h>

// Qt keeps a few allocations until exit; leak reports from them would drown
// real findings, and test discovery runs without ASAN_OPTIONS.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// The core's tests run without a display: an event loop for processes and
// timers is all they need.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
