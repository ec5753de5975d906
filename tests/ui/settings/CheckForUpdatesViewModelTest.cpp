/*
 * Checks what a press on the update button does to the status line, the application's activation
 * and the system log. Tests that follow a check from press to result use a real AppcastUpdater fed
 * by a local HTTP server, whose answer can be held back; the others use a recording controller, on
 * which the test itself ends checks and switches availability. A press changes the status at once,
 * whereas the can-check flag travels through the event loop, so tests must let the loop run before
 * relying on it.
 */
#include "ui/settings/CheckForUpdatesViewModel.h"

#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/updates/AppcastUpdater.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingUpdateWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>

using namespace quillorna;
using namespace std::chrono_literals;

namespace {

// The feed offers 1.0, the same version the updater below is configured with, so a check ends as
// up to date.
const QByteArray upToDateFeed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:q="https://quillorna.app/xmlns/appcast"><channel>
  <item><title>1.0</title><q:version>1.0</q:version></item>
</channel></rss>)";

// Collects the lines meant for the system log.
class SystemLogCapture
{
public:
    // The sink captures this object, so the destructor has to put the previous one back before the
    // members go. The lock lets lines arrive from another thread while a test reads them.
    SystemLogCapture()
    {
        m_previous = platform::setSystemLogSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~SystemLogCapture() { platform::setSystemLogSink(m_previous); }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    platform::LogSink m_previous;
};

class CheckForUpdatesViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before its base URL is read for the updater's
        // configuration.
        ASSERT_TRUE(server.listen());
        server.serve("/appcast.xml", {.body = upToDateFeed});
        appcastUpdater = std::make_unique<platform::AppcastUpdater>(
            platform::AppcastUpdater::Configuration {
                server.baseUrl().resolved(QUrl("/appcast.xml")), QStringLiteral("1.0"), QStringLiteral("6.1")},
            defaults, clock, window);
    }

    testing_support::LocalHttpServer server;
    platform::InMemoryUserDefaults defaults;
    platform::FakeClock clock;
    testing_support::RecordingUpdateWindow window;
    // Declared after the defaults, clock and window it is built with, so it is destroyed before
    // them.
    std::unique_ptr<platform::AppcastUpdater> appcastUpdater;
    platform::RecordingDesktopApplication application;
    SystemLogCapture systemLog;
};

TEST_F(CheckForUpdatesViewModelTest, APressShowsCheckingAtOnceThenHowTheCheckEnded)
{
    // Holding the answer keeps the check unfinished for as long as the test needs; otherwise the
    // "Checking…" state could pass unseen.
    server.hold("/appcast.xml");
    CheckForUpdatesViewModel model(*appcastUpdater, application);
    EXPECT_FALSE(model.lastStatus.value().has_value());
    model.checkForUpdates();
    EXPECT_EQ(model.lastStatus.value(), QStringLiteral("Checking…"));
    EXPECT_EQ(application.activations, 1);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    // However long the check takes, the line waits for its outcome.
    clock.advance(30s);
    EXPECT_EQ(model.lastStatus.value(), QStringLiteral("Checking…"));
    server.release("/appcast.xml");
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !window.shown.isEmpty(); }));
    EXPECT_EQ(window.shown, QStringList {"up to date 1.0"});
    EXPECT_EQ(
        model.lastStatus.value(), QStringLiteral("Check complete (an available update is shown in the update window)"));
}

TEST_F(CheckForUpdatesViewModelTest, APressWhileTheFirstCheckIsHeldSaysAlreadyCheckingUntilItEnds)
{
    server.hold("/appcast.xml");
    CheckForUpdatesViewModel model(*appcastUpdater, application);
    model.checkForUpdates();
    // Waits for two things: the request has reached the server, and the model has learned that no
    // further check may start.
    ASSERT_TRUE(testing_support::runEventLoopUntil(
        [&] { return server.heldRequestCount() == 1 && !model.canCheckForUpdates.value(); }));
    model.checkForUpdates();
    EXPECT_EQ(model.lastStatus.value(), QStringLiteral("Already checking — please wait"));
    EXPECT_EQ(application.activations, 1);

    server.release("/appcast.xml");
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return model.canCheckForUpdates.value(); }));
    // One request and one window message for two presses: the second press started nothing and was
    // not queued for later.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(window.shown.size(), 1);
    EXPECT_EQ(model.lastStatus.value(), CheckForUpdatesViewModel::completionText);
}

// A check nobody pressed for (the launch's, the beta switch's) leaves the line alone.
TEST_F(CheckForUpdatesViewModelTest, ABackgroundCheckChangesNoStatus)
{
    platform::RecordingUpdaterController recording;
    CheckForUpdatesViewModel model(recording, application);
    // This check ends without a press, so even its failure leaves the status empty.
    recording.endCheck({platform::UpdateCheckOutcome::Kind::failed, QStringLiteral("offline")});
    EXPECT_EQ(model.lastStatus.value(), std::nullopt);
    model.checkForUpdates();
    recording.endCheck({platform::UpdateCheckOutcome::Kind::upToDate, {}});
    ASSERT_EQ(model.lastStatus.value(), CheckForUpdatesViewModel::completionText);
    // The press was settled by the result before this one. A later background failure must not
    // overwrite the completion text.
    recording.endCheck({platform::UpdateCheckOutcome::Kind::failed, QStringLiteral("offline")});
    EXPECT_EQ(model.lastStatus.value(), CheckForUpdatesViewModel::completionText);
}

TEST_F(CheckForUpdatesViewModelTest, CanCheckReachesTheModelOnTheMainLoopsNextTurn)
{
    platform::RecordingUpdaterController recording;
    // Set before the model exists, yet the model still begins with true; false arrives only when
    // the loop runs.
    recording.setCanCheckForUpdates(false);
    CheckForUpdatesViewModel model(recording, application);
    std::vector<bool> seen;
    // Subscribing delivers the current value immediately, which is why one entry is there before
    // any event is processed.
    const auto subscription = model.canCheckForUpdates.subscribe([&](const bool& value) { seen.push_back(value); });
    EXPECT_EQ(seen, std::vector {true}) << "starts enabled";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector {true, false}));
    recording.setCanCheckForUpdates(true);
    recording.setCanCheckForUpdates(false);
    EXPECT_EQ(seen.size(), 2u) << "nothing before the next turn";
    QCoreApplication::processEvents();
    // Both changes made within one turn are delivered, in order. They are not merged into the
    // final value, although that equals the one already shown.
    EXPECT_EQ(seen, (std::vector {true, false, true, false}));
}

TEST_F(CheckForUpdatesViewModelTest, EachPressWritesOneSystemLogLineWithTheLastCheck)
{
    platform::RecordingUpdaterController recording;
    CheckForUpdatesViewModel model(recording, application);
    // Lets the controller's initial state reach the model before the first press.
    QCoreApplication::processEvents();
    model.checkForUpdates();
    recording.lastCheck = QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    recording.setCanCheckForUpdates(false);
    // Without this turn the model would still hold true at the second press.
    QCoreApplication::processEvents();
    model.checkForUpdates();
    EXPECT_EQ(systemLog.lines(),
        (QStringList {"[Quillorna] CheckForUpdatesViewModel.checkForUpdates: canCheck=true, lastCheck=nil",
            "[Quillorna] CheckForUpdatesViewModel.checkForUpdates: canCheck=false, lastCheck=2026-03-01T08:30:00Z"}));
    // Both presses are logged, but only the one made while checking was possible reached the
    // controller.
    EXPECT_EQ(recording.userCheckCount, 1);
}

}  // namespace
