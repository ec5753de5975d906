// The setup window and its four steps without a display: what each step shows, how
// Return and the buttons move through them, the shortcut step's writes and
// notifications, and what finishing or closing it does to the rest of the program.

#include "AppDelegateFixture.h"

#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingStep2Key.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingStep4Done.h"
#include "app/OnboardingWindow.h"
#include "pipeline/HotkeyService.h"
#include "platform/BackgroundWork.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/scripted/ScriptedGlobalKeyboard.h"
#include "support/EventLoopWait.h"
#include "support/LogCapture.h"
#include "ui/KeyRegistryFixture.h"
#include "ui/UiFixture.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/StatusBadge.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace app_test {
namespace {

using quillorna::EngineOptionRow;
using quillorna::OnboardingStep1Engine;
using quillorna::OnboardingStep2Key;
using quillorna::OnboardingStep3Shortcut;
using quillorna::OnboardingStep4Done;
using quillorna::OnboardingViewModel;
using quillorna::OnboardingWindow;
using quillorna::StatusBadge;
using quillorna::STTEngineType;
using Step = OnboardingViewModel::Step;

// A keyboard the recorder may always hold.
class FreeKeyboard : public platform::KeyboardCapture
{
public:
    std::optional<QString> grab(quintptr) override { return std::nullopt; }
    void release() override { }
    std::optional<quint32> unshiftedKeysym(quint32) const override { return std::nullopt; }
};

void settleEvents()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    ui_test::runDeferredDeletes();
}

// The warnings Qt prints while it is alive, as the user running the program sees them.
class QtWarnings
{
public:
    QtWarnings()
    {
        s_printed.clear();
        s_previous = qInstallMessageHandler(&QtWarnings::take);
    }
    ~QtWarnings() { qInstallMessageHandler(s_previous); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    QStringList printed() const { return s_printed; }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg) {
            s_printed << message;
        }
        if (s_previous) {
            s_previous(type, context, message);
        }
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_printed;
};

// On its box, where a user clicks a toggle that spans the card.
void clickToggle(QCheckBox* toggle)
{
    ui_test::click(toggle, QPoint(8, toggle->height() / 2));
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    settleEvents();
}

class OnboardingWindowTest : public ui_test::KeyRegistryFixture
{
protected:
    OnboardingWindowTest()
    {
        m_postObserver
            = notifications.observe(QStringLiteral("MurmelinkHotkeyChanged"), &receiver, [this] { ++hotkeyPosts; });
        window.show();
        settleEvents();
    }

    template <typename View> View* step() const { return qobject_cast<View*>(window.stepView()); }
    OnboardingViewModel& vm() { return window.viewModel(); }

    // Return as the user presses it, into whatever has the focus.
    void pressReturn(QWidget* focus = nullptr)
    {
        QWidget* target = focus ? focus : (window.focusWidget() ? window.focusWidget() : &window);
        if (focus) {
            focus->setFocus();
        }
        pressKey(target, Qt::Key_Return);
    }

    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
    platform::NotificationCenter notifications;
    FreeKeyboard keyboard;
    QObject receiver;
    int hotkeyPosts = 0;
    int finished = 0;
    // The shortcut service the step asks.
    platform::ScriptedGlobalKeyboard globalKeys;
    quillorna::HotkeyService hotkeys {settings, globalKeys, notifications};
    OnboardingWindow window {{settings, services, notifications, keyboard,
                                 {[this] { return hotkeys.registrationError(); },
                                     [this](std::uint32_t keyCode, std::uint32_t modifiers) {
                                         return hotkeys.tryShortcut(keyCode, modifiers);
                                     }}},
        [this] { ++finished; }};

private:
    platform::Subscription m_postObserver;
};

TEST_F(OnboardingWindowTest, TheWindowIsFixedClosableOnlyAndStartsAtStepOne)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Set up Quillorna"));
    EXPECT_EQ(window.size(), QSize(680, 500));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.stepLabel()->text(), QStringLiteral("Step 1 of 4"));
    EXPECT_EQ(window.progress()->value(), 1);
    EXPECT_EQ(window.progress()->maximum(), 4);
    EXPECT_EQ(window.progress()->width(), 120);
    EXPECT_FALSE(window.backButton()->isVisible());
    EXPECT_EQ(window.continueButton()->text(), QStringLiteral("Continue \u2192"));
    ASSERT_NE(step<OnboardingStep1Engine>(), nullptr);

    // Closing only hides it, with everything in it.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasCompletedOnboarding")));
}

