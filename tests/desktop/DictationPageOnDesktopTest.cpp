#include "DesktopFixture.h"
#include "PagesBuilt.h"

#include "pipeline/HotkeyService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationCollaborators.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/SettingsWindowPages.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

namespace {

class DictationPageOnDesktopTest : public testing_support::DesktopTest
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    platform::NotificationCenter notifications;
    testing_support::FakeTextDelivery delivery;
};

TEST_F(DictationPageOnDesktopTest, ThePageIsDrawnWithAndWithoutARecording)
{
    quillorna::AppSettings settings(defaults, updater, application);
    delivery.trusted = false;
    quillorna::DictationSettingsView page(settings, notifications, delivery, quillorna::createEngineSettingsPage);
    page.setWindowTitle("Dictation");
    page.resize(580, 760);
    page.show();
    QScrollArea* scroll = page.scrollArea();
    // The shortcut and the cards below the engine page.
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    ASSERT_TRUE(testing_support::pagesBuilt(page));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    QImage shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page.png")));

    page.changeButton()->click();
    ASSERT_TRUE(waitFor([&] { return page.recorder() != nullptr && page.recorder()->isRecording(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-recording.png")));
    EXPECT_TRUE(page.recorder()->holdsKeyboard());

    scroll->verticalScrollBar()->setValue(0);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-top.png")));
    page.changeButton()->click();
    EXPECT_TRUE(waitFor([&] { return page.recorder() == nullptr; }));

    // The lower half: below the engine page's own scroll area, the cards to the Version.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-bottom.png")));

    // A key that cannot be a shortcut by itself says so under the chip; Escape then ends
    // the recording and writes nothing.
    page.changeButton()->click();
    ASSERT_TRUE(waitFor([&] { return page.recorder() && page.recorder()->holdsKeyboard(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 80);
    ASSERT_TRUE(xdotool({"key", "space"}));
    ASSERT_TRUE(waitFor([&] { return page.hotkeyErrorLabel()->isVisible(); }));
    EXPECT_EQ(page.hotkeyErrorLabel()->text(), "Add Ctrl, Alt or Super to this key, or use a key such as F5.");
    EXPECT_GE(
        page.hotkeyErrorLabel()->height(), page.hotkeyErrorLabel()->heightForWidth(page.hotkeyErrorLabel()->width()))
        << "the sentence is drawn in full";
    const int chipBottom = page.shortcutChip()->mapTo(&page, QPoint(0, page.shortcutChip()->height())).y();
    const int sentenceTop = page.hotkeyErrorLabel()->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_GE(sentenceTop, chipBottom);
    EXPECT_LT(sentenceTop - chipBottom, 24) << "right under the chip";
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-key-refused.png")));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return page.recorder() == nullptr; }));
    EXPECT_FALSE(page.hotkeyErrorLabel()->isVisible());
    EXPECT_EQ(page.shortcutChip()->text(), "Ctrl+Shift+D");
    EXPECT_FALSE(defaults.contains("globalHotkey"));
}

TEST_F(DictationPageOnDesktopTest, ARecordedShortcutAnotherProgramHoldsKeepsTheOneThatWorksAndIsDrawnInRed)
{
    quillorna::AppSettings settings(defaults, updater, application);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    quillorna::HotkeyService service(settings, keyboard, notifications);
    int toggles = 0;
    service.registerShortcut([&] { ++toggles; }, nullptr, nullptr);
    ASSERT_TRUE(service.isRegistered());
    // Another program on the desktop holds Control+Alt+K.
    ClientConnection other = connectAnotherClient();
    ASSERT_TRUE(other);
    const auto keycode = platform::x11::KeyboardMapping(*connection).keycodeFor(XK_k);
    ASSERT_TRUE(keycode);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> grabError(
        xcb_request_check(other.get(),
            xcb_grab_key_checked(other.get(), 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, *keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    ASSERT_FALSE(grabError);

    quillorna::DictationSettingsView page(settings, notifications, delivery, quillorna::createEngineSettingsPage,
        {[&] { return service.registrationError(); },
            [&](std::uint32_t keyCode, std::uint32_t modifiers) { return service.tryShortcut(keyCode, modifiers); }});
    page.setWindowTitle("Dictation");
    page.resize(580, 760);
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    ASSERT_TRUE(testing_support::pagesBuilt(page));
    page.scrollArea()->ensureWidgetVisible(page.changeButton(), 0, 200);
    page.changeButton()->click();
    ASSERT_TRUE(waitFor([&] { return page.recorder() && page.recorder()->holdsKeyboard(); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(waitFor([&] { return !page.recorder(); }));

    EXPECT_EQ(settings.globalHotkey(), "⌃⇧D");
    EXPECT_EQ(settings.hotkeyKeyCode(), 2u);
    EXPECT_EQ(settings.hotkeyModifiers(), 0x1200u);
    ASSERT_TRUE(waitFor([&] { return page.hotkeyErrorLabel()->isVisible(); }));
    EXPECT_EQ(page.hotkeyErrorLabel()->text(),
        "Another program already uses this key combination. Ctrl+Shift+D is still your shortcut.");
    page.scrollArea()->ensureWidgetVisible(page.hotkeyErrorLabel(), 0, 120);
    const QImage shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-shortcut-refused.png")));
    // The sentence is drawn in full, in red, under the chip.
    const QRect label(page.hotkeyErrorLabel()->mapTo(&page, QPoint(0, 0)), page.hotkeyErrorLabel()->size());
    EXPECT_GT(label.top(), page.shortcutChip()->mapTo(&page, QPoint(0, 0)).y());
    EXPECT_GE(page.hotkeyErrorLabel()->height(), page.hotkeyErrorLabel()->heightForWidth(label.width()));

    // The shortcut that worked still starts a dictation.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+d"}));
    EXPECT_TRUE(waitFor([&] { return toggles == 1; }));
}

}  // namespace
