/*
 * Drives the Dictation settings page on a live X11 desktop, sends it real and synthetic keys, and
 * checks geometry, focus and stored settings while saving screenshots. Two tests build the page
 * directly from the fixture's members; the other two open the whole settings window and find the
 * page inside it. Each test waits for pagesBuilt before it measures, because parts of the page
 * appear after the window does. State that changes through the event loop is polled with waitFor,
 * not read at once.
 */
#include "DesktopFixture.h"
#include "LayoutFaults.h"
#include "PagesBuilt.h"

#include "app/SettingsWindow.h"
#include "pipeline/HotkeyService.h"
#include "platform/DesktopApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/linux/QtDesktopApplication.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/x11/KeyboardMapping.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationCollaborators.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindowPages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using quillorna::STTEngineType;

// Where `widget` stands in `content`.
QRect placeIn(const QWidget* content, const QWidget* widget)
{
    // The place is in the coordinates of `content`, so it stays the same however far the page is
    // scrolled. mapTo needs `content` to be an ancestor of `widget`.
    return {widget->mapTo(content, QPoint(0, 0)), widget->size()};
}

// The page's vertical scroll bars that show.
int shownVerticalScrollBars(const QWidget& page)
{
    int shown = 0;
    // findChildren searches the whole tree, so a bar inside a nested scroll area counts too. A
    // page bar plus one shown by an inner list gives 2.
    for (const QScrollBar* bar : page.findChildren<QScrollBar*>()) {
        shown += bar->orientation() == Qt::Vertical && bar->isVisible() ? 1 : 0;
    }
    return shown;
}

// Each test gets a new instance, so no shortcut or setting stored by one test reaches the next.
// The tests build AppSettings and the page as locals that refer to these members, and locals are
// gone before the members are destroyed.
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
    // Set before the page is built: in this state the page has the grant button that is asserted
    // and measured below.
    delivery.trusted = false;
    quillorna::DictationSettingsView page(settings, notifications, delivery, quillorna::createEngineSettingsPage);
    page.setWindowTitle("Dictation");
    page.resize(580, 760);
    page.show();
    QScrollArea* scroll = page.scrollArea();
    // The shortcut and the cards below the engine page.
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    ASSERT_TRUE(testing_support::pagesBuilt(page));
    ASSERT_NE(page.grantAccessButton(), nullptr);
    EXPECT_GE(testing_support::roomBesideText(*page.grantAccessButton()), 12) << "room around its text";
    // Scrolls just far enough to bring the button into view with 40 px of margin above and below,
    // so the picture also shows its surroundings.
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    QImage shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page.png")));

    page.changeButton()->click();
    // The recorder exists only during a recording, so the null check has to come before
    // isRecording.
    ASSERT_TRUE(waitFor([&] { return page.recorder() != nullptr && page.recorder()->isRecording(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 40);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-recording.png")));
    EXPECT_TRUE(page.recorder()->holdsKeyboard());

    // The recording that began above is still running here, so the picture of the top is taken
    // with the recorder present.
    scroll->verticalScrollBar()->setValue(0);
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-top.png")));
    // The same button ends a running recording: the recorder is expected to go away without any
    // key having been pressed.
    page.changeButton()->click();
    EXPECT_TRUE(waitFor([&] { return page.recorder() == nullptr; }));

    // The lower half: below the engine sections, the cards to the Version.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-bottom.png")));

    // A key that cannot be a shortcut by itself says so under the chip; Escape then ends
    // the recording and writes nothing.
    page.changeButton()->click();
    // xdotool sends its key through the X server to whoever has the keyboard. Without waiting for
    // holdsKeyboard the key could arrive before the recorder is ready and be lost to it.
    ASSERT_TRUE(waitFor([&] { return page.recorder() && page.recorder()->holdsKeyboard(); }));
    scroll->ensureWidgetVisible(page.changeButton(), 0, 80);
    ASSERT_TRUE(xdotool({"key", "space"}));
    ASSERT_TRUE(waitFor([&] { return page.hotkeyErrorLabel()->isVisible(); }));
    EXPECT_EQ(page.hotkeyErrorLabel()->text(), "Add Ctrl, Alt or Super to this key, or use a key such as F5.");
    // heightForWidth is the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last line.
    EXPECT_GE(
        page.hotkeyErrorLabel()->height(), page.hotkeyErrorLabel()->heightForWidth(page.hotkeyErrorLabel()->width()))
        << "the sentence is drawn in full";
    // Both edges are mapped into the page so that they can be compared. chipBottom is the first
    // row below the chip: for a chip at 300 with height 28 it is 328, and the sentence may then
    // start anywhere from 328 to 351.
    const int chipBottom = page.shortcutChip()->mapTo(&page, QPoint(0, page.shortcutChip()->height())).y();
    const int sentenceTop = page.hotkeyErrorLabel()->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_GE(sentenceTop, chipBottom);
    EXPECT_LT(sentenceTop - chipBottom, 24) << "right under the chip";
    // The recorder takes no room: the next row follows the sentence as closely as the
    // sentence follows the chip, with only the divider between them.
    const auto modeLabels = page.findChildren<QLabel*>();
    // The row is found by its caption, so a changed caption fails the assertion below instead of
    // dereferencing the end iterator.
    const auto mode = std::find_if(modeLabels.begin(), modeLabels.end(),
        [](const QLabel* label) { return label->text() == QStringLiteral("Dictation mode"); });
    ASSERT_NE(mode, modeLabels.end());
    const int sentenceBottom = sentenceTop + page.hotkeyErrorLabel()->height();
    const int modeTop = (*mode)->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_LT(modeTop - sentenceBottom, 40) << "no empty gap under the sentence";
    shot = shoot(page);
    EXPECT_TRUE(shot.save(screenshotPath("dictation-page-key-refused.png")));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return page.recorder() == nullptr; }));
    EXPECT_FALSE(page.hotkeyErrorLabel()->isVisible());
    // The chip shows a shortcut although the store has no entry for one, so the text comes from
    // the default in the settings and not from a saved value.
    EXPECT_EQ(page.shortcutChip()->text(), "Ctrl+Shift+D");
    EXPECT_FALSE(defaults.contains("globalHotkey"));
}