TEST_F(OnboardingWindowTest, TheEngineStepListsTheSevenEnginesAndAClickAnywhereOnARowChoosesIt)
{
    const auto& rows = step<OnboardingStep1Engine>()->rows();
    ASSERT_EQ(rows.size(), 7u);
    QStringList names;
    QStringList cloud;
    for (EngineOptionRow* row : rows) {
        names << row->text();
        if (quillorna::isCloud(row->engine())) {
            cloud << row->text();
        }
        EXPECT_EQ(row->isSelected(), row->engine() == STTEngineType::appleSpeech) << row->text().toStdString();
    }
    EXPECT_EQ(names,
        (QStringList {"Built-in (PocketSphinx)", "Whisper (local, offline)", "NVIDIA Parakeet TDT",
            "Parakeet Live (English)", "OpenAI Realtime (cloud)", "Deepgram Nova-3", "ElevenLabs Scribe v2 Realtime"}));
    EXPECT_EQ(cloud, (QStringList {"OpenAI Realtime (cloud)", "Deepgram Nova-3", "ElevenLabs Scribe v2 Realtime"}));

    EngineOptionRow* deepgram = rows[5];
    ui_test::click(deepgram, QPoint(deepgram->width() - 4, deepgram->height() / 2));
    settleEvents();
    EXPECT_EQ(vm().selectedEngine.value(), STTEngineType::deepgram);
    for (EngineOptionRow* row : rows) {
        EXPECT_EQ(row->isSelected(), row == deepgram);
    }
    EXPECT_EQ(vm().currentStep.value(), Step::engine) << "choosing does not advance";
    EXPECT_FALSE(defaults.contains(QStringLiteral("selectedEngine")));
}

TEST_F(OnboardingWindowTest, TheOnDeviceEnginesSayTheyDoNotRunInThisBuildAndNameNoMissingRuntime)
{
    for (EngineOptionRow* row : step<OnboardingStep1Engine>()->rows()) {
        const QString description = EngineOptionRow::description(row->engine());
        const bool onDevice = row->engine() == STTEngineType::whisper || row->engine() == STTEngineType::parakeet
            || row->engine() == STTEngineType::parakeetRealtime;
        EXPECT_EQ(description.contains("does not run in this build"), onDevice) << description.toStdString();
        EXPECT_FALSE(description.contains("whisper.cpp")) << description.toStdString();
        // Both lines of a narrow row still carry the news.
        EXPECT_EQ(row->descriptionLines(300).join(' ').contains("does not run in this build"), onDevice)
            << row->descriptionLines(300).join('|').toStdString();
    }
}

TEST_F(OnboardingWindowTest, ALongDescriptionIsCutAfterTwoLines)
{
    EngineOptionRow row(STTEngineType::elevenLabsScribe, false);
    const QString full = EngineOptionRow::description(STTEngineType::elevenLabsScribe);
    const QStringList wide = row.descriptionLines(2000);
    EXPECT_EQ(wide, QStringList {full});
    const QStringList narrow = row.descriptionLines(260);
    ASSERT_EQ(narrow.size(), 2);
    EXPECT_TRUE(narrow[1].endsWith(QChar(0x2026))) << narrow[1].toStdString();
    EXPECT_GT(row.heightForWidth(260), row.heightForWidth(2000));
}

