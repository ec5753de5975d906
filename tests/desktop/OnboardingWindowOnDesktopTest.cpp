// The setup window on the test desktop, one picture per step, in the light and the dark
// scheme, for a person to look at.

#include "DesktopFixture.h"
#include "LayoutFaults.h"
#include "WindowServices.h"

#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingStep2Key.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingStep4Done.h"
#include "app/OnboardingWindow.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceReplies.h"
#include "ui/settings/KeychainProvider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using quillorna::OnboardingViewModel;
using Step = OnboardingViewModel::Step;

// The Motif hints' function bits.
constexpr quint32 moveFunction = 1u << 2;
constexpr quint32 minimizeFunction = 1u << 3;
constexpr quint32 maximizeFunction = 1u << 4;
constexpr quint32 closeFunction = 1u << 5;

// Both tests walk the real setup window on the fixture's settings and services. Step views are
// replaced as the step changes, so each test waits for the new view and fetches its pointer again
// before using it.
class OnboardingWindowOnDesktopTest : public testing_support::DesktopTest, protected testing_support::WindowServices
{
protected:
    // The appearance belongs to the shared application and would carry over into the next test.
    // Resetting it here also covers a test that an ASSERT ended early.
    void TearDown() override { platform::DesktopApplication::shared().setAppearance(std::nullopt); }

    // Shows the step and saves the window's picture under `name`.
    void picture(quillorna::OnboardingWindow& window, const QString& name)
    {
        QTest::qWait(100);
        const QImage shot = shoot(window);
        // A fatal failure leaves only this helper; the calling test goes on with its next step.
        ASSERT_FALSE(shot.isNull());
        EXPECT_GE(shot.width(), 680);
        EXPECT_TRUE(shot.save(screenshotPath(name + QStringLiteral(".png"))));
    }
};

TEST_F(OnboardingWindowOnDesktopTest, EachStepAsTheUserSeesIt)
{
    // Answers the path with 401, so the key tested in the second step is turned down without a
    // real service.
    server.serve("/v1/projects", testing_support::jsonResponse(401, "{}"));
    for (const bool dark : {false, true}) {
        // Set before the window is built, so that the window starts out in this scheme.
        platform::DesktopApplication::shared().setAppearance(
            dark ? std::optional(platform::ColorScheme::Dark) : std::optional(platform::ColorScheme::Light));
        const QString scheme = dark ? QStringLiteral("-dark") : QString();
        // A new window for each scheme, so that both rounds begin at the first step.
        quillorna::OnboardingWindow window(
            {settings, services, notifications, platform::KeyboardCapture::shared()}, [] {});
        window.show();
        OnboardingViewModel& vm = window.viewModel();
        picture(window, QStringLiteral("onboarding-1-engine") + scheme);
        // The window manager is offered closing and moving, never minimizing or maximizing.
        const xcb_atom_t motif = connection->atom("_MOTIF_WM_HINTS");
        const QList<quint32> hints = connection->property32List(quint32(window.winId()), motif, motif);
        // The property is a list of 32-bit words with the flags first and the functions second, so
        // at least two are needed before hints[1] is read.
        ASSERT_GE(hints.size(), 2);
        const quint32 functions = hints[1];
        // Move is 4 and close is 32, so the masked value must be 36. Minimize and maximize, 8 and
        // 16, must both be absent; other bits are not judged.
        EXPECT_EQ(functions & (moveFunction | closeFunction), moveFunction | closeFunction);
        EXPECT_EQ(functions & (minimizeFunction | maximizeFunction), 0u);

        // A cloud engine, so that next() leads to the key step.
        vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
        vm.next();
        ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep2Key*>(window.stepView()); }));
        auto* keyStep = qobject_cast<quillorna::OnboardingStep2Key*>(window.stepView());
        keyStep->keyField()->insert(QStringLiteral("dg-rejected-key"));
        keyStep->testKey();
        // The check runs asynchronously; only when it has ended does the picture show its outcome.
        ASSERT_TRUE(waitFor([&] { return !keyStep->isTesting(); }));
        picture(window, QStringLiteral("onboarding-2-key") + scheme);
        if (!dark) {
            // A long reason, as a key with a line break inside gets at Continue.
            keyStep->keyField()->insert(QStringLiteral("\u2028second-line"));
            vm.next();
            QTest::qWait(50);
            picture(window, QStringLiteral("onboarding-2-key-refused"));
            // insert() adds to what the field holds, so it is emptied first. With the broken key
            // left in, the next() below would be refused again and the third step would never
            // come.
            keyStep->keyField()->clear();
            keyStep->keyField()->insert(QStringLiteral("dg-rejected-key"));
        }

        // A key that the service turned down does not hold the user back: next() still moves on.
        vm.next();
        ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep3Shortcut*>(window.stepView()); }));
        auto* shortcut = qobject_cast<quillorna::OnboardingStep3Shortcut*>(window.stepView());
        picture(window, QStringLiteral("onboarding-3-shortcut") + scheme);
        if (!dark) {
            shortcut->changeButton()->click();
            ASSERT_TRUE(waitFor([&] { return shortcut->recorder() != nullptr; }));
            picture(window, QStringLiteral("onboarding-3-shortcut-recording"));
            // The same button closes the recorder again, and the test waits until it is gone
            // before it takes the next picture.
            shortcut->changeButton()->click();
            ASSERT_TRUE(waitFor([&] { return shortcut->recorder() == nullptr; }));
            settings.setUseGlobeKey(true);
            QTest::qWait(50);
            picture(window, QStringLiteral("onboarding-3-shortcut-globe"));
        }

        vm.next();
        // Waits on the view model; the view itself is fetched and checked after the picture.
        ASSERT_TRUE(waitFor([&] { return vm.currentStep.value() == Step::done; }));
        picture(window, QStringLiteral("onboarding-4-done") + scheme);
        // As much room around its text as the buttons beside and below it.
        const auto* done = qobject_cast<quillorna::OnboardingStep4Done*>(window.stepView());
        ASSERT_NE(done, nullptr);
        // With a text of 100 px and no icon, the button has to be at least 124 px wide.
        EXPECT_GE(testing_support::roomBesideText(*done->openSettingsButton()), 12);
        // The settings outlive this round's window, so without this the dark round would show the
        // globe key in its shortcut step.
        settings.setUseGlobeKey(false);
    }
}

