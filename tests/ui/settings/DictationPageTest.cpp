// The Dictation page: its model's writes and notifications, and the widget offscreen.

#include "ui/UiFixture.h"

#include "pipeline/HotkeyChangedNotification.h"
#include "pipeline/HotkeyService.h"
#include "platform/AppVersion.h"
#include "platform/NotificationCenter.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "support/EventLoopWait.h"
#include "support/FakeDictationCollaborators.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "ui/settings/BelowFirstScreen.h"
#include "ui/settings/DictationPageModel.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/HotkeyRecorderView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using namespace quillorna;

namespace {

// Drives the Dictation page through its real widgets and checks the three things a user action can
// change: the stored settings, the count of posted hotkey notifications, and what the page shows.
// Tests click buttons or send key events, let the event loop turn with settle(), then read
// settings, posts and labels. makePage() waits until the cards are built, since their accessors
// give null before that. Tests about refused shortcuts pass in callbacks to a HotkeyService on a
// scripted keyboard, so that the page can try a combination before storing it.
class DictationPageTest : public ui_test::UiFixture
{
protected:
    DictationPageTest()
    {
        // Counts through the same notification centre that the page gets, so posts rises by one
        // per post whichever control caused it.
        postsObserver = notifications.observe(hotkeyChangedNotificationName, nullptr, [this] { ++posts; });
    }

    // Returns a page that is on screen with its cards built. A test that needs other settings or a
    // missing permission has to set them before the call. The wait is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value, so after a timeout the test still
    // goes on.
    std::unique_ptr<DictationSettingsView> makePage(ShortcutRegistration shortcut = {})
    {
        auto page = std::make_unique<DictationSettingsView>(
            *settings, notifications, delivery, DictationSettingsView::EnginePageFactory {}, std::move(shortcut));
        // The recorder records only while it is on screen.
        page->resize(700, 900);
        page->show();
        // The cards come once the page is shown.
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return page->cardsShown(); }));
        // One more turn lets work that was queued while the last card was built finish before the
        // test looks at the page.
        QCoreApplication::processEvents();
        return page;
    }

    // A click or key event changes the model at once, but the widgets follow in a later turn of
    // the event loop. Call this between an action and a check of texts, hidden states or the
    // recorder.
    static void settle() { QCoreApplication::processEvents(); }

    // Sends the key straight to the target, so the result does not depend on which window has the
    // focus. sendEvent returns after the event was handled and does not take ownership, which is
    // why the event can live on the stack.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    platform::NotificationCenter notifications;
    testing_support::FakeTextDelivery delivery;
    // Tests that post during their setup set this back to 0 before the part they measure.
    int posts = 0;
    // Declared last, so it is destroyed before the counter its callback writes to and before the
    // centre it observes.
    platform::Subscription postsObserver;
};

// Walks through the gap between show() and the finished cards. The globe key is set before the
// first card, the clipboard and theme settings after the globe card exists but before the last
// one, and all three must show in the finished page.
TEST_F(DictationPageTest, TheCardsComeAfterShowingWithTheSettingsOfThatMoment)
{
    auto page = std::make_unique<DictationSettingsView>(*settings, notifications, delivery);
    page->resize(700, 900);
    page->show();
    EXPECT_FALSE(page->cardsShown());
    EXPECT_EQ(page->globeToggle(), nullptr);
    // Changed before the cards exist, and while they are built one by one: they show the
    // values stored when they come.
    settings->setUseGlobeKey(true);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return page->globeToggle() != nullptr; }));
    // Proves that the wait ended between two cards. If the cards were all built in one turn, the
    // two changes below would come too late to test anything.
    ASSERT_FALSE(page->cardsShown());
    settings->setKeepInClipboard(true);
    settings->setAppearance(quillorna::AppearanceMode::dark);
    // Taken after the test's own writes, so a later difference can come from building the cards
    // alone.
    const int writes = defaults.writeCount;
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return page->cardsShown(); }));
    EXPECT_TRUE(page->globeToggle()->isChecked());
    // isVisibleTo also takes hidden parents between the chip and the page into account, where
    // isHidden would look at the chip's own flag alone.
    EXPECT_FALSE(page->shortcutChip()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->keepInClipboardToggle()->isChecked());
    EXPECT_TRUE(page->delayControls()->isHidden());
    EXPECT_TRUE(page->themeButtons()->button(int(quillorna::AppearanceMode::dark))->isChecked());
    EXPECT_EQ(defaults.writeCount, writes) << "building the cards writes no setting";

    // A page closed before its cards were built leaves nothing behind that runs later.
    page = std::make_unique<DictationSettingsView>(*settings, notifications, delivery);
    page->show();
    page.reset();
    // The setting is changed after the page is gone, so an observer or a queued build step that
    // outlived the page would run into it during the wait below.
    settings->setUseGlobeKey(false);
    bool passed = false;
    // Waits twice the pause after which the lower cards are due, long enough for a forgotten timer
    // to fire while the test still runs.
    QTimer::singleShot(quillorna::belowFirstScreenPause * 2, [&] { passed = true; });
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return passed; }));
}