TEST_F(OnboardingWindowTest, ReturnPressesTheFocusedButtonAndContinuesFromAnythingElse)
{
    // The built-in recognizer: Return on its row continues, straight to the shortcut step.
    pressReturn(step<OnboardingStep1Engine>()->rows()[2]);
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    EXPECT_EQ(window.stepLabel()->text(), QStringLiteral("Step 3 of 4"));
    ASSERT_NE(step<OnboardingStep3Shortcut>(), nullptr);
    // Return on Back goes back.
    pressReturn(window.backButton());
    ASSERT_NE(step<OnboardingStep1Engine>(), nullptr);

    // Deepgram: the key step, where Return in the field continues with the key typed.
    ui_test::click(step<OnboardingStep1Engine>()->rows()[5]);
    settleEvents();
    pressReturn(window.continueButton());
    ASSERT_NE(step<OnboardingStep2Key>(), nullptr);
    EXPECT_EQ(window.stepLabel()->text(), QStringLiteral("Step 2 of 4"));
    EXPECT_EQ(step<OnboardingStep2Key>()->title(), QStringLiteral("Add your Deepgram Nova-3 API key"));
    // A cloud key goes to its service with each request: the step says where it is kept and
    // where it goes, never that it stays on the computer.
    EXPECT_EQ(step<OnboardingStep2Key>()->keyPromise(),
        QStringLiteral("Your key is kept in your desktop's keyring on this computer and is sent only to Deepgram, "
                       "with each dictation."));
    bool promiseShown = false;
    for (const QLabel* label : step<OnboardingStep2Key>()->findChildren<QLabel*>()) {
        promiseShown = promiseShown || label->text() == step<OnboardingStep2Key>()->keyPromise();
        EXPECT_FALSE(label->text().contains(QStringLiteral("never leaves"))) << label->text().toStdString();
    }
    EXPECT_TRUE(promiseShown);
    QLineEdit* field = step<OnboardingStep2Key>()->keyField();
    QTest::keyClicks(field, "dg-typed");
    pressReturn(field);
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    EXPECT_EQ(vm().enteredKey.value(), QStringLiteral("dg-typed"));

    // Back from the shortcut step, by Return on it: the key step with the key still typed.
    pressReturn(window.backButton());
    ASSERT_NE(step<OnboardingStep2Key>(), nullptr);
    EXPECT_EQ(step<OnboardingStep2Key>()->keyField()->text(), QStringLiteral("dg-typed"));
    pressReturn(window.continueButton());
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    // From a check box, Return continues.
    pressReturn(step<OnboardingStep3Shortcut>()->globeToggle());
    EXPECT_EQ(vm().currentStep.value(), Step::done);
    EXPECT_FALSE(window.continueButton()->isVisible());
    EXPECT_TRUE(window.backButton()->isVisible());
    // Return on Back on the last step goes back too, and Continue comes back.
    pressReturn(window.backButton());
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    pressReturn(window.continueButton());
    EXPECT_EQ(vm().currentStep.value(), Step::done);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(keys.items().empty()) << "nothing is stored before the finish";

    // On the last step Return on "Open Settings" presses it, and that finishes too.
    pressReturn(step<OnboardingStep4Done>()->openSettingsButton());
    // The finish stores the key first, and goes on once the keyring has answered.
    ASSERT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(defaults.string(QStringLiteral("selectedEngine")), QStringLiteral("deepgram"));
    EXPECT_EQ(keys.items().at({QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram")}), "dg-typed");
}

// Escape does what the window's close button does, from any control; in the shortcut
// recorder it only ends the recording.
TEST_F(OnboardingWindowTest, EscapeClosesTheWindowAsItsCloseButtonDoes)
{
    ui_test::click(step<OnboardingStep1Engine>()->rows()[5]);
    settleEvents();
    pressReturn(window.continueButton());
    ASSERT_NE(step<OnboardingStep2Key>(), nullptr);
    QTest::keyClicks(step<OnboardingStep2Key>()->keyField(), "dg-typed");
    pressKey(step<OnboardingStep2Key>()->keyField(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(keys.items().empty());
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasCompletedOnboarding")));
}

// Skip goes on without the key, so nothing is stored; Back brings the key again with the
// outcome of its test, never an empty field under an outcome of a key no longer there.
TEST_F(OnboardingWindowTest, BackAfterSkipShowsTheTypedKeyWithItsOutcome)
{
    server.serve("/v1/user", {401, {}, {}, std::nullopt});
    vm().selectedEngine.assign(STTEngineType::elevenLabsScribe);
    vm().next();
    settleEvents();
    ASSERT_NE(step<OnboardingStep2Key>(), nullptr);
    QTest::keyClicks(step<OnboardingStep2Key>()->keyField(), "el-rejected");
    settleEvents();
    ui_test::click(step<OnboardingStep2Key>()->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !step<OnboardingStep2Key>()->isTesting(); }, 5000));
    settleEvents();
    ASSERT_EQ(step<OnboardingStep2Key>()->badge()->label(), QStringLiteral("ElevenLabs returned HTTP 401"));

    ui_test::click(step<OnboardingStep2Key>()->skipButton());
    settleEvents();
    ASSERT_NE(step<OnboardingStep3Shortcut>(), nullptr);
    ui_test::click(window.backButton());
    settleEvents();
    OnboardingStep2Key* keyStep = step<OnboardingStep2Key>();
    ASSERT_NE(keyStep, nullptr);
    EXPECT_EQ(keyStep->keyField()->text(), QStringLiteral("el-rejected"));
    EXPECT_TRUE(keyStep->badge()->isVisible());
    EXPECT_EQ(keyStep->badge()->label(), QStringLiteral("ElevenLabs returned HTTP 401"));

    // Skipped for good: the finish stores no key.
    ui_test::click(keyStep->skipButton());
    settleEvents();
    vm().next();
    settleEvents();
    ASSERT_EQ(vm().currentStep.value(), Step::done);
    ASSERT_TRUE(testing_support::awaited(vm().finish()));
    EXPECT_TRUE(keys.items().empty());
}

TEST_F(OnboardingWindowTest, TheKeyStepTestsTheTypedKeyAndShowsTheOutcome)
{
    server.serve("/v1/user", {401, {}, {}, std::nullopt});
    vm().selectedEngine.assign(STTEngineType::elevenLabsScribe);
    {
        // The step is built without a complaint from Qt about its layouts.
        const QtWarnings warnings;
        vm().next();
        settleEvents();
        EXPECT_TRUE(warnings.printed().isEmpty()) << warnings.printed().join('\n').toStdString();
    }
    OnboardingStep2Key* keyStep = step<OnboardingStep2Key>();
    ASSERT_NE(keyStep, nullptr);
    EXPECT_EQ(keyStep->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(keyStep->keyField()->placeholderText(), QStringLiteral("Paste API key here\u2026"));
    EXPECT_EQ(keyStep->skipButton()->text(), QStringLiteral("Skip \u2014 I'll do this later"));
    EXPECT_FALSE(keyStep->testButton()->isEnabled());
    EXPECT_FALSE(keyStep->badge()->isVisible());

    // A key of blanks can be tested: it has no key to send.
    QTest::keyClicks(keyStep->keyField(), " ");
    settleEvents();
    ASSERT_TRUE(keyStep->testButton()->isEnabled());
    ui_test::click(keyStep->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyStep->badge()->isVisible(); }, 5000));
    EXPECT_EQ(keyStep->badge()->status(), StatusBadge::Status::error);
    EXPECT_EQ(keyStep->badge()->label(), QStringLiteral("No key configured"));
    EXPECT_FALSE(keyStep->failureDetail()->isVisible()) << "a short message is not repeated";
    EXPECT_EQ(requestCount(), 0);

    keyStep->keyField()->clear();
    QTest::keyClicks(keyStep->keyField(), "el-rejected");
    ui_test::click(keyStep->testButton());
    EXPECT_TRUE(keyStep->isTesting());
    EXPECT_FALSE(keyStep->testButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keyStep->isTesting(); }, 5000));
    settleEvents();
    EXPECT_EQ(keyStep->badge()->label(), QStringLiteral("ElevenLabs returned HTTP 401"));
    server.serve("/v1/user", {200, {}, {}, std::nullopt});
    ui_test::click(keyStep->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keyStep->isTesting(); }, 5000));
    settleEvents();
    EXPECT_EQ(keyStep->badge()->status(), StatusBadge::Status::configured);
    EXPECT_EQ(keyStep->badge()->label(), QStringLiteral("Key works"));
    EXPECT_TRUE(keys.items().empty());

    // Back, ElevenLabs again: the key and the badge are still there.
    ui_test::click(window.backButton());
    settleEvents();
    pressReturn(window.continueButton());
    keyStep = step<OnboardingStep2Key>();
    EXPECT_EQ(keyStep->keyField()->text(), QStringLiteral("el-rejected"));
    EXPECT_EQ(keyStep->badge()->label(), QStringLiteral("Key works"));

    // Skip empties the key and moves on; the finish then stores none.
    ui_test::click(keyStep->skipButton());
    settleEvents();
    EXPECT_EQ(vm().enteredKey.value(), QString());
    ASSERT_NE(step<OnboardingStep3Shortcut>(), nullptr);
}

