// The entry point of the desktop tests: a private X server and window manager come up
// before the Qt application, which then runs on them through xcb. When they cannot, the
// application runs offscreen and each test skips with the reason (fails under CI).

#include "support/DesktopSession.h"
#include "support/SkipsFailUnderCi.h"
#include "ui/settings/ControlStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::failSkippedTestsUnderCi();
    const bool onlyListing = ::testing::GTEST_FLAG(list_tests);

    std::unique_ptr<testing_support::DesktopSession> session;
    if (!onlyListing) {
        session = std::make_unique<testing_support::DesktopSession>();
        testing_support::DesktopSession::setShared(session.get());
        if (session->start()) {
            qputenv("DISPLAY", session->display().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            std::fprintf(stderr, "No desktop session: %s\n", qPrintable(session->unavailableReason()));
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    int result = 0;
    {
        QApplication application(argc, argv);
        // The controls drawn as the program draws them.
        quillorna::useControlStyle();
        result = RUN_ALL_TESTS();
    }
    testing_support::DesktopSession::setShared(nullptr);
    return result;
}