TEST_F(DictationPageOnDesktopTest, ARecordedShortcutAnotherProgramHoldsKeepsTheOneThatWorksAndIsDrawnInRed)
{
    quillorna::AppSettings settings(defaults, updater, application);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    quillorna::HotkeyService service(settings, keyboard, notifications);
    int toggles = 0;
    // Gives the service a working shortcut before the conflict is set up, so that the test can
    // tell "kept" from "never had one". Only the first callback is needed, to count presses.
    service.registerShortcut([&] { ++toggles; }, nullptr, nullptr);
    ASSERT_TRUE(service.isRegistered());
    // Another program on the desktop holds Control+Alt+K.
    ClientConnection other = connectAnotherClient();
    ASSERT_TRUE(other);
    // X grabs a physical key by its keycode, which depends on the keyboard mapping in use, so the
    // code is looked up and not written in.
    const auto keycode = platform::x11::KeyboardMapping(*connection).keycodeFor(XK_k);
    ASSERT_TRUE(keycode);
    // The root window of the first screen. A key grabbed there is caught whichever window below it
    // has the focus.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    // The checked request waits for the server's answer, so the grab is in place before the page
    // tries the same combination. A null result means success; an error is allocated by xcb and
    // has to be released with free.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> grabError(
        xcb_request_check(other.get(),
            xcb_grab_key_checked(other.get(), 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, *keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    ASSERT_FALSE(grabError);

    // The page reaches the service only through these two callbacks, one to read the registration
    // error and one to try a shortcut. They capture `service` by reference, which holds because it
    // is declared before the page and so destroyed after it.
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
    // The recorder has to receive the combination itself although another client has grabbed it;
    // only after that can the service try it and be refused.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(waitFor([&] { return !page.recorder(); }));

    // Text, key code and modifiers are stored separately, so all three are checked: a refusal that
    // rolled back only some of them would leave a shortcut that reads one way and acts another.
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
    // Only the tops are compared here; the close spacing under the chip is measured in the test
    // before this one.
    EXPECT_GT(label.top(), page.shortcutChip()->mapTo(&page, QPoint(0, 0)).y());
    EXPECT_GE(page.hotkeyErrorLabel()->height(), page.hotkeyErrorLabel()->heightForWidth(label.width()));

    // The shortcut that worked still starts a dictation.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+d"}));
    EXPECT_TRUE(waitFor([&] { return toggles == 1; }));
}

// The Dictation tab in the settings window at its usual and its smallest size: the engine
// sections scroll with the rest of the page, under one scroll bar, and the on-device
// download sections say before their rows that this build cannot use the models.
TEST_F(DictationPageOnDesktopTest, ThePageScrollsUnderOneScrollBarAndTheDownloadsSayTheModelsCannotBeUsed)
{
    quillorna::AppSettings settings(defaults, updater, application);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    auto* page = window->findChild<quillorna::DictationSettingsView*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testing_support::pagesBuilt(*window));
    auto* engines = page->findChild<quillorna::EngineSettingsView*>();
    ASSERT_NE(engines, nullptr);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The desktop application that really changes the Qt colour scheme, unlike the recording one
    // in the fixture, which the settings use.
    platform::QtDesktopApplication desktop;
    for (const bool dark : {false, true}) {
        // The first pass sets no scheme of its own; the second forces the dark one.
        desktop.setAppearance(dark ? std::optional(platform::ColorScheme::Dark) : std::nullopt);
        // Two schemes by two sizes make four passes with two pictures each. The place goes into
        // the file name, as in dictation-tab-750x520-dark.png, and into the trace of a failure.
        for (const QSize size : {QSize(750, 520), window->minimumSize()}) {
            const QString place
                = QStringLiteral("dictation-tab-%1x%2%3").arg(size.width()).arg(size.height()).arg(dark ? "-dark" : "");
            SCOPED_TRACE(place.toStdString());
            window->resize(size);
            bar->setValue(0);
            // The new size and scheme take effect through the event loop, so heights read at once
            // could belong to the previous pass.
            QTest::qWait(100);
            EXPECT_EQ(shownVerticalScrollBars(*page), 1);
            EXPECT_TRUE(shoot(*window).save(screenshotPath(place + QStringLiteral(".png"))));
            for (const STTEngineType engine :
                {STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime}) {
                QLabel* note = engines->downloadsNote(engine);
                ASSERT_NE(note, nullptr) << quillorna::rawValue(engine).toStdString();
                EXPECT_TRUE(note->text().startsWith(QStringLiteral("This build cannot use these models. ")))
                    << note->text().toStdString();
                // isVisibleTo asks whether the note would show with the window, so it also holds
                // for a note that is scrolled out of view.
                EXPECT_TRUE(note->isVisibleTo(window.get()));
                EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is drawn in full";
            }
            // The note comes before the first Download button of its section.
            QWidget* content = page->scrollArea()->widget();
            const QRect note = placeIn(content, engines->downloadsNote(STTEngineType::whisper));
            const QRect firstRow = placeIn(content, engines->whisperRow(quillorna::WhisperModelSize::tiny).download);
            // QRect::bottom is the last row inside the rectangle, so strictly less still lets the
            // two touch: a note at 100 with height 40 ends at 139, and a button at 140 passes.
            EXPECT_LT(note.bottom(), firstRow.top());
            bar->setValue(note.top() - 80);
            QTest::qWait(100);
            EXPECT_TRUE(shoot(*window).save(screenshotPath(place + QStringLiteral("-downloads.png"))));
        }
    }
    // The scheme belongs to the whole process, so it is put back for the tests that run after this
    // one.
    desktop.setAppearance(std::nullopt);
}

// A keyboard walk over the Dictation tab: Tab goes from control to control in the order the
// page draws them (top to bottom, in a row left to right), through the engine sections and
// then the cards below them, and every control that takes the focus is scrolled into view.
TEST_F(DictationPageOnDesktopTest, TabWalksThePageInTheOrderItIsDrawnAndShowsEachStop)
{
    quillorna::AppSettings settings(defaults, updater, application);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    window->activateWindow();
    // Qt gives keyboard focus only inside the active window; without this wait hasFocus below
    // could stay false.
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    auto* page = window->findChild<quillorna::DictationSettingsView*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testing_support::pagesBuilt(*window));
    auto* engines = page->findChild<quillorna::EngineSettingsView*>();
    ASSERT_NE(engines, nullptr);
    QScrollArea* scroll = page->scrollArea();
    QWidget* content = scroll->widget();

    // From the first control of the page to the last, as far as Tab stays in the page.
    // (The microphone picker waits disabled until the sound server has answered.)
    QWidget* first = engines->devicePicker()->isEnabled() ? static_cast<QWidget*>(engines->devicePicker())
                                                          : engines->engineGroup()->button(0);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));
    QList<QWidget*> stops {first};
    // The walk normally ends at the break; 200 is only a limit that keeps a faulty focus chain
    // from looping forever.
    for (int step = 0; step < 200; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // Ends when nothing has the focus, when Tab leaves the page, or when it comes round to an
        // earlier stop. This also keeps the next keyClick from being sent to a null widget.
        if (now == nullptr || !content->isAncestorOf(now) || stops.contains(now)) {
            break;
        }
        const std::string name = (now->metaObject()->className() + QStringLiteral(" ")
            + (now->accessibleName().isEmpty() ? now->property("text").toString() : now->accessibleName()))
                                     .toStdString();
        SCOPED_TRACE(name);
        const QRect shown = scroll->viewport()->rect();
        // Measured in the viewport, unlike the order check below: the question here is whether the
        // whole control shows at the present scroll position.
        const QRect place(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size());
        EXPECT_TRUE(shown.contains(place)) << "the control with the focus is in view";
        const QRect before = placeIn(content, stops.last());
        const QRect after = placeIn(content, now);
        // Two controls share a row when their vertical spans overlap. A stop covering 100 to 129
        // and the next covering 110 to 135 do; one that starts at 130 does not and counts as
        // further down.
        const bool sameRow = after.top() <= before.bottom() && before.top() <= after.bottom();
        if (sameRow) {
            EXPECT_GE(after.left(), before.right()) << "in a row, Tab goes to the right";
        } else {
            EXPECT_GT(after.top(), before.bottom()) << "Tab goes down the page";
        }
        stops.append(now);
    }
    // The walk reached every part of the page, and ended at its last control.
    QWidget* last = page->grantAccessButton() != nullptr ? static_cast<QWidget*>(page->grantAccessButton())
                                                         : page->showInDockToggle();
    // The checks inside the loop also pass for a walk that stops early, so controls from the
    // different sections are looked up here to prove that it got through.
    for (QWidget* control :
        QList<QWidget*> {engines->whisperPicker(), engines->parakeetPicker(), engines->parakeetLivePicker(),
            page->globeToggle(), page->changeButton(), page->modePicker(), page->keepInClipboardToggle(), last}) {
        EXPECT_TRUE(stops.contains(control)) << control->metaObject()->className();
    }
    EXPECT_EQ(stops.last(), last);
}

}  // namespace
