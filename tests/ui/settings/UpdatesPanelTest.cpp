// The Updates panel of the About page, offscreen: its check button, last-check line,
// status line, beta switch and release history.

#include "platform/AppVersion.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/updates/AppcastUpdater.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/SupportView.h"
#include "ui/settings/UpdatesView.h"
#include "ui/settings/VersionLabel.h"

#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingUpdateWindow.h"
#include "ui/UiFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace {

using quillorna::UpdatesView;

// The base fixture supplies `settings` and `updater`. Here a settable clock and a recording
// desktop are added, and a view model over them, so a test plays the updater's part by hand and
// reads the panel's labels. `desktop` is declared above `model` because members are built in that
// order and `model` is handed a reference to it.
class UpdatesPanelTest : public ui_test::UiFixture
{
protected:
    // Time stands still at this instant until a test moves it, so every age in the last-check line
    // can be compared as an exact string.
    UpdatesPanelTest() { clock.setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0), Qt::UTC)); }

    // Returns a panel already on screen, since showing it is what works out the last-check line.
    // The panel asks the fixture's clock through a callback instead of keeping a time, so
    // `clock.advance` reaches panels already made. The callback holds `this`, so a panel must not
    // outlive its test.
    std::unique_ptr<UpdatesView> makePanel()
    {
        auto panel = std::make_unique<UpdatesView>(model, *settings, updater, [this] { return clock.now(); });
        panel->show();
        return panel;
    }

    platform::FakeClock clock;
    platform::RecordingDesktopApplication desktop;
    quillorna::CheckForUpdatesViewModel model {updater, desktop};
};

TEST_F(UpdatesPanelTest, TheLastCheckLineSaysNeverOrHowLongAgo)
{
    EXPECT_EQ(quillorna::lastCheckedDescription(std::nullopt, clock.now()),
        QStringLiteral("Last checked: never (will check on next launch)"));
    // Minus 5 * 60 is 300 seconds before now, which reads as 5 minutes.
    EXPECT_EQ(quillorna::lastCheckedDescription(clock.now().addSecs(-5 * 60), clock.now()),
        QStringLiteral("Last checked: 5 minutes ago"));

    auto panel = makePanel();
    EXPECT_EQ(panel->lastCheckedLabel()->text(), QStringLiteral("Last checked: never (will check on next launch)"));
    updater.lastCheck = clock.now();
    clock.advance(std::chrono::minutes(5));
    // Worked out again each time the panel comes on screen (or a check ends), not while it
    // stays.
    EXPECT_EQ(panel->lastCheckedLabel()->text(), QStringLiteral("Last checked: never (will check on next launch)"));
    // Showing a visible widget again sends no show event, so the panel has to be hidden first for
    // the line to be worked out anew.
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->lastCheckedLabel()->text(), QStringLiteral("Last checked: 5 minutes ago"));
}

TEST_F(UpdatesPanelTest, TheButtonFollowsTheUpdaterAndTheStatusLineTheCheck)
{
    auto panel = makePanel();
    EXPECT_TRUE(panel->checkButton()->isEnabled());
    // `isHidden` asks about the label's own state, whether or not its parents are on screen.
    EXPECT_TRUE(panel->statusLabel()->isHidden());

    updater.setCanCheckForUpdates(false);
    // Lets a change that was posted to the event loop reach the button before its state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->checkButton()->isEnabled());
    updater.setCanCheckForUpdates(true);
    QCoreApplication::processEvents();
    // Stops here on failure, because `click()` does nothing on a disabled button and every later
    // expectation would fail for that reason alone.
    ASSERT_TRUE(panel->checkButton()->isEnabled());

    // This updater only counts the request and leaves the check open until `endCheck`, which is
    // why the text in between can be seen.
    panel->checkButton()->click();
    EXPECT_EQ(updater.userCheckCount, 1);
    EXPECT_FALSE(panel->statusLabel()->isHidden());
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Checking…"));

    // The reason comes from the network or the feed: it is shown as it is, never as markup.
    const QString reason = QStringLiteral("The update server answered <b>Maintenance</b> &amp; left.");
    updater.endCheck({platform::UpdateCheckOutcome::Kind::failed, reason});
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Check failed: ") + reason);
    // `text()` gives back the raw string in any format, so only the format shows that the tags and
    // `&amp;` are not interpreted.
    EXPECT_EQ(panel->statusLabel()->textFormat(), Qt::PlainText);
}

