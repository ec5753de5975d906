// Walks every window a user meets, as the user sees it on the test desktop: each settings
// tab at the window's default and smallest size, each setup step and the what's-new sheet,
// in the light and the dark appearance. A text that does not fit, a horizontal scroll bar or
// a disabled button that looks enabled is a fault; every state is also saved as a picture.

#include "DesktopFixture.h"
#include "DrawnOverlayFaults.h"
#include "LayoutFaults.h"
#include "PagesBuilt.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingStep2Key.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "app/WhatsNewSheet.h"
#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/DictationOverlayController.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/linux/OverlayPanelWidget.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "settings/AppSettings.h"
#include "settings/Palette.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceReplies.h"
#include "ui/ai-profiles/ProfileDetailView.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/APIKeyEditorDialog.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using quillorna::AppSettings;
using quillorna::OnboardingViewModel;
using quillorna::SettingsTab;
using Step = OnboardingViewModel::Step;

// The name becomes part of each picture's file name and of the place a fault is reported under, so
// it has to differ between entries, or the dark pictures would overwrite the light ones.
struct Appearance {
    const char* name;
    platform::ColorScheme scheme;
};

constexpr Appearance appearances[] = {{"light", platform::ColorScheme::Light}, {"dark", platform::ColorScheme::Dark}};

// GoogleTest builds a new fixture for each test, so planted settings, keys, server replies and
// gathered faults do not pass from one test to the next. Faults are only collected during a walk;
// a test that calls look() must end with expectNoFaults() or they go unreported.
class WindowsWalkOnDesktopTest : public testing_support::DesktopTest,
                                 protected testing_support::WindowServices,
                                 protected testing_support::WalkNotes
{
protected:
    // The appearance is set on the shared application object, which outlives the fixture. Clearing
    // it here also covers a test that an ASSERT ended early.
    void TearDown() override { platform::DesktopApplication::shared().setAppearance(std::nullopt); }

    // Looks at the window as it is now: saves its picture and notes its faults under `place`.
    void look(QWidget& window, const QString& place)
    {
        // A failed ASSERT leaves only look(), not the test that called it: the failure is
        // recorded, this state gets no picture and no notes, and the walk goes on to the next
        // state.
        ASSERT_TRUE(testing_support::pagesBuilt(window));
        // Keeps the event loop turning, so that pending layout and repaint events are handled
        // before the picture is taken and the faults are measured.
        QTest::qWait(150);
        const QImage shot = shoot(window);
        // An EXPECT, so that a picture that cannot be written fails the test but the faults of
        // this state are still noted.
        EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("walk-%1.png").arg(place))));
        note(place, testing_support::layoutFaults(window));
    }

    // The whole of a scrolling page, below its fold too, for a person to look at.
    void saveWholePage(QWidget* page, const QString& place)
    {
        // Null for a missing page and for one without a scroll area; nothing is saved then.
        QScrollArea* area = testing_support::scrollAreaOf(page);
        if (area != nullptr && area->widget() != nullptr) {
            // Grabs the widget inside the area rather than the area, so the picture has the full
            // height of the content. The result of save() is not checked: a failure here does not
            // fail the test.
            area->widget()->grab().save(screenshotPath(QStringLiteral("walk-%1-whole.png").arg(place)));
        }
    }

    // A profile that applies in one application, selected on the Profiles tab, so the tab
    // shows its editor.
    QUuid plantProfile()
    {
        quillorna::Profile work = workChats(QStringLiteral("Anna"));
        work.inputLanguageCode = QStringLiteral("de");
        work.aiPostProcessing = true;
        // A custom preset with a long name and an address for a word.
        const quillorna::CustomPreset wide {QUuid::createUuid(),
            QStringLiteral("Rewrite every message as a polite and carefully structured business email"),
            QStringLiteral("Follow https://example.com/style-guides/business-correspondence/"
                           "polite-and-carefully-structured-emails-for-every-occasion.html when rewriting.")};
        // The profile refers to the preset by its id alone, so the stored preset and
        // customPresetID below must both carry wide.id.
        settings.setCustomPresets({wide});
        work.aiPreset = quillorna::AIPreset::custom;
        work.customPresetID = wide.id;
        return addProfile(work);
    }
};