// A shortcut that another program holds, and an engine that does not run here: what the
// user reads instead of "ready" fits the window.
TEST_F(OnboardingWindowOnDesktopTest, TheStepsThatSayWhatDoesNotWorkFit)
{
    const QString held = QStringLiteral("Another program already uses this key combination.");
    // The first callback gives the reason why the shortcut does not work; the second is left
    // empty. It captures `held` by reference, which is declared before the window and so outlives
    // it.
    quillorna::OnboardingWindow window({settings, services, notifications, platform::KeyboardCapture::shared(),
                                           {[&held] { return std::optional<QString>(held); }, {}}},
        [] {});
    window.show();
    OnboardingViewModel& vm = window.viewModel();
    vm.selectedEngine.assign(quillorna::STTEngineType::whisper);
    // The step is set directly instead of through next(), so the steps before it need no input.
    vm.currentStep.assign(Step::shortcut);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep3Shortcut*>(window.stepView()); }));
    auto* shortcut = qobject_cast<quillorna::OnboardingStep3Shortcut*>(window.stepView());
    picture(window, QStringLiteral("onboarding-3-shortcut-held"));
    EXPECT_FALSE(window.continueButton()->isEnabled());
    EXPECT_TRUE(shortcut->notWorkingHint()->isVisible());
    // Compared with an empty list instead of asking isEmpty(), so that a failure prints the faults
    // themselves.
    EXPECT_EQ(testing_support::layoutFaults(window), QStringList());

    vm.currentStep.assign(Step::done);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep4Done*>(window.stepView()); }));
    picture(window, QStringLiteral("onboarding-4-engine-does-not-run"));
    EXPECT_EQ(testing_support::layoutFaults(window), QStringList());

    // A cloud engine chosen with its key skipped, and none stored.
    vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
    // The step is already `done`, so going by way of `key` makes the second assignment a real
    // change and the last step is shown for the new engine.
    vm.currentStep.assign(Step::key);
    vm.currentStep.assign(Step::done);
    ASSERT_TRUE(waitFor([&] {
        const auto* done = qobject_cast<quillorna::OnboardingStep4Done*>(window.stepView());
        // The view from before is of the same type, so a cast alone could be satisfied by the old
        // one. The title tells them apart.
        return done && done->title()->text() == QStringLiteral("Setup is finished");
    }));
    picture(window, QStringLiteral("onboarding-4-needs-key"));
    const auto* done = qobject_cast<quillorna::OnboardingStep4Done*>(window.stepView());
    // Without a key the last step has to name the place in the settings where one can be entered
    // later.
    EXPECT_TRUE(done->message()->text().contains(QStringLiteral("Settings \u2192 Connections")))
        << done->message()->text().toStdString();
    EXPECT_EQ(testing_support::layoutFaults(window), QStringList());
}

}  // namespace