// What the panel says once the check the user started has ended, as the updater tells it:
// a failure with its reason, or a completed check, which is also the last check.
TEST_F(UpdatesPanelTest, TheStatusAndTheLastCheckLinesFollowHowTheCheckEnded)
{
    // One `arg` call fills both `%1` places, so title and version always agree.
    const QString item = QStringLiteral("<item><title>%1</title><q:version>%1</q:version></item>");
    const auto feed = [&](const QString& version) {
        return (QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                               "xmlns:q=\"https://quillorna.app/xmlns/appcast\"><channel>")
            + item.arg(version) + QStringLiteral("</channel></rss>"))
            .toUtf8();
    };
    testing_support::LocalHttpServer server;
    ASSERT_TRUE(server.listen());
    // Each checker below runs as version 2.0, so 2.0 is no update, 2.1 is one, and the 503 answer
    // makes the check fail.
    server.serve("/current.xml", {.body = feed("2.0")});
    server.serve("/newer.xml", {.body = feed("2.1")});
    server.serve("/down.xml", {.status = 503});
    const QString never = QStringLiteral("Last checked: never (will check on next launch)");
    const QString justNow = quillorna::lastCheckedDescription(clock.now(), clock.now());
    // Were the two texts equal, the `recorded` column could not tell a stored check from a missing
    // one.
    ASSERT_NE(justNow, never);
    struct Case {
        const char* name;
        const char* feedPath;
        // The single entry the window must have recorded. It tells the two completed checks apart,
        // as their status text is the same.
        QString window;
        QString status;
        bool recorded;
    };
    const Case cases[] = {
        {"failure", "/down.xml", "failed The update server answered with HTTP status 503.",
            "Check failed: The update server answered with HTTP status 503.", false},
        {"completed with no update", "/current.xml", "up to date 2.0",
            quillorna::CheckForUpdatesViewModel::completionText, true},
        {"completed with an update", "/newer.xml", "update 2.1", quillorna::CheckForUpdatesViewModel::completionText,
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case, so that a check recorded by one case cannot replace the
        // "never" the next one starts from.
        platform::InMemoryUserDefaults defaults;
        testing_support::RecordingUpdateWindow window;
        platform::AppcastUpdater checker(
            {server.baseUrl().resolved(QUrl(c.feedPath)), QStringLiteral("2.0"), QStringLiteral("6.1")}, defaults,
            clock, window);
        quillorna::CheckForUpdatesViewModel checking(checker, desktop);
        UpdatesView panel(checking, *settings, checker, [this] { return clock.now(); });
        panel.show();
        ASSERT_EQ(panel.lastCheckedLabel()->text(), never);

        panel.checkButton()->click();
        // The answer comes over a real local connection, so the event loop has to run until the
        // window has been told the result.
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !window.shown.isEmpty(); }));
        EXPECT_EQ(window.shown, QStringList {c.window});
        EXPECT_EQ(panel.statusLabel()->text(), c.status);
        EXPECT_FALSE(panel.statusLabel()->isHidden());
        EXPECT_EQ(panel.lastCheckedLabel()->text(), c.recorded ? justNow : never);
    }
}

TEST_F(UpdatesPanelTest, EachChangeOfTheBetaSwitchAsksForOneBackgroundCheck)
{
    auto panel = makePanel();
    // Counted from here, so that a check asked for while the panel was being built would not
    // matter.
    const int before = updater.backgroundCheckCount;
    panel->betaSwitch()->click();
    EXPECT_TRUE(settings->receiveBetaUpdates());
    EXPECT_EQ(updater.backgroundCheckCount, before + 1);
    panel->betaSwitch()->click();
    EXPECT_FALSE(settings->receiveBetaUpdates());
    EXPECT_EQ(updater.backgroundCheckCount, before + 2);
}