// Records a shortcut and follows it through the three settings that store it. The order matters as
// much as the values: text, key code, modifiers, and a single notification after them, so a
// listener that reads the settings finds them matching.
TEST_F(DictationPageTest, RecordingControlShiftDWritesInOrderEndsTheRecordingAndPostsOnce)
{
    QStringList writes;
    std::vector<platform::Subscription> watches;
    watches.push_back(settings->observeGlobalHotkey([&](const QString& v) { writes << "globalHotkey " + v; }));
    watches.push_back(settings->observeHotkeyKeyCode([&](std::uint32_t v) { writes << QString("keyCode %1").arg(v); }));
    watches.push_back(
        settings->observeHotkeyModifiers([&](std::uint32_t v) { writes << QString("modifiers %1").arg(v); }));
    // Subscribing reports the current values at once, and those entries are not writes.
    writes.clear();
    // Starts from F5, with key code 96 and no modifiers, which differs from the default
    // Ctrl+Shift+D in all three values. Recording Ctrl+Shift+D is then a real change of each.
    settings->setGlobalHotkey("F5");
    settings->setHotkeyKeyCode(96);
    settings->setHotkeyModifiers(0);
    writes.clear();

    const auto page = makePage();
    page->changeButton()->click();
    settle();
    ASSERT_NE(page->recorder(), nullptr);
    EXPECT_TRUE(page->recorder()->isRecording());
    EXPECT_EQ(page->shortcutChip()->text(), "Press new shortcut...");
    EXPECT_EQ(page->changeButton()->text(), "Cancel");

    // A refused key must leave the recording running, so the next press can go to the same chip
    // without another click on Change.
    press(page->shortcutChip(), Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(writes.isEmpty()) << "a bare letter is refused";
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(page->model().isRecordingHotkey.value());

    press(page->shortcutChip(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // The modifiers are a sum of bits: 0x1000 for Ctrl and 0x0200 for Shift give 0x1200, which is
    // 4608. The text is stored with symbols, while the chip spells the same shortcut out.
    EXPECT_EQ(writes, (QStringList {"globalHotkey ⌃⇧D", "keyCode 2", "modifiers 4608"}));
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(page->model().isRecordingHotkey.value());
    EXPECT_EQ(page->recorder(), nullptr);
    EXPECT_EQ(page->shortcutChip()->text(), "Ctrl+Shift+D") << "shown the Linux way, stored as before";
    EXPECT_EQ(page->changeButton()->text(), "Change");
}

// Covers the two ways a recording can go without a result: a refused key keeps it open with a
// message, and Escape ends it and takes the message away.
TEST_F(DictationPageTest, ARefusedKeySaysSoUnderTheChipAndEscapeCancelsWithoutWriting)
{
    const auto page = makePage();
    page->changeButton()->click();
    settle();
    ASSERT_NE(page->recorder(), nullptr);
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden());

    press(page->shortcutChip(), Qt::Key_Space, Qt::NoModifier);
    settle();
    EXPECT_FALSE(page->hotkeyErrorLabel()->isHidden());
    EXPECT_EQ(page->hotkeyErrorLabel()->text(), "Add Ctrl, Alt or Super to this key, or use a key such as F5.");
    EXPECT_TRUE(page->model().isRecordingHotkey.value());

    press(page->shortcutChip(), Qt::Key_Escape, Qt::NoModifier);
    settle();
    EXPECT_FALSE(page->model().isRecordingHotkey.value());
    EXPECT_EQ(page->recorder(), nullptr);
    EXPECT_EQ(page->shortcutChip()->text(), "Ctrl+Shift+D");
    EXPECT_EQ(page->changeButton()->text(), "Change");
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden()) << "the refusal belonged to the recording";
    EXPECT_EQ(posts, 0);
    // Nothing was stored, so the Ctrl+Shift+D on the chip is the default and not a value that the
    // cancelled recording wrote back.
    EXPECT_FALSE(defaults.contains("globalHotkey"));
}

TEST_F(DictationPageTest, TheNotificationIsPostedOnlyForTheThreeShortcutChanges)
{
    const auto page = makePage();
    EXPECT_EQ(posts, 0) << "building the page posts nothing";
    page->changeButton()->click();
    // The same button reads Cancel while a recording runs, so the second click ends what the first
    // one began.
    page->changeButton()->click();
    EXPECT_EQ(posts, 0) << "cancelling posts nothing";

    page->globeToggle()->click();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(settings->useGlobeKey());
    page->globeToggle()->click();
    EXPECT_EQ(posts, 2);

    page->modePicker()->setCurrentIndex(1);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user. The
    // test sends it by hand so that the page treats the change as one.
    emit page->modePicker()->activated(1);
    settle();
    EXPECT_EQ(settings->dictationMode(), DictationMode::holdToTalk);
    EXPECT_FALSE(page->holdCaption()->isHidden());
    EXPECT_EQ(posts, 3);
    page->modePicker()->setCurrentIndex(0);
    emit page->modePicker()->activated(0);
    settle();
    EXPECT_TRUE(page->holdCaption()->isHidden());
    EXPECT_EQ(posts, 4);

    // These three controls write settings too, but none of them affects how a dictation is
    // started, so the count stays at 4.
    page->keepInClipboardToggle()->click();
    page->showInDockToggle()->click();
    page->themeButtons()->button(int(AppearanceMode::dark))->click();
    EXPECT_EQ(posts, 4);
}

// The recording flag lives in the model and the recorder is just a view of it. Turning the globe
// key on removes the view but leaves the flag set, so turning it off again brings a recorder back
// in the middle of the same recording.
TEST_F(DictationPageTest, TheGlobeToggleDuringARecordingHidesTheRecorderButKeepsRecording)
{
    const auto page = makePage();
    page->changeButton()->click();
    settle();
    ASSERT_NE(page->recorder(), nullptr);
    page->globeToggle()->click();
    settle();
    EXPECT_EQ(page->recorder(), nullptr);
    EXPECT_TRUE(page->model().isRecordingHotkey.value());
    page->globeToggle()->click();
    settle();
    EXPECT_NE(page->recorder(), nullptr);
    EXPECT_EQ(page->shortcutChip()->text(), "Press new shortcut...");
}

// The page's window closes after the page's own part is gone; a recording under way used
// to take that as the user turning away and told the page's model, which was gone too.
TEST_F(DictationPageTest, ThePageGoingWhileItRecordsEndsTheRecordingWithoutTellingItsModel)
{
    auto page = makePage();
    // The page has to be the active window first, or its closing would not count as losing the
    // focus and the case would not arise.
    page->activateWindow();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return QApplication::activeWindow() == page.get(); }));
    page->changeButton()->click();
    settle();
    ASSERT_NE(page->recorder(), nullptr);

    // Captures from here on, so lines logged while the recording started are not mixed with those
    // of the page going away.
    const testing_support::LogCapture log;
    page.reset();
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Quillorna] Shortcut recorder:")), QStringList());
}