TEST_F(OnboardingWindowTest, AKeyWithALineBreakInsideIsStoppedAtContinueWithTheReason)
{
    vm().selectedEngine.assign(STTEngineType::openAIRealtime);
    vm().next();
    settleEvents();
    step<OnboardingStep2Key>()->keyField()->insert(QStringLiteral("sk-one\u2028sk-two"));
    settleEvents();
    ui_test::click(window.continueButton());
    settleEvents();
    OnboardingStep2Key* keyStep = step<OnboardingStep2Key>();
    ASSERT_NE(keyStep, nullptr) << "it stays on the key step";
    EXPECT_EQ(keyStep->badge()->status(), StatusBadge::Status::error);
    EXPECT_EQ(keyStep->badge()->label(), *platform::keyRefusal(QStringLiteral("sk-one\u2028sk-two")));
    // Too long for the badge: the whole sentence stands under the row, once.
    EXPECT_TRUE(keyStep->failureDetail()->isVisible());
    EXPECT_EQ(keyStep->failureDetail()->text(), keyStep->badge()->label());
    EXPECT_FALSE(keyStep->badge()->isVisible());
}

TEST_F(OnboardingWindowTest, WithoutAKeyringDoneShowsWhyOnTheKeyStepInsteadOfClosing)
{
    keys.keyringRunning = false;
    vm().selectedEngine.assign(STTEngineType::deepgram);
    vm().enteredKey.assign(QStringLiteral("dg-typed"));
    vm().currentStep.assign(Step::done);
    settleEvents();
    ui_test::click(step<OnboardingStep4Done>()->doneButton());
    settleEvents();

    EXPECT_EQ(finished, 0);
    OnboardingStep2Key* keyStep = step<OnboardingStep2Key>();
    ASSERT_NE(keyStep, nullptr);
    EXPECT_EQ(keyStep->badge()->label(), platform::KeyStore::keyringNeededMessage());
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    // The keyring's sentence stands once on the step.
    const bool inBadge
        = keyStep->badge()->isVisible() && keyStep->badge()->label() == platform::KeyStore::keyringNeededMessage();
    const bool underRow = keyStep->failureDetail()->isVisible()
        && keyStep->failureDetail()->text() == platform::KeyStore::keyringNeededMessage();
    EXPECT_NE(inBadge, underRow) << "in the badge " << inBadge << ", under the row " << underRow;

    // Skipping the key lets the setup finish.
    ui_test::click(keyStep->skipButton());
    settleEvents();
    vm().next();
    settleEvents();
    ui_test::click(step<OnboardingStep4Done>()->doneButton());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(settings.hasCompletedOnboarding());
}