TEST_F(UpdatesPanelTest, TheHistoryEndsWithTheRunningVersionAndOnlyTheNewestIsLatest)
{
    const QList<quillorna::Release>& releases = quillorna::releaseHistory();
    // A new release raises this number, and the two other counts of 19 below with it.
    ASSERT_EQ(releases.size(), 19);
    // Raising the build's version without adding an entry at the top of the history fails here.
    EXPECT_EQ(releases.first().version, platform::AppVersion::current().shortVersion);
    EXPECT_EQ(releases.first().changes.size(), 3);
    EXPECT_EQ(releases.at(1).version, QStringLiteral("3.14.3"));
    EXPECT_EQ(releases.last().version, QStringLiteral("3.7"));
    EXPECT_EQ(releases.last().date, QStringLiteral("May 6, 2026"));
    QSet<QString> versions;
    for (const quillorna::Release& release : releases) {
        versions.insert(release.version);
        EXPECT_GE(release.changes.size(), 1);
        EXPECT_LE(release.changes.size(), 4);
        // A set drops duplicates, so equal sizes mean that no change is listed twice within a
        // release.
        EXPECT_EQ(QSet<QString>(release.changes.cbegin(), release.changes.cend()).size(), release.changes.size());
        for (const QString& change : release.changes) {
            EXPECT_LT(change.size(), 150) << change.toStdString();
        }
    }
    EXPECT_EQ(versions.size(), 19);

    auto panel = makePanel();
    // A count of one, together with the first card being latest, rules out the mark on any other
    // card.
    int latest = 0;
    for (const quillorna::ReleaseCard* card : panel->releaseCards()) {
        latest += card->isLatest() ? 1 : 0;
    }
    EXPECT_EQ(panel->releaseCards().size(), 19);
    EXPECT_EQ(latest, 1);
    EXPECT_TRUE(panel->releaseCards().first()->isLatest());
}

TEST_F(UpdatesPanelTest, TheSidebarTheAboutPageAndTheUpdateCheckReportTheOneVersionOfTheBuild)
{
    const platform::AppVersion& running = platform::AppVersion::current();
    // The version is optional and is dereferenced on the next line, so the test must stop if it is
    // absent.
    ASSERT_TRUE(running.shortVersion);
    const QString version = *running.shortVersion;

    EXPECT_EQ(quillorna::sidebarVersionLabel(), "v" + version);
    auto panel = makePanel();
    // The label is looked up by its object name, which therefore has to stay "aboutVersion".
    EXPECT_EQ(panel->findChild<QLabel*>("aboutVersion")->text(), "Quillorna v" + version);
    EXPECT_EQ(quillorna::supportVersionLine(running), "v" + running.withBuildNumber());
    // The search goes through all descendants, so a question mark in any label under the panel
    // fails this, not just one in a version.
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("?")) << "no unknown build number: " << label->text().toStdString();
    }

    // The check compares and announces that same version: a feed whose newest release is
    // this one has nothing newer.
    platform::AppcastUpdater::Configuration configuration = platform::AppcastUpdater::standardConfiguration();
    EXPECT_EQ(configuration.currentVersion, version);
    testing_support::LocalHttpServer server;
    ASSERT_TRUE(server.listen());
    const QString item = QStringLiteral("<item><title>%1</title><q:version>%1</q:version></item>");
    // The feed lists 3.14.3 first and the running version last. Neither is newer than the build,
    // so the result must be "up to date".
    server.serve("/appcast.xml",
        {.body = (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\" "
                                 "xmlns:q=\"https://quillorna.app/xmlns/appcast\"><channel><title>Quillorna</title>")
             + item.arg("3.14.3") + item.arg(version) + QStringLiteral("</channel></rss>"))
                     .toUtf8()});
    // Only the feed address is replaced. The rest of the standard configuration stays, so the
    // version compared is the build's own.
    configuration.feedUrl = server.baseUrl();
    configuration.feedUrl.setPath("/appcast.xml");
    platform::InMemoryUserDefaults defaults;
    testing_support::RecordingUpdateWindow window;
    platform::AppcastUpdater checker(configuration, defaults, clock, window);
    checker.checkForUpdates();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !window.shown.isEmpty(); }));
    EXPECT_EQ(window.shown, QStringList {"up to date " + version});
    // Must hold before `front()` is called, which needs a non-empty list. It also shows that one
    // check makes one request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().headers.value("user-agent"), "Quillorna/" + version.toUtf8() + " (Linux)");
}

}  // namespace