TEST_F(DictationPageTest, NoLeftoverOfAnotherSystemAndTheBuildsOneVersion)
{
    const auto page = makePage();
    const platform::AppVersion& version = platform::AppVersion::current();
    EXPECT_EQ(page->versionLabel()->text(), version.withBuildNumber());
    EXPECT_TRUE(page->versionLabel()->text().startsWith(version.shortVersion.value_or("?")));
    // findChildren goes through all levels below the page. Labels and buttons are read; any other
    // widget leaves the text empty and passes.
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
        }
        // The key symbols are in the list because shortcuts are stored with them: the default is
        // kept as ⌃⇧D and must reach the screen as Ctrl+Shift+D.
        for (const char* leftover : {"Windows", "Globe", "Accessibility", "Granted", "Build ?", "⌃", "⇧", "⌘"}) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(leftover))) << text.toStdString();
        }
    }
}

// Pins both sides of the switch: 0.95 is still shown as 950ms, while 1.0 becomes 1.0s with one
// decimal.
TEST_F(DictationPageTest, TheDelayLabelSwitchesToSecondsAtOneSecond)
{
    const std::pair<double, const char*> cases[]
        = {{0.15, "150ms"}, {0.95, "950ms"}, {1.0, "1.0s"}, {3.0, "3.0s"}, {5.0, "5.0s"}};
    for (const auto& [delay, label] : cases) {
        EXPECT_EQ(DictationPageModel::delayLabel(delay), label);
    }
}