TEST_F(OnboardingWindowTest, TheShortcutStepWritesAtOnceAndTellsTheShortcutServiceOncePerChange)
{
    vm().currentStep.assign(Step::shortcut);
    settleEvents();
    OnboardingStep3Shortcut* shortcut = step<OnboardingStep3Shortcut>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_FALSE(shortcut->globeToggle()->isChecked());
    EXPECT_EQ(shortcut->globeToggle()->text(), QStringLiteral("Use Right Control key"));
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_EQ(shortcut->changeButton()->text(), QStringLiteral("Change"));
    EXPECT_FALSE(shortcut->globeHint()->isVisible());

    // On and off again: one notification each, the combination shown again.
    clickToggle(shortcut->globeToggle());
    settleEvents();
    EXPECT_TRUE(settings.useGlobeKey());
    EXPECT_EQ(hotkeyPosts, 1);
    EXPECT_TRUE(shortcut->globeHint()->isVisible());
    EXPECT_FALSE(shortcut->shortcutRow()->isVisible());
    clickToggle(shortcut->globeToggle());
    settleEvents();
    EXPECT_FALSE(settings.useGlobeKey());
    EXPECT_EQ(hotkeyPosts, 2);
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("Ctrl+Shift+D"));

    // Change, then Cancel: nothing written, nothing posted.
    ui_test::click(shortcut->changeButton());
    settleEvents();
    ASSERT_NE(shortcut->recorder(), nullptr);
    EXPECT_EQ(shortcut->recorder()->height(), 40);
    EXPECT_EQ(shortcut->changeButton()->text(), QStringLiteral("Cancel"));
    ui_test::click(shortcut->changeButton());
    settleEvents();
    EXPECT_EQ(shortcut->recorder(), nullptr);
    EXPECT_EQ(hotkeyPosts, 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("globalHotkey")));

    // The Globe key while recording hides the recorder; off again, it is back and open.
    ui_test::click(shortcut->changeButton());
    settleEvents();
    clickToggle(shortcut->globeToggle());
    settleEvents();
    EXPECT_EQ(shortcut->recorder(), nullptr);
    clickToggle(shortcut->globeToggle());
    settleEvents();
    ASSERT_NE(shortcut->recorder(), nullptr);
    EXPECT_EQ(shortcut->changeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(hotkeyPosts, 4);

    // Typing keys alone are refused and the recorder stays; Return is recorded, not "Continue".
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Comma), int(Qt::Key_A)}) {
        pressKey(shortcut->recorder(), key);
        ASSERT_NE(shortcut->recorder(), nullptr) << key;
    }
    EXPECT_FALSE(shortcut->shortcutError()->isHidden()) << "the refusal shows under the row";
    EXPECT_EQ(shortcut->shortcutError()->text(),
        QStringLiteral("Add Ctrl, Alt or Super to this key, or use a key such as F5."));
    pressKey(shortcut->recorder(), Qt::Key_Return);
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    ASSERT_NE(shortcut->recorder(), nullptr);
    EXPECT_EQ(hotkeyPosts, 4);
    EXPECT_FALSE(defaults.contains(QStringLiteral("globalHotkey")));

    pressKey(shortcut->recorder(), Qt::Key_F5);
    EXPECT_EQ(shortcut->recorder(), nullptr);
    EXPECT_TRUE(shortcut->shortcutError()->isHidden());
    EXPECT_EQ(settings.globalHotkey(), QStringLiteral("F5"));
    EXPECT_EQ(settings.hotkeyKeyCode(), 96u);
    EXPECT_EQ(settings.hotkeyModifiers(), 0u);
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("F5"));
    EXPECT_EQ(hotkeyPosts, 5);

    // Escape ends the recording and writes nothing.
    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_Escape);
    EXPECT_EQ(shortcut->recorder(), nullptr);
    EXPECT_EQ(shortcut->changeButton()->text(), QStringLiteral("Change"));
    EXPECT_TRUE(window.isVisible()) << "Escape in the recorder closed the window";
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    EXPECT_EQ(settings.globalHotkey(), QStringLiteral("F5"));
    EXPECT_EQ(hotkeyPosts, 5);

    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(defaults.string(QStringLiteral("globalHotkey")), QStringLiteral("⌃⇧D"));
    EXPECT_EQ(defaults.integer(QStringLiteral("hotkeyKeyCode")), 2);
    EXPECT_EQ(defaults.integer(QStringLiteral("hotkeyModifiers")), 0x1200);
    EXPECT_EQ(hotkeyPosts, 6);
}

// The window closes after its own parts are gone; a recording under way on the shortcut
// step used to take that as the user turning to another window.
TEST_F(OnboardingWindowTest, TheWindowGoingWhileTheShortcutStepRecordsEndsTheRecordingQuietly)
{
    auto going = std::make_unique<OnboardingWindow>(
        OnboardingWindow::Services {settings, services, notifications, keyboard, {}}, [] {});
    going->show();
    going->activateWindow();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return QApplication::activeWindow() == going.get(); }));
    going->viewModel().currentStep.assign(Step::shortcut);
    settleEvents();
    auto* shortcut = qobject_cast<OnboardingStep3Shortcut*>(going->stepView());
    ASSERT_NE(shortcut, nullptr);
    shortcut->changeButton()->click();
    settleEvents();
    ASSERT_TRUE(shortcut->isRecording());

    const testing_support::LogCapture log;
    going.reset();
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Quillorna] Shortcut recorder:")), QStringList());
}

TEST_F(OnboardingWindowTest, AShortcutAnotherProgramHoldsIsNotStoredAndTheOneThatWorksStays)
{
    int toggles = 0;
    hotkeys.registerShortcut([&] { ++toggles; }, [] {}, [] {});
    globalKeys.heldElsewhere = {{40, 0x1800}};
    vm().currentStep.assign(Step::shortcut);
    settleEvents();
    OnboardingStep3Shortcut* shortcut = step<OnboardingStep3Shortcut>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_TRUE(shortcut->shortcutError()->isHidden());

    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcut->recorder(), nullptr);
    EXPECT_FALSE(defaults.contains(QStringLiteral("globalHotkey")));
    EXPECT_EQ(settings.hotkeyKeyCode(), 2u);
    EXPECT_EQ(settings.hotkeyModifiers(), 0x1200u);
    EXPECT_EQ(hotkeyPosts, 0);
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_FALSE(shortcut->shortcutError()->isHidden());
    EXPECT_EQ(shortcut->shortcutError()->text(),
        QStringLiteral("Another program already uses this key combination. Ctrl+Shift+D is still your shortcut."));
    globalKeys.press(2);
    globalKeys.release(2);
    EXPECT_EQ(toggles, 1) << "the old shortcut still starts a dictation";

    // A free one is stored, and the sentence goes.
    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(settings.globalHotkey(), QStringLiteral("⌃⌥J"));
    EXPECT_EQ(hotkeyPosts, 1);
    EXPECT_TRUE(hotkeys.isRegistered());
    EXPECT_TRUE(shortcut->shortcutError()->isHidden());
}

