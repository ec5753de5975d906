/*
 * Opens real windows and checks what the workspace says about them: which application is in front,
 * which ones are running, their titles, and the activations it signals. Answers come by two
 * routes, direct queries and the applicationActivated signal, and both may lag behind the window
 * manager, so most checks poll with waitFor. Tests that need a known starting order share
 * startAlphaThenBeta, which leaves Beta in front and the signals so far in activated.
 */
#include "DesktopFixture.h"

#include "platform/x11/X11Workspace.h"

#include <QWidget>

namespace {

using platform::RunningApplication;
using testing_support::DesktopTest;

class X11WorkspaceTest : public DesktopTest
{
protected:
    // Records the identifier of every application the workspace reports activated, then
    // starts the windows Alpha and Beta, Beta in front.
    void startAlphaThenBeta(platform::x11::X11Workspace& workspace)
    {
        // The connection ends with the workspace, a local of the test body, so the captured
        // fixture outlives it.
        QObject::connect(
            &workspace, &platform::Workspace::applicationActivated, [this](const RunningApplication& application) {
                // An activation without an identifier is kept as a question mark instead of being
                // dropped, so a test can check that none occurred.
                activated.append(application.bundleIdentifier.value_or("?"));
            });
        alpha = startTarget(QStringLiteral("QuillornaAlpha"), QStringLiteral("Alpha"));
        beta = startTarget(QStringLiteral("QuillornaBeta"), QStringLiteral("Beta"));
        // A failed ASSERT returns from this helper only, not from the test that called it. Callers
        // therefore check HasFatalFailure before they use the windows.
        ASSERT_TRUE(alpha && beta);
        ASSERT_TRUE(waitFor([&] { return activated.endsWith(QStringLiteral("QuillornaBeta")); }));
    }

    QStringList activated;
    // The fixture owns both windows so that they stay open after the helper returns.
    std::unique_ptr<testing_support::TargetWindow> alpha;
    std::unique_ptr<testing_support::TargetWindow> beta;
};

TEST_F(X11WorkspaceTest, FrontmostApplicationIsTheActiveWindowsClassAndProcess)
{
    platform::x11::X11Workspace workspace(*connection);
    auto alpha = startTarget(QStringLiteral("QuillornaAlpha"), QStringLiteral("Alpha window"));
    ASSERT_TRUE(alpha);

    // The window may exist before it is active, so the front is polled until its handle matches.
    // Only then is the optional dereferenced below.
    ASSERT_TRUE(waitFor([&] {
        const auto front = workspace.frontmostApplication();
        return front && front->windowHandle == alpha->windowId();
    }));
    const RunningApplication front = *workspace.frontmostApplication();
    EXPECT_EQ(front.bundleIdentifier, QStringLiteral("QuillornaAlpha"));
    EXPECT_EQ(front.processIdentifier, alpha->processId());
    EXPECT_EQ(workspace.focusedWindowTitle(front), QStringLiteral("Alpha window"));
    EXPECT_FALSE(workspace.isOwnApplication(front));
}

TEST_F(X11WorkspaceTest, ActivationsAreReportedAndActivateBringsAWindowToTheFront)
{
    platform::x11::X11Workspace workspace(*connection);
    startAlphaThenBeta(workspace);
    ASSERT_FALSE(HasFatalFailure());

    const auto applications = workspace.runningApplications();
    const auto hasClass = [&](const QString& windowClass) {
        return std::any_of(applications.begin(), applications.end(),
            [&](const RunningApplication& application) { return application.bundleIdentifier == windowClass; });
    };
    EXPECT_TRUE(hasClass(QStringLiteral("QuillornaAlpha")));
    EXPECT_TRUE(hasClass(QStringLiteral("QuillornaBeta")));

    // The application is put together by hand from window, process and class, so activate is shown
    // to work with a value that did not come from the workspace.
    RunningApplication alphaApplication;
    alphaApplication.windowHandle = alpha->windowId();
    alphaApplication.processIdentifier = alpha->processId();
    alphaApplication.bundleIdentifier = QStringLiteral("QuillornaAlpha");
    workspace.activate(alphaApplication);
    ASSERT_TRUE(
        waitFor([&] { return workspace.frontmostApplication() == workspace.applicationOfWindow(alpha->windowId()); }));
    // The query above and the signal are separate routes, so seeing Alpha in front does not yet
    // mean its activation was reported.
    ASSERT_TRUE(waitFor([&] { return activated.endsWith(QStringLiteral("QuillornaAlpha")); }));
    // The brief moment without an active window between two is no activation.
    EXPECT_FALSE(activated.contains(QStringLiteral("?")));
}

TEST_F(X11WorkspaceTest, AnActivationIsReportedEvenWhenItsEventIsReadLate)
{
    platform::x11::X11Workspace workspace(*connection);
    startAlphaThenBeta(workspace);
    ASSERT_FALSE(HasFatalFailure());
    // Without this the Beta entry left from the start would satisfy the last wait at once.
    activated.clear();

    // While this program is busy, the user goes to Alpha, someone looks at the front and
    // sees Alpha, and the user goes back to Beta.
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(alpha->windowId())}));
    // Beta is in front both before and after this detour, so comparing only the first and last
    // state would find no change. The look at Alpha in between must not swallow the report of the
    // return.
    const auto seenWhileBusy = workspace.frontmostApplication();
    ASSERT_TRUE(seenWhileBusy);
    EXPECT_EQ(seenWhileBusy->bundleIdentifier, QStringLiteral("QuillornaAlpha"));
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(beta->windowId())}));

    // Once the events are read, the return to Beta is heard.
    EXPECT_TRUE(waitFor([&] { return activated.endsWith(QStringLiteral("QuillornaBeta")); }))
        << activated.join(u',').toStdString();
}

TEST_F(X11WorkspaceTest, TitlesAreReadAsUtf8)
{
    platform::x11::X11Workspace workspace(*connection);
    // The umlauts take two bytes each in UTF-8 and the dash three, and the dash does not exist in
    // Latin-1, so reading the title in the wrong encoding changes the text.
    const QString title = QStringLiteral("Grüße — Zoë");
    auto target = startTarget(QStringLiteral("QuillornaTitles"), title);
    ASSERT_TRUE(target);
    const auto application = workspace.applicationOfWindow(target->windowId());
    ASSERT_TRUE(application);

    EXPECT_EQ(workspace.focusedWindowTitle(*application), title);
    EXPECT_EQ(workspace.windowTitles(*application), QStringList {title});

    ASSERT_TRUE(target->request(QStringLiteral("title Renamed"), QStringLiteral("TITLED")));
    // The application value was obtained before the renaming, yet it must yield the new title:
    // titles are looked up at each call, not stored in the value.
    EXPECT_TRUE(waitFor([&] { return workspace.focusedWindowTitle(*application) == QStringLiteral("Renamed"); }));
}

TEST_F(X11WorkspaceTest, OurOwnWindowsCarryOurOwnIdentifier)
{
    platform::x11::X11Workspace workspace(*connection);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Our window"));
    window.show();
    // Asking for winId makes Qt create the native window if there is none yet. X window
    // identifiers fit in 32 bits, while Qt's type can be wider, hence the cast.
    const auto application = workspace.applicationOfWindow(quint32(window.winId()));

    ASSERT_TRUE(application);
    EXPECT_TRUE(workspace.isOwnApplication(*application));
    EXPECT_EQ(application->processIdentifier, QCoreApplication::applicationPid());
}

}  // namespace