// The check itself: it finds a cut label, a cut button, a horizontal scroll bar and a
// disabled button drawn as if enabled, and nothing in a window without them.
TEST_F(WindowsWalkOnDesktopTest, TheCheckFindsWhatAUserWouldFindWrong)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("A label with rather more words than its width"), &window);
    auto* button = new QPushButton(QStringLiteral("A button with a long text"), &window);
    auto* sameWhenDisabled = new QPushButton(QStringLiteral("Save"), &window);
    // Its disabled text in the colour of the enabled one, as a palette without a disabled
    // group leaves it.
    sameWhenDisabled->setFlat(true);
    QPalette sameColours = sameWhenDisabled->palette();
    // Only the Disabled group changes, so the button looks as it did while it is enabled; the
    // fault can show only after setEnabled(false) further down.
    sameColours.setColor(
        QPalette::Disabled, QPalette::ButtonText, sameColours.color(QPalette::Active, QPalette::ButtonText));
    sameWhenDisabled->setPalette(sameColours);
    auto* scroll = new QScrollArea(&window);
    auto* wide = new QWidget;
    wide->setMinimumSize(100, 10);
    // The area takes ownership of the widget, which was made without a parent. Because the area is
    // not set to resize its widget, the content keeps its own width, and a large minimum width
    // later forces the horizontal scroll bar.
    scroll->setWidget(wide);
    for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(button),
             static_cast<QWidget*>(sameWhenDisabled), static_cast<QWidget*>(scroll)}) {
        column->addWidget(widget);
    }
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The baseline: with every text fitting and Save still enabled nothing may be found, so the
    // faults found further down must come from the four changes made in between.
    EXPECT_TRUE(testing_support::layoutFaults(window).isEmpty())
        << testing_support::layoutFaults(window).join('\n').toStdString();

    label->setFixedWidth(80);
    button->setFixedWidth(60);
    sameWhenDisabled->setEnabled(false);
    // Content 2000 pixels wide in a window resized to 400 cannot fit, where the earlier 100 did.
    wide->setMinimumSize(2000, 10);
    // The new sizes reach the layout through posted events, so the check has to wait until these
    // have run.
    QTest::qWait(50);
    const QString found = testing_support::layoutFaults(window).join(QLatin1Char('\n'));
    // Each fault is matched by a piece of its text, so several may be found at once and in
    // whatever order the check lists them.
    EXPECT_TRUE(found.contains(QStringLiteral("QLabel \"A label"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("QPushButton \"A button"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("horizontal scroll bar"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("\"Save\" is disabled but drawn as when enabled")))
        << found.toStdString();
}

TEST_F(WindowsWalkOnDesktopTest, EverySettingsTabFitsAtTheDefaultAndTheSmallestSize)
{
    // Planted once, before the first window is built; the id is used to select the same profile in
    // both appearances and at both sizes.
    const QUuid profile = plantProfile();
    for (const Appearance& appearance : appearances) {
        platform::DesktopApplication::shared().setAppearance(appearance.scheme);
        // A new window for each appearance, created after the scheme is set, so the pages are
        // built in that scheme rather than switched to it while open.
        const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        auto* view = window->findChild<quillorna::SettingsView*>();
        ASSERT_NE(view, nullptr);
        window->show();
        for (const QSize size : {QSize(750, 520), window->minimumSize()}) {
            window->resize(size);
            for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
                view->selectTab(tab);
                // Gives for example "settings-dictation-light-750x520", saved as
                // walk-settings-dictation-light-750x520.png. Tab, appearance and size are all in
                // the name, so no state overwrites another's picture.
                const QString place = QStringLiteral("settings-%1-%2-%3x%4")
                                          .arg(testing_support::tabPlace(tab), appearance.name)
                                          .arg(size.width())
                                          .arg(size.height());
                look(*window, place);
                saveWholePage(view->currentPage(), place);
                // Null on every tab but the profiles one, which is looked at a second time with
                // the planted profile selected.
                if (auto* profiles = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
                    profiles->model().select(profile);
                    look(*window, place + QStringLiteral("-editor"));
                    saveWholePage(profiles->editor(), place + QStringLiteral("-editor"));
                }
            }
        }
        view->selectTab(SettingsTab::dictation);
    }
    // Checked once after all the loops, so that one run lists the faults of every tab, size and
    // appearance together.
    expectNoFaults();
}

// The Connections tab with keys whose tests came back refused, and the add-key dialog
// with a refusal, at both sizes.
TEST_F(WindowsWalkOnDesktopTest, TheConnectionsTabFitsWithTestOutcomesAndTheKeyDialog)
{
    server.serve("/v1/projects", testing_support::jsonResponse(401, "{}"));
    const QString app = quillorna::apiKeys::appService();
    // Just two accounts get a key. Their rows can be tested, and a row without a key must remain
    // for the add-key dialog below.
    keys.plant(app, quillorna::apiKeys::languageModelAccount("openai"), "sk-proj-0123456789abcdef");
    keys.plant(app, quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    for (const Appearance& appearance : appearances) {
        platform::DesktopApplication::shared().setAppearance(appearance.scheme);
        quillorna::SettingsPages pages = quillorna::allSettingsPages();
        // Replaces the page's factory so that the tab works on the fixture's in-memory keys and
        // local server.
        pages.setFactory(
            SettingsTab::connections, [&](AppSettings&) { return new quillorna::ConnectionsSettingsView(services); });
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new quillorna::SettingsView(settings, SettingsTab::connections, pages, &window));
        // Makes the second size of the loop below the view's own smallest content size.
        window.setMinimumSize(quillorna::SettingsView::minimumContentSize);
        window.show();
        auto* page = window.findChild<quillorna::ConnectionsSettingsView*>();
        ASSERT_NE(page, nullptr);
        for (quillorna::APIKeyRow* row : page->rows()) {
            // isVisible() is false for any child of a hidden window, so this loop finds rows only
            // because the window was shown first.
            if (row->testButton()->isVisible()) {
                row->model().test();
                // The answer comes over the network, so the event loop has to turn until it is
                // there. Any outcome will do, not just a refusal.
                ASSERT_TRUE(waitFor([&] { return row->model().testResult().has_value(); }));
            }
        }
        for (const QSize size : {QSize(750, 520), window.minimumSize()}) {
            window.resize(size);
            const QString place = QStringLiteral("connections-tested-%1-%2x%3")
                                      .arg(appearance.name)
                                      .arg(size.width())
                                      .arg(size.height());
            look(window, place);
            page->widget()->grab().save(screenshotPath(QStringLiteral("walk-%1-full.png").arg(place)));
        }

        // The add-key dialog with the store's refusal.
        quillorna::APIKeyRow* missing = nullptr;
        // Picks the first row that offers Add and leaves the later ones alone.
        for (quillorna::APIKeyRow* row : page->rows()) {
            if (row->addButton()->isVisible() && missing == nullptr) {
                missing = row;
            }
        }
        ASSERT_NE(missing, nullptr);
        missing->addButton()->click();
        // The editor is expected as soon as click() returns, so the dialog has to open without
        // blocking in an event loop of its own.
        ASSERT_NE(missing->editor(), nullptr);
        quillorna::APIKeyEditorDialog* editor = missing->editor();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        look(*editor, QStringLiteral("add-key-%1").arg(appearance.name));
        // The line break is what gets this key refused. It is put into the model directly, without
        // typing into the dialog's field.
        missing->model().setEditorKey(QStringLiteral("key-with\na-break"));
        editor->saveButton()->click();
        QTest::qWait(100);
        // The refusal's message must wrap within the dialog and not make it wider.
        EXPECT_EQ(editor->width(), 420);
        look(*editor, QStringLiteral("add-key-refused-%1").arg(appearance.name));
        editor->reject();
    }
    expectNoFaults();
}

TEST_F(WindowsWalkOnDesktopTest, EverySetupStepFits)
{
    server.serve("/v1/projects", testing_support::jsonResponse(401, "{}"));
    for (const Appearance& appearance : appearances) {
        platform::DesktopApplication::shared().setAppearance(appearance.scheme);
        const QString scheme = QString::fromLatin1(appearance.name);
        quillorna::OnboardingWindow window(
            {settings, services, notifications, platform::KeyboardCapture::shared()}, [] {});
        window.show();
        OnboardingViewModel& vm = window.viewModel();
        look(window, QStringLiteral("setup-1-engine-") + scheme);

        // Chosen before next(), because the wait below expects the key step to follow the engine
        // step.
        vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
        vm.next();
        // Waits for the view itself to be replaced. A step's view has to be fetched again after
        // each next(), since the earlier pointer belongs to the step just left.
        ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep2Key*>(window.stepView()); }));
        look(window, QStringLiteral("setup-2-key-") + scheme);
        auto* keyStep = qobject_cast<quillorna::OnboardingStep2Key*>(window.stepView());
        keyStep->keyField()->insert(QStringLiteral("dg-rejected-key"));
        keyStep->testKey();
        // Relies on testKey() having set isTesting() before it returns; otherwise the wait would
        // pass at once and the picture would miss the outcome.
        ASSERT_TRUE(waitFor([&] { return !keyStep->isTesting(); }));
        look(window, QStringLiteral("setup-2-key-tested-") + scheme);

        // The walk goes on although the key was refused: the test expects next() to lead to the
        // shortcut step all the same.
        vm.next();
        ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep3Shortcut*>(window.stepView()); }));
        look(window, QStringLiteral("setup-3-shortcut-") + scheme);

        vm.next();
        // This wait watches the model's step, not the class of the view; look() then lets the
        // event loop turn before the picture.
        ASSERT_TRUE(waitFor([&] { return vm.currentStep.value() == Step::done; }));
        look(window, QStringLiteral("setup-4-done-") + scheme);
    }
    expectNoFaults();
}