TEST_F(DictationPageTest, ShowingThePageWritesNothingAndKeepsAStoredDelayOffTheSteps)
{
    // Neither value is one the slider can produce: 5.0 lies above its maximum of 3.0, and 0.17
    // falls between two steps. Putting the slider in place must not write the nearest step back.
    for (const double stored : {5.0, 0.17}) {
        SCOPED_TRACE(stored);
        settings->setClipboardRestoreDelay(stored);
        const int writes = defaults.writeCount;
        const auto page = makePage();
        EXPECT_EQ(defaults.writeCount, writes);
        EXPECT_EQ(settings->clipboardRestoreDelay(), stored);
        EXPECT_EQ(page->delayLabel()->text(), DictationPageModel::delayLabel(stored));

        // A slider step is 0.05 seconds, so 19 gives 0.95. The comparison allows for rounding, as
        // 0.05 has no exact binary form.
        page->delaySlider()->setValue(19);
        settle();
        EXPECT_DOUBLE_EQ(settings->clipboardRestoreDelay(), 0.95);
        EXPECT_EQ(page->delayLabel()->text(), "950ms");
    }
    const auto page = makePage();
    // QSlider limits a value to its range, so 1000 ends at the maximum of 3.0 seconds and 0 at the
    // minimum of 0.15.
    page->delaySlider()->setValue(1000);
    EXPECT_DOUBLE_EQ(settings->clipboardRestoreDelay(), 3.0);
    page->delaySlider()->setValue(0);
    EXPECT_DOUBLE_EQ(settings->clipboardRestoreDelay(), 0.15);
}

TEST_F(DictationPageTest, KeepingTheTranscriptionHidesTheDelayAndTheTrayOnlyNoticeFollowsTheSetting)
{
    const auto page = makePage();
    EXPECT_FALSE(page->delayControls()->isHidden());
    page->keepInClipboardToggle()->click();
    settle();
    EXPECT_TRUE(page->delayControls()->isHidden());
    // Hiding the controls leaves the stored delay alone, so it is still there when the option is
    // turned off again.
    EXPECT_DOUBLE_EQ(settings->clipboardRestoreDelay(), 0.15);

    EXPECT_TRUE(page->trayOnlyNotice()->isHidden());
    page->showInDockToggle()->click();
    settle();
    EXPECT_FALSE(page->trayOnlyNotice()->isHidden());
    EXPECT_EQ(application.activationPolicy(), platform::ActivationPolicy::Accessory);

    page->themeButtons()->button(int(AppearanceMode::light))->click();
    EXPECT_EQ(settings->appearance(), AppearanceMode::light);
    EXPECT_EQ(page->themeButtons()->checkedId(), int(AppearanceMode::light));
}

TEST_F(DictationPageTest, GrantAccessAsksEveryTimeAndTheRowChangesOnlyWhenThePageIsBuiltAgain)
{
    // Set before the page is built, because the row is decided at that moment. Later changes of
    // this flag do not reach an open page, so the button stays and the second click asks again.
    delivery.trusted = false;
    const auto page = makePage();
    ASSERT_NE(page->grantAccessButton(), nullptr);
    page->grantAccessButton()->click();
    delivery.trusted = true;
    page->grantAccessButton()->click();
    EXPECT_EQ(delivery.trustPrompts, 2);
    EXPECT_EQ(makePage()->grantAccessButton(), nullptr);
}

