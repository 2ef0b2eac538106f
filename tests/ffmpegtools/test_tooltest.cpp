/*
 * Runs tryFFmpeg on the real ffmpeg and ffprobe, which must be on the PATH, and on an empty path,
 * a missing file, a folder and a silent program.
 */
#include "ffmpegtools/tooltest.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ToolTest, OnlyAToolThatNamesItsVersionWorks)
{
    QTemporaryDir dir;
    EXPECT_TRUE(tryFFmpeg(QStandardPaths::findExecutable("ffmpeg")));
    EXPECT_TRUE(tryFFmpeg(QStandardPaths::findExecutable("ffprobe")));
    EXPECT_FALSE(tryFFmpeg(""));
    EXPECT_FALSE(tryFFmpeg(dir.path() + "/ffmpeg")); // missing
    EXPECT_FALSE(tryFFmpeg(dir.path())); // a folder
    EXPECT_FALSE(tryFFmpeg(QStandardPaths::findExecutable("true"))); // runs, says nothing
}
