// The entry point of most test programs: a Qt application on the offscreen platform, and a
// test that skips for want of something it needs fails under CI.

#include "support/SkipsFailUnderCi.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::failSkippedTestsUnderCi();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
