/*
 * Plays real key presses at a shown recorder and checks, from a second X client, that the keyboard
 * is held while it records and free once it stops. The recorder is placed hidden, so the later
 * show() marks the moment recording starts. Counters raised by the callbacks tell which party
 * received a press: the recorder, the global shortcut or an action of the window. Grabs, focus and
 * window activation belong to the whole X server, so each step waits for its effect before the
 * next one is played.
 */
#include "DesktopFixture.h"

#include "pipeline/HotkeyService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "settings/AppSettings.h"
#include "ui/settings/HotkeyRecorderView.h"

#include <QAction>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

using testing_support::DesktopTest;

// The recorder with the real shortcut service holding Control+Shift+D, keys played with
// xdotool as a user would.
class HotkeyRecorderOnDesktopTest : public DesktopTest
{
protected:
    // Whether another client could take the keyboard now.
    xcb_grab_status_t otherClientGrabStatus()
    {
        // X lets the client that holds a grab take it again, so only a separate connection can
        // tell whether the keyboard is held. A grab that succeeds here ends when that connection
        // closes.
        const ClientConnection other = connectAnotherClient();
        if (!other) {
            ADD_FAILURE() << "the X server refused another client";
            // The tests compare with ALREADY_GRABBED or SUCCESS, so FROZEN as the failure value
            // can pass for neither.
            return XCB_GRAB_STATUS_FROZEN;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(other.get(),
                xcb_grab_keyboard(other.get(), 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr),
            &std::free);
        return reply ? xcb_grab_status_t(reply->status) : XCB_GRAB_STATUS_FROZEN;
    }

    // A hidden recorder in a shown window titled "Recorder", once the window is on screen;
    // nothing when it never came.
    quillorna::HotkeyRecorderView* placeHiddenRecorder(
        QWidget& window, quillorna::HotkeyRecorderView::OnRecord onRecord)
    {
        window.setWindowTitle("Recorder");
        auto* layout = new QVBoxLayout(&window);
        // Created without a parent; adding it to the layout makes it a child of the window, which
        // then deletes it.
        auto* recorder = new quillorna::HotkeyRecorderView(std::move(onRecord));
        recorder->setFixedHeight(40);
        layout->addWidget(recorder);
        // A child that is not hidden explicitly is shown along with its window, and recording
        // would start before the test is ready for it.
        recorder->hide();
        window.resize(300, 80);
        window.show();
        // windowHandle() is null until show() has created the native window, so this can only be
        // asked afterwards.
        const bool exposed = waitFor([&] { return window.windowHandle()->isExposed(); });
        EXPECT_TRUE(exposed) << "the window never came on screen";
        return exposed ? recorder : nullptr;
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    platform::NotificationCenter notifications;
};

TEST_F(HotkeyRecorderOnDesktopTest, RecordsOurOwnAndOtherCombinationsWithoutFiringAndLetsTheKeyboardGoAfterwards)
{
    quillorna::AppSettings settings(defaults, updater, desktop);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    quillorna::HotkeyService service(settings, keyboard, notifications);
    int toggles = 0;
    service.registerShortcut([&] { ++toggles; }, nullptr, nullptr);
    ASSERT_TRUE(service.isRegistered());

    QWidget window;
    int quits = 0;
    QAction quit(&window);
    quit.setShortcut(QKeySequence(Qt::META | Qt::Key_Q));
    // With this context the action fires whichever window of the application is active, so a
    // Super+Q that the recorder let through would raise the count.
    quit.setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(&quit);
    QObject::connect(&quit, &QAction::triggered, [&] { ++quits; });
    QStringList recorded;
    auto* recorder = placeHiddenRecorder(window, [&](std::uint32_t code, std::uint32_t mask, const QString& display) {
        recorded << QStringLiteral("%1 %2 %3").arg(code).arg(mask).arg(display);
    });
    ASSERT_TRUE(recorder);
    QTest::qWait(200);

    recorder->show();
    // Asserted without waiting: the keyboard must be held by the time show() returns.
    ASSERT_TRUE(recorder->holdsKeyboard());
    EXPECT_EQ(otherClientGrabStatus(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    // Waiting for each record before the next press keeps the list in the order of the presses.
    // The recorder is not shown again in between, so one recording takes all three.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+d"}));
    ASSERT_TRUE(waitFor([&] { return recorded.size() == 1; }));
    ASSERT_TRUE(xdotool({"key", "super+q"}));
    ASSERT_TRUE(waitFor([&] { return recorded.size() == 2; }));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+1"}));
    ASSERT_TRUE(waitFor([&] { return recorded.size() == 3; }));
    // Each entry is code, mask and display text. Both Control+Shift combinations carry the mask
    // 4608 and differ in their codes, 2 for D and 18 for 1, while Super+Q has the mask 256.
    EXPECT_EQ(recorded, (QStringList {"2 4608 ⌃⇧D", "12 256 ❖Q", "18 4608 ⌃⇧1"}));
    EXPECT_EQ(toggles, 0) << "our own shortcut did not start a dictation";
    EXPECT_EQ(quits, 0);

    // Hiding the window hides the recorder inside it, which has to end the recording although
    // nobody called hide() on the recorder itself.
    window.hide();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(otherClientGrabStatus(), XCB_GRAB_STATUS_SUCCESS) << "nothing holds the keyboard afterwards";
    // The same press that left the count at 0 while recording must now raise it to 1, which also
    // shows that the shortcut was alive all along.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+d"}));
    EXPECT_TRUE(waitFor([&] { return toggles == 1; })) << "the shortcut fires again";
}

TEST_F(HotkeyRecorderOnDesktopTest, TurningToAnotherWindowOrLeavingTheKeysAloneLetsTheKeyboardGo)
{
    auto other = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(other);
    QWidget window;
    int cancels = 0;
    auto* recorder = placeHiddenRecorder(window, [](std::uint32_t, std::uint32_t, const QString&) {});
    ASSERT_TRUE(recorder);
    recorder->setOnCancel([&] { ++cancels; });
    // The window has to be active first, or activating the other one would not take the keyboard
    // focus away from it.
    ASSERT_TRUE(xdotool({"windowactivate", QString::number(window.winId())}));
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));

    // The user clicks into another program's window while recording.
    recorder->show();
    ASSERT_TRUE(recorder->holdsKeyboard());
    ASSERT_TRUE(xdotool({"windowactivate", QString::number(other->windowId())}));
    EXPECT_TRUE(waitFor([&] { return cancels == 1; }));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(otherClientGrabStatus(), XCB_GRAB_STATUS_SUCCESS) << "nothing holds the keyboard afterwards";
    // The keys reach that window again.
    ASSERT_TRUE(xdotool({"type", "typed"}));
    EXPECT_TRUE(other->waitForFieldText(QStringLiteral("typed"))) << other->fieldText().toStdString();

    // Back in our window, the user starts a recording and presses nothing.
    recorder->hide();
    ASSERT_TRUE(xdotool({"windowactivate", QString::number(window.winId())}));
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    // Set only now, so that the first recording could not have ended by this short limit instead
    // of by the change of window.
    recorder->setIdleLimit(std::chrono::milliseconds(500));
    recorder->show();
    ASSERT_TRUE(recorder->holdsKeyboard());
    // The count runs on from the first recording: one cancel for the change of window, one for the
    // idle limit.
    EXPECT_TRUE(waitFor([&] { return cancels == 2; }));
    EXPECT_EQ(otherClientGrabStatus(), XCB_GRAB_STATUS_SUCCESS);
}

}  // namespace
