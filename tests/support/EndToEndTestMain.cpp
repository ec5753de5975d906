// The entry point of the end-to-end tests, which start the program on private services of
// their own: the offscreen Qt application of the other test programs, and a test that
// skips for want of a service fails under CI.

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