// F5 alone is taken as a combination is: a stored one another program holds keeps the step
// from going on, and a recorded one is refused the same way.
TEST_F(OnboardingWindowTest, AKeyAloneAnotherProgramHoldsIsRefusedAsATakenCombinationIs)
{
    globalKeys.heldElsewhere = {{96, 0}};
    settings.setGlobalHotkey(QStringLiteral("F5"));
    settings.setHotkeyKeyCode(96);
    settings.setHotkeyModifiers(0);
    hotkeys.registerShortcut([] {}, [] {}, [] {});
    ASSERT_FALSE(hotkeys.isRegistered());
    vm().currentStep.assign(Step::shortcut);
    settleEvents();
    OnboardingStep3Shortcut* shortcut = step<OnboardingStep3Shortcut>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->shortcutError()->text(), QStringLiteral("Another program already uses this key combination."));
    EXPECT_FALSE(shortcut->notWorkingHint()->isHidden());
    EXPECT_FALSE(window.continueButton()->isEnabled());

    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(hotkeys.isRegistered());
    EXPECT_TRUE(window.continueButton()->isEnabled());

    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(settings.hotkeyKeyCode(), 0x26u);
    EXPECT_EQ(hotkeyPosts, 1);
    EXPECT_EQ(shortcut->shortcutError()->text(),
        QStringLiteral("Another program already uses this key combination. Ctrl+Alt+J is still your shortcut."));
    EXPECT_TRUE(window.continueButton()->isEnabled());
}

TEST_F(OnboardingWindowTest, TheReadyStepNamesTheChosenKeyAndBothButtonsFinishOnce)
{
    EXPECT_EQ(OnboardingStep4Done::readyMessage(settings),
        QStringLiteral("Press Ctrl+Shift+D to start dictating. You can change any setting later."));
    // What is shown comes from the key code and modifiers, not from the stored text.
    settings.setGlobalHotkey(QStringLiteral("⌃⌥K"));
    settings.setHotkeyKeyCode(0x28);
    settings.setHotkeyModifiers(0x1800);
    EXPECT_EQ(OnboardingStep4Done::readyMessage(settings),
        QStringLiteral("Press Ctrl+Alt+K to start dictating. You can change any setting later."));
    settings.setUseGlobeKey(true);
    vm().currentStep.assign(Step::done);
    settleEvents();
    OnboardingStep4Done* done = step<OnboardingStep4Done>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message()->text(),
        QStringLiteral("Press Right Control to start dictating. You can change any setting later."));

    // Back writes nothing.
    ui_test::click(window.backButton());
    settleEvents();
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasCompletedOnboarding")));
    vm().next();
    settleEvents();

    ui_test::click(step<OnboardingStep4Done>()->openSettingsButton());
    ui_test::click(step<OnboardingStep4Done>()->doneButton());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    EXPECT_EQ(settings.lastSeenMajorVersion(), std::optional<QString>("3.15.0"));
}

// The delegate with the real window on fakes.
class OnboardingDelegateTest : public AppDelegateFixture
{
protected:
    OnboardingDelegateTest()
    {
        realOnboarding = true;
        makeOnboardingWindow = [this](std::function<void()> onDone) {
            return std::make_unique<OnboardingWindow>(
                OnboardingWindow::Services {*settings, keyServices, notifications, keyboard, {}}, std::move(onDone));
        };
    }

    OnboardingWindow* wizard() const { return qobject_cast<OnboardingWindow*>(delegate->onboardingWindow()); }

    platform::NotificationCenter notifications;
    FreeKeyboard keyboard;
};

TEST_F(OnboardingDelegateTest, FinishingClosesTheWizardOpensTheSettingsAndChecksForUpdatesOnce)
{
    launch();
    settleWithBackgroundWork();
    ASSERT_NE(wizard(), nullptr);
    EXPECT_TRUE(wizard()->isVisible());
    EXPECT_FALSE(events.contains("scheduled in 1500 ms"));

    QPointer<OnboardingWindow> shown = wizard();
    shown->viewModel().currentStep.assign(Step::done);
    settle();
    ui_test::click(qobject_cast<OnboardingStep4Done*>(shown->stepView())->doneButton());
    settle();
    ui_test::runDeferredDeletes();
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(delegate->onboardingWindow(), nullptr);
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());
    EXPECT_EQ(events.count("scheduled in 1500 ms"), 1);
    clock.advance(std::chrono::milliseconds(1500));
    settle();
    EXPECT_EQ(updater.backgroundCheckCount, 1);
    // No what's-new sheet: finishing recorded the version.
    clock.advance(std::chrono::milliseconds(1000));
    settle();
    EXPECT_EQ(delegate->whatsNewWindow(), nullptr);
}

