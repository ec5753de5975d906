/*
 * Checks how the updater's show and finish hooks steer the program's activation and Dock policy
 * through AppSettings. Building an AppSettings connects it to the updater controller; a test then
 * calls the hooks, lets the event loop run the posted work and reads the recording desktop's
 * counters. The hooks may be called from another thread or after the settings are gone.
 */
#include "SettingsFixture.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QThread>

using namespace quillorna;
using platform::ActivationPolicy;

namespace {

class UpdaterGlueTest : public settings_test::SettingsFixture
{
protected:
    // The window hooks only post their work; it runs on the main loop's next turn.
    static void runPostedWork() { QCoreApplication::processEvents(); }
};

TEST_F(UpdaterGlueTest, ShowingAnUpdateBringsTheProgramForwardAndFinishingRestoresWhatShowInDockSays)
{
    struct Case {
        bool showInDock;
        ActivationPolicy whileShown;
        ActivationPolicy afterwards;
        int policyChanges;
    };
    // With false the policy goes from Accessory to Regular and back, 2 changes; with true it is
    // Regular throughout, so 0.
    const Case cases[] = {
        {false, ActivationPolicy::Regular, ActivationPolicy::Accessory, 2},
        {true, ActivationPolicy::Regular, ActivationPolicy::Regular, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showInDock);
        platform::RecordingDesktopApplication desktop;
        platform::RecordingUpdaterController controller;
        platform::InMemoryUserDefaults store;
        store.setBool("showInDock", c.showInDock);
        AppSettings settings(store, controller, desktop);
        // As the program sets it at launch.
        desktop.setActivationPolicy(c.showInDock ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
        // Leaves the launch setting above out of the count.
        desktop.activationPolicyChanges = 0;

        controller.willShowUpdate();
        EXPECT_EQ(desktop.activations, 0) << "the work waits for the main loop";
        runPostedWork();
        EXPECT_EQ(desktop.activationPolicy(), c.whileShown);
        EXPECT_EQ(desktop.activations, 1);

        controller.willFinishUpdate();
        runPostedWork();
        EXPECT_EQ(desktop.activationPolicy(), c.afterwards);
        EXPECT_EQ(desktop.activationPolicyChanges, c.policyChanges);
    }
}

TEST_F(UpdaterGlueTest, HooksCalledOnAnotherThreadDoTheirWorkOnTheMainThread)
{
    platform::RecordingDesktopApplication desktop;
    platform::InMemoryUserDefaults store;
    store.setBool("showInDock", false);
    AppSettings settings(store, updater, desktop);
    std::unique_ptr<QThread> worker(QThread::create([this] { updater.willShowUpdate(); }));
    worker->start();
    // The main loop does not turn during this wait, so a hook that blocked until its work was done
    // would use up the ten seconds and fail here.
    ASSERT_TRUE(worker->wait(10'000));
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return desktop.activations == 1; }));
    EXPECT_EQ(desktop.activationPolicy(), ActivationPolicy::Regular);
}

TEST_F(UpdaterGlueTest, HooksOutlivingTheSettingsDoNothing)
{
    auto settings = load();
    settings->setShowInDock(false);
    application.activationPolicyChanges = 0;
    updater.willShowUpdate();
    // Destroys the settings between the two hooks: the first has work still posted, the second is
    // called with no settings left. Neither may touch the application.
    settings.reset();
    updater.willFinishUpdate();
    runPostedWork();
    EXPECT_EQ(application.activations, 0);
    EXPECT_EQ(application.activationPolicyChanges, 0);
}

}  // namespace