TEST_F(WindowsWalkOnDesktopTest, TheWhatsNewSheetFits)
{
    for (const Appearance& appearance : appearances) {
        platform::DesktopApplication::shared().setAppearance(appearance.scheme);
        const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Owned by the settings window, its parent, and so destroyed with it at the end of each
        // round.
        auto* sheet = new quillorna::WhatsNewSheet(window.get());
        sheet->show();
        look(*sheet, QStringLiteral("whats-new-") + QString::fromLatin1(appearance.name));
        sheet->end();
    }
    expectNoFaults();
}

// The check of the drawn dictation card finds a cut text and a text that reads poorly, and
// nothing on a card without them.
TEST_F(WindowsWalkOnDesktopTest, TheOverlayCheckFindsCutTextAndPoorContrast)
{
    using platform::OverlayContent;
    OverlayContent content;
    content.icon = OverlayContent::Icon::checkmark;
    content.headerText = QStringLiteral("Delivered");
    content.headerColor = quillorna::Palette::statusSuccess();
    content.background = quillorna::Palette::hudBackground();
    content.foreground = quillorna::Palette::hudForeground();
    content.profileName = QStringLiteral("Work");
    content.languageInfo = QStringLiteral("→ English");
    content.languageColor = quillorna::Palette::hudForeground();
    // The card is never shown in this test; the check works on a card that has only been given its
    // content.
    platform::OverlayPanelWidget card;
    card.setContent(content);
    EXPECT_TRUE(testing_support::drawnOverlayFaults(card).isEmpty())
        << testing_support::drawnOverlayFaults(card).join('\n').toStdString();

    QColor darkViolet = quillorna::Palette::accentPurple();
    // At 0.56 the remaining 44 per cent of the colour drawn comes from the dark card behind it,
    // which leaves too little contrast. Nothing else changes, so the fault has to name the
    // language text.
    darkViolet.setAlphaF(0.56);
    content.languageColor = darkViolet;
    card.setContent(content);
    QString found = testing_support::drawnOverlayFaults(card).join(QLatin1Char('\n'));
    EXPECT_TRUE(found.contains(QStringLiteral("\"→ English\" reads at "))) << found.toStdString();

    // The phrase has 48 characters, 96 when repeated. The fault quotes the first 57 and adds three
    // dots, which gives the shortened name expected below.
    content.profileName = QStringLiteral("A profile name far longer than the card is wide ").repeated(2);
    card.setContent(content);
    found = testing_support::drawnOverlayFaults(card).join(QLatin1Char('\n'));
    EXPECT_TRUE(found.contains(QStringLiteral("\"A profile name far longer than the card is wide A profile...\" is "
                                              "not drawn whole")))
        << found.toStdString();
}