TEST_F(OnboardingDelegateTest, ClosingTheWizardWritesNothingAndTheNextLaunchShowsItAgain)
{
    launch();
    settleWithBackgroundWork();
    ASSERT_NE(wizard(), nullptr);
    wizard()->close();
    settle();
    EXPECT_NE(wizard(), nullptr) << "the window stays for the rest of the process";
    EXPECT_FALSE(wizard()->isVisible());
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_FALSE(events.contains("scheduled in 1500 ms"));
    // Reopening opens the settings, not the wizard.
    delegate->applicationShouldHandleReopen();
    EXPECT_FALSE(wizard()->isVisible());

    launch();
    settleWithBackgroundWork();
    ASSERT_NE(wizard(), nullptr);
    EXPECT_TRUE(wizard()->isVisible());
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// Back from the key step shows the engine list with the chosen row in view, however far
// down the list it sits.
TEST_F(OnboardingWindowTest, BackFromTheKeyStepShowsTheChosenEngine)
{
    auto* engines = step<OnboardingStep1Engine>();
    ASSERT_NE(engines, nullptr);
    const quillorna::EngineOptionRow* last = engines->rows().back();
    const quillorna::STTEngineType chosen = last->engine();
    ui_test::click(const_cast<quillorna::EngineOptionRow*>(last));
    settleEvents();
    ASSERT_EQ(vm().selectedEngine.value(), chosen);
    ui_test::click(window.continueButton());
    settleEvents();
    ASSERT_NE(step<OnboardingStep2Key>(), nullptr) << "the last engine needs a key";

    ui_test::click(window.backButton());
    settleEvents();
    engines = step<OnboardingStep1Engine>();
    ASSERT_NE(engines, nullptr);
    QScrollArea* scroll = engines->scrollArea();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the list scrolls at this size";
    const quillorna::EngineOptionRow* row = engines->rows().back();
    const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << inView.y() << ".." << inView.bottom() << " of " << scroll->viewport()->height();
}

// Another program holds the stored shortcut from the first start on: the step says so,
// offers another shortcut or the Right Control key, and goes on only once one works.
TEST_F(OnboardingWindowTest, TheShortcutStepDoesNotGoOnWhileNoShortcutIsRegistered)
{
    globalKeys.heldElsewhere = {{2, 0x1200}};
    hotkeys.registerShortcut([] {}, [] {}, [] {});
    ASSERT_FALSE(hotkeys.isRegistered());
    vm().currentStep.assign(Step::shortcut);
    settleEvents();
    OnboardingStep3Shortcut* shortcut = step<OnboardingStep3Shortcut>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->shortcutError()->text(), QStringLiteral("Another program already uses this key combination."));
    EXPECT_FALSE(shortcut->notWorkingHint()->isHidden());
    EXPECT_TRUE(shortcut->notWorkingHint()->text().contains(QStringLiteral("Right Control")));
    EXPECT_FALSE(window.continueButton()->isEnabled());

    // Neither Return (from the step, not from Back, where it goes back) nor the model's own
    // step goes on; the step shown stays the same.
    pressReturn(shortcut->shortcutRow());
    vm().next();
    settleEvents();
    EXPECT_EQ(vm().currentStep.value(), Step::shortcut);
    ASSERT_EQ(step<OnboardingStep3Shortcut>(), shortcut);

    // The Right Control key works: the setup may go on.
    clickToggle(shortcut->globeToggle());
    settleEvents();
    ASSERT_TRUE(hotkeys.isRegistered());
    EXPECT_TRUE(window.continueButton()->isEnabled());
    EXPECT_TRUE(shortcut->notWorkingHint()->isHidden());
    EXPECT_TRUE(shortcut->shortcutError()->isHidden());

    // Back to the held combination, then another one recorded instead.
    clickToggle(shortcut->globeToggle());
    settleEvents();
    EXPECT_FALSE(window.continueButton()->isEnabled());
    ui_test::click(shortcut->changeButton());
    settleEvents();
    pressKey(shortcut->recorder(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(hotkeys.isRegistered());
    EXPECT_TRUE(window.continueButton()->isEnabled());
    ui_test::click(window.continueButton());
    settleEvents();
    ASSERT_NE(step<OnboardingStep4Done>(), nullptr);
    EXPECT_EQ(step<OnboardingStep4Done>()->message()->text(),
        QStringLiteral("Press Ctrl+Alt+J to start dictating. You can change any setting later."));
}

// The setup's recorder says that it listens, as the settings window's does, and refuses
// Shift with a letter as it refuses a letter alone.
TEST_F(OnboardingWindowTest, TheShortcutStepsRecorderListensVisiblyAndRefusesShiftWithALetter)
{
    vm().currentStep.assign(Step::shortcut);
    settleEvents();
    OnboardingStep3Shortcut* shortcut = step<OnboardingStep3Shortcut>();
    ASSERT_NE(shortcut, nullptr);
    ui_test::click(shortcut->changeButton());
    settleEvents();
    ASSERT_NE(shortcut->recorder(), nullptr);
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("Press new shortcut..."));

    pressKey(shortcut->recorder(), Qt::Key_B, Qt::ShiftModifier);
    ASSERT_NE(shortcut->recorder(), nullptr) << "still recording";
    EXPECT_EQ(shortcut->shortcutError()->text(),
        QStringLiteral("Add Ctrl, Alt or Super to this key, or use a key such as F5."));
    EXPECT_FALSE(defaults.contains(QStringLiteral("globalHotkey")));
    EXPECT_EQ(hotkeyPosts, 0);

    pressKey(shortcut->recorder(), Qt::Key_Escape);
    EXPECT_EQ(shortcut->shortcutChip()->text(), QStringLiteral("Ctrl+Shift+D"));
}

// An engine that cannot transcribe in this build is not called ready.
TEST_F(OnboardingWindowTest, TheLastStepSaysWhenTheChosenEngineDoesNotRunHere)
{
    for (const STTEngineType engine :
        {STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime}) {
        SCOPED_TRACE(int(engine));
        vm().selectedEngine.assign(engine);
        vm().currentStep.assign(Step::done);
        settleEvents();
        OnboardingStep4Done* done = step<OnboardingStep4Done>();
        ASSERT_NE(done, nullptr);
        EXPECT_NE(done->title()->text(), QStringLiteral("Quillorna is ready"));
        EXPECT_TRUE(done->message()->text().contains(QStringLiteral("does not run on Linux in this build")))
            << done->message()->text().toStdString();
        EXPECT_FALSE(done->message()->text().startsWith(QStringLiteral("Press ")));
        vm().currentStep.assign(Step::shortcut);
        settleEvents();
    }
    vm().selectedEngine.assign(STTEngineType::appleSpeech);
    vm().currentStep.assign(Step::done);
    settleEvents();
    EXPECT_EQ(step<OnboardingStep4Done>()->title()->text(), QStringLiteral("Quillorna is ready"));
}

// An engine that needs a key, with none typed and none stored, is not called ready: the
// last step says what is missing and where to add it. A key stored meanwhile, or typed,
// makes it ready; until the keyring has answered, it says that it is reading it.
TEST_F(OnboardingWindowTest, TheLastStepSaysWhenTheChosenEngineHasNoKey)
{
    struct KeyCase {
        STTEngineType engine;
        QString service;
        QString account;
    };
    const KeyCase cases[] = {
        {STTEngineType::deepgram, QStringLiteral("Deepgram"), quillorna::apiKeys::deepgramAccount()},
        {STTEngineType::elevenLabsScribe, QStringLiteral("ElevenLabs"), quillorna::apiKeys::elevenLabsAccount()},
        {STTEngineType::openAIRealtime, QStringLiteral("OpenAI"), quillorna::apiKeys::languageModelAccount("openai")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.service.toStdString());
        vm().currentStep.assign(Step::engine);
        vm().selectedEngine.assign(c.engine);
        vm().next();
        settleEvents();
        ui_test::click(step<OnboardingStep2Key>()->skipButton());
        settleEvents();
        keys.holdReads();
        vm().next();
        settleEvents();
        OnboardingStep4Done* done = step<OnboardingStep4Done>();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->message()->text(), QStringLiteral("Reading the keyring\u2026"));
        EXPECT_NE(done->title()->text(), QStringLiteral("Quillorna is ready"));
        keys.releaseReads();
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !done->isReadingKey(); }));

        EXPECT_NE(done->title()->text(), QStringLiteral("Quillorna is ready"));
        const QString message = done->message()->text();
        EXPECT_TRUE(
            message.contains(QStringLiteral("API key from ") + c.service + QStringLiteral(", and none is stored")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Settings \u2192 Connections"))) << message.toStdString();
        EXPECT_FALSE(message.startsWith(QStringLiteral("Press ")));

        // Stored meanwhile (in the settings window, say): ready when the step is shown again.
        keys.plant(quillorna::apiKeys::appService(), c.account, QStringLiteral("key-0123456789"));
        ui_test::click(window.backButton());
        settleEvents();
        vm().next();
        settleEvents();
        done = step<OnboardingStep4Done>();
        ASSERT_TRUE(testing_support::runEventLoopUntil(
            [&] { return done->title()->text() == QStringLiteral("Quillorna is ready"); }));
        EXPECT_TRUE(done->message()->text().startsWith(QStringLiteral("Press ")));
        keys.remove(quillorna::apiKeys::appService(), c.account);
    }

    // A typed key is stored by the finish: ready without asking the keyring.
    vm().currentStep.assign(Step::key);
    vm().enteredKey.assign(QStringLiteral("sk-typed-0123456789"));
    vm().currentStep.assign(Step::done);
    settleEvents();
    EXPECT_EQ(step<OnboardingStep4Done>()->title()->text(), QStringLiteral("Quillorna is ready"));
}

// Without any keyring, the last step says that no key can be kept, and where to add one.
TEST_F(OnboardingWindowTest, TheLastStepSaysWhenNoKeyringCanKeepTheKey)
{
    keys.keyringRunning = false;
    vm().selectedEngine.assign(STTEngineType::deepgram);
    vm().currentStep.assign(Step::done);
    settleEvents();
    OnboardingStep4Done* done = step<OnboardingStep4Done>();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !done->isReadingKey(); }));
    EXPECT_NE(done->title()->text(), QStringLiteral("Quillorna is ready"));
    EXPECT_TRUE(done->message()->text().contains(QStringLiteral("no keyring is running")))
        << done->message()->text().toStdString();
    EXPECT_TRUE(done->message()->text().contains(QStringLiteral("Settings \u2192 Connections")));
}

}  // namespace
}  // namespace app_test