TEST_F(DictationPageTest, AShortcutThatCannotBeRegisteredKeepsTheOneThatWorksAndSaysWhyInRed)
{
    // Ctrl+Shift+D works; another program holds Ctrl+Alt+K, and F5 alone.
    platform::ScriptedGlobalKeyboard keyboard;
    // Pairs of key code and modifiers: 40 with 0x1800 is Ctrl+Alt+K, from 0x1000 and 0x0800, and
    // 96 with 0 is F5 alone.
    keyboard.heldElsewhere = {{40, 0x1800}, {96, 0}};
    HotkeyService service(*settings, keyboard, notifications);
    int toggles = 0;
    service.registerShortcut([&] { ++toggles; }, [] {}, [] {});
    // The first callback tells the page why the current shortcut is not registered, the second
    // tries a new one before anything is stored. Both refer to the service, which is declared
    // earlier and so outlives the page.
    const auto page = makePage({[&] { return service.registrationError(); },
        [&](std::uint32_t keyCode, std::uint32_t modifiers) { return service.tryShortcut(keyCode, modifiers); }});
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden());
    posts = 0;

    page->changeButton()->click();
    settle();
    press(page->shortcutChip(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    settle();
    // The attempt comes before the writes, so after a refusal the text, key code and modifiers
    // still describe the working shortcut together and nobody is notified.
    EXPECT_EQ(settings->globalHotkey(), "⌃⇧D");
    EXPECT_EQ(settings->hotkeyKeyCode(), 2u);
    EXPECT_EQ(settings->hotkeyModifiers(), 0x1200u);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(page->recorder(), nullptr) << "the recording is over";
    EXPECT_EQ(page->shortcutChip()->text(), "Ctrl+Shift+D");
    EXPECT_FALSE(page->hotkeyErrorLabel()->isHidden());
    EXPECT_EQ(page->hotkeyErrorLabel()->text(),
        "Another program already uses this key combination. Ctrl+Shift+D is still your shortcut.");
    // The old shortcut still starts a dictation.
    EXPECT_TRUE(service.isRegistered());
    keyboard.press(2);
    keyboard.release(2);
    EXPECT_EQ(toggles, 1);

    // A key alone is taken as a combination is, and refused the same way.
    page->changeButton()->click();
    settle();
    press(page->shortcutChip(), Qt::Key_F5, Qt::NoModifier);
    settle();
    EXPECT_EQ(settings->hotkeyKeyCode(), 2u);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(page->hotkeyErrorLabel()->text(),
        "Another program already uses this key combination. Ctrl+Shift+D is still your shortcut.");

    page->changeButton()->click();
    settle();
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden()) << "the refusal belonged to the last recording";
    // F6 is not among the held keys, so a function key without modifiers goes through here, unlike
    // F5 above.
    press(page->shortcutChip(), Qt::Key_F6, Qt::NoModifier);
    settle();
    EXPECT_EQ(settings->globalHotkey(), "F6");
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(service.isRegistered());
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden());
}

// Two checks apply the same rule. The service does not register a stored Shift+A, and the recorder
// does not accept a new Shift+B, since Shift with a letter is ordinary typing.
TEST_F(DictationPageTest, ShiftWithALetterIsRefusedAndAStoredOneIsToldAsNotRegistered)
{
    // Stored by an earlier version: Shift+A.
    settings->setGlobalHotkey(QStringLiteral("⇧A"));
    // Key code 0 is the A key, not a sign for no key, so 0 must not be read as an empty shortcut.
    settings->setHotkeyKeyCode(0);
    settings->setHotkeyModifiers(0x0200);
    platform::ScriptedGlobalKeyboard keyboard;
    HotkeyService service(*settings, keyboard, notifications);
    service.registerShortcut([] {}, [] {}, [] {});
    ASSERT_FALSE(service.isRegistered()) << "capital letters keep reaching the window in front";
    const auto page = makePage({[&] { return service.registrationError(); },
        [&](std::uint32_t keyCode, std::uint32_t modifiers) { return service.tryShortcut(keyCode, modifiers); }});
    EXPECT_FALSE(page->hotkeyErrorLabel()->isHidden());
    EXPECT_TRUE(page->hotkeyErrorLabel()->text().contains(QStringLiteral("Ctrl, Alt or Super")))
        << page->hotkeyErrorLabel()->text().toStdString();

    // The recorder refuses Shift+B as it refuses B alone.
    posts = 0;
    page->changeButton()->click();
    settle();
    EXPECT_EQ(page->shortcutChip()->text(), QStringLiteral("Press new shortcut..."));
    press(page->shortcutChip(), Qt::Key_B, Qt::ShiftModifier);
    settle();
    // A combination refused by this rule keeps the recording open, whereas one that another
    // program holds ends it.
    EXPECT_NE(page->recorder(), nullptr) << "still recording";
    EXPECT_EQ(page->hotkeyErrorLabel()->text(), "Add Ctrl, Alt or Super to this key, or use a key such as F5.");
    EXPECT_EQ(settings->hotkeyKeyCode(), 0u);
    EXPECT_EQ(posts, 0);

    // Goes to the recording that is still open. With Ctrl added, the same letter is stored and
    // registered, and the message disappears.
    press(page->shortcutChip(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(settings->globalHotkey(), QStringLiteral("⌃⇧B"));
    EXPECT_TRUE(service.isRegistered());
    EXPECT_TRUE(page->hotkeyErrorLabel()->isHidden());
}

}  // namespace