// The drawn dictation card as the user meets it: listening with the profile and its output
// language, processing, delivered, and the errors of engines this build cannot run or use without a key.
TEST_F(WindowsWalkOnDesktopTest, TheDrawnOverlayFitsInEachState)
{
    using quillorna::OverlayPhase;
    quillorna::DictationOverlayController controller(&platform::OverlayPanel::create, platform::Clock::system());
    const QString profile = QStringLiteral("Work");
    const QString english = QStringLiteral("→ English");
    // Long enough that the card is still up when a loaded machine gets round to looking.
    constexpr double lookingTime = 600;
    const auto lookAtOverlay = [&](const QString& state) {
        // Only a panel backed by a widget has a card to grab. A failed ASSERT here leaves the
        // lambda, not the test, so the later states are still looked at.
        auto* panel = dynamic_cast<platform::WidgetOverlayPanel*>(controller.panel());
        ASSERT_NE(panel, nullptr);
        platform::OverlayPanelWidget& card = panel->widget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        QTest::qWait(300);
        // Drawn by the card itself: where the window manager has put it is another test's concern,
        // and Qt may hear of that place only later.
        const QImage shot = card.grab().toImage();
        // grab() scales its picture by the device pixel ratio, so the two sizes are equal only on
        // a desktop with a scale of 1.
        EXPECT_EQ(shot.size(), card.size());
        EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("walk-overlay-%1.png").arg(state))));
        note(QStringLiteral("overlay-") + state, testing_support::drawnOverlayFaults(card));
    };

    // One controller is led through the phases in the order of a dictation, so each look sees the
    // card as the phase before it left it.
    controller.show(QStringLiteral("Listening..."), profile, english);
    controller.setTranscriptionText(QStringLiteral("please send the report to the team by friday"));
    lookAtOverlay(QStringLiteral("listening"));
    controller.update(QStringLiteral("Processing..."));
    lookAtOverlay(QStringLiteral("processing"));
    controller.finish(QStringLiteral("Delivered"), OverlayPhase::delivered, lookingTime);
    lookAtOverlay(QStringLiteral("delivered"));

    struct ErrorCase {
        QString engine;
        QString reason;
        std::optional<QString> profile;
    };
    // The first two reasons come from the runtimes themselves, so the card is checked with the
    // wording they really give.
    const ErrorCase errors[] = {
        {QStringLiteral("whisper"), platform::ModelHubWhisperRuntime::unavailableReason(), profile},
        {QStringLiteral("parakeet"), platform::ModelHubParakeetRuntime::unavailableReason(), std::nullopt},
        {QStringLiteral("deepgram"),
            QStringLiteral("No Deepgram API key configured. Add one in Settings → Connections."), profile},
    };
    for (const ErrorCase& error : errors) {
        // Opens the card anew for each error. The language goes with the profile: the whisper and
        // deepgram cases show both, the parakeet case neither.
        controller.show(
            QStringLiteral("Loading..."), error.profile, error.profile ? std::optional(english) : std::nullopt);
        controller.finish(QStringLiteral("Error: ") + error.reason, OverlayPhase::error, lookingTime);
        // Gives "error-whisper-profile", "error-parakeet" and "error-deepgram-profile".
        lookAtOverlay(
            QStringLiteral("error-") + error.engine + (error.profile ? QStringLiteral("-profile") : QString()));
    }
    expectNoFaults();
}

}  // namespace
