/*
 * Drives whole update checks against an HTTP server on this computer, with a clock that moves only
 * when told to, user defaults in memory and a window that writes down what it was asked to show. A
 * check that sends a request ends in the event loop, so the tests start it and then run the loop
 * until the window, a hook or an observer has been called. What they look at afterwards is the
 * window's list of texts, the recorded check date, the requests the server saw and the work still
 * pending on the clock. The rules for feed addresses and update links are tested by direct calls.
 */
#include "platform/updates/AppcastUpdater.h"
#include "platform/updates/UpdateLinks.h"

#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/FloodingHttpServer.h"
#include "support/LocalHttpServer.h"
#include "support/ProcessSample.h"
#include "support/RecordingUpdateWindow.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <thread>

#include <gtest/gtest.h>

using namespace platform;
using testing_support::LocalHttpServer;
using testing_support::RecordingUpdateWindow;

namespace {

// Seen from version 3.0.0 on system 6.1, the answer is 3.2.0: the beta needs its channel allowed,
// and 4.0.0 asks for system 99.0. With the beta channel allowed it becomes 3.3.0-beta.1. Tests for
// an up-to-date program therefore configure 3.2.0 or higher as the running version.
const QByteArray releasesFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:q="https://quillorna.app/xmlns/appcast"><channel><title>Quillorna</title>
  <item><title>3.1.0</title><link>http://127.0.0.1/download/3.1.0</link><q:version>3.1.0</q:version></item>
  <item><title>3.2.0</title><link>http://127.0.0.1/download/3.2.0</link><q:version>3.2.0</q:version>
    <q:releaseNotesLink>http://127.0.0.1/notes/3.2.0</q:releaseNotesLink></item>
  <item><title>3.3.0 beta</title><q:version>3.3.0-beta.1</q:version><q:channel>beta</q:channel></item>
  <item><title>4.0.0</title><q:version>4.0.0</q:version><q:minimumSystemVersion>99.0</q:minimumSystemVersion></item>
</channel></rss>)";

// GoogleTest builds a new fixture for each test, so stored dates, shown texts and served pages
// never pass from one test to the next. Within a test, updaters share them, which the test of the
// relaunched updater relies on and the table tests have to clear between rows.
class AppcastUpdaterTest : public ::testing::Test
{
protected:
    // The server has to listen before baseUrl can name its port. A fatal failure here keeps the
    // test body from running without a server.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.serve("/appcast.xml", {.body = releasesFeed});
    }

    // Builds an updater for version 3.0.0 on system 6.1.0; tests that need another running version
    // construct their own. The path selects which page of the local server acts as the feed.
    std::unique_ptr<AppcastUpdater> makeUpdater(const QString& path = QStringLiteral("/appcast.xml"))
    {
        QUrl url = server.baseUrl();
        url.setPath(path);
        return std::make_unique<AppcastUpdater>(
            AppcastUpdater::Configuration {url, QStringLiteral("3.0.0"), QStringLiteral("6.1.0")}, defaults, clock,
            window);
    }

    // The count is the total in window.shown, not the number of new entries. A test that has
    // already seen one text must wait for two, or clear the list first; otherwise the wait ends at
    // once on the old entry.
    bool waitForWindow(int count = 1)
    {
        return testing_support::runEventLoopUntil([&] { return window.shown.size() >= count; });
    }

    // Updaters are locals of the test body and are destroyed before these members, so the
    // defaults, clock and window they were given outlive them.
    LocalHttpServer server;
    InMemoryUserDefaults defaults;
    FakeClock clock;
    RecordingUpdateWindow window;
};

TEST_F(AppcastUpdaterTest, AUserCheckShowsTheNewestStableReleaseAndRecordsTheCheck)
{
    const auto updater = makeUpdater();
    EXPECT_FALSE(updater->lastUpdateCheckDate().has_value());
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(window.shown, QStringList {"update 3.2.0"});
    EXPECT_EQ(window.lastUpdate->downloadLink, QUrl("http://127.0.0.1/download/3.2.0"));
    EXPECT_EQ(window.lastUpdate->releaseNotesLink, QUrl("http://127.0.0.1/notes/3.2.0"));
    // The update carries the address of its feed because isOpenableUpdateLink judges a link by the
    // feed it came from.
    EXPECT_EQ(window.lastUpdate->feedUrl, server.baseUrl().resolved(QUrl("/appcast.xml")));
    // Exact equality holds because the fake clock stands still unless a test advances it.
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());
    EXPECT_TRUE(updater->canCheckForUpdates());
    ASSERT_EQ(server.requests().size(), 1u);
    // The user agent names the running version from the configuration, not the version on offer.
    EXPECT_TRUE(server.requests().front().headers.value("user-agent").startsWith("Quillorna/3.0.0"));
}

TEST_F(AppcastUpdaterTest, TheBetaReleaseIsOfferedOnlyWhileTheChannelIsAllowed)
{
    const auto updater = makeUpdater();
    bool beta = true;
    // The hook captures the flag by reference and is asked anew for each check. Changing the flag
    // between the two checks is enough to go from the beta back to 3.2.0, without a new updater.
    updater->setAllowedChannelsHook([&] { return beta ? QSet<QString> {"beta"} : QSet<QString> {}; });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow(1));
    beta = false;
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow(2));
    EXPECT_EQ(window.shown, (QStringList {"update 3.3.0-beta.1", "update 3.2.0"}));
}

TEST_F(AppcastUpdaterTest, TheRunningNewestVersionIsUpToDate)
{
    // With 3.2.0 running, the item of the same version is not newer, and the two above it are
    // ruled out by channel and system. A user check still has to answer, so the window shows that
    // the program is up to date.
    auto updater = std::make_unique<AppcastUpdater>(
        AppcastUpdater::Configuration {server.baseUrl().resolved(QUrl("/appcast.xml")), "3.2.0", "6.1"}, defaults,
        clock, window);
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(window.shown, QStringList {"up to date 3.2.0"});
}

TEST_F(AppcastUpdaterTest, AFailedUserCheckSaysWhyAndRecordsNoCheck)
{
    // Listening briefly makes the system hand out a free port; once the server is closed, nothing
    // answers there and a connection is refused. A fixed port number might be in use on the test
    // machine.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    server.serve("/broken.xml", {.body = "<rss><channel><item>"});
    server.serve("/page.html", {.body = "<html><body>Maintenance</body></html>"});
    struct Case {
        QUrl feed;
        QString reason;
    };
    // The rows fail at different stages: reading the XML, recognising the feed, the HTTP status
    // and the connection itself. Each has its own sentence, so a user can tell a broken feed from
    // an unreachable server.
    const Case cases[] = {
        {server.baseUrl().resolved(QUrl("/broken.xml")), "failed The update feed is not valid XML ("},
        {server.baseUrl().resolved(QUrl("/page.html")), "failed The update feed is not an RSS feed."},
        {server.baseUrl().resolved(QUrl("/missing.xml")), "failed The update server answered with HTTP status 404."},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(refusedPort)),
            "failed The update server could not be reached: Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed.toString().toStdString());
        // The window is shared by the rows, so without this the wait would end at once on the
        // previous row's text.
        window.shown.clear();
        AppcastUpdater updater({c.feed, "3.0.0", "6.1"}, defaults, clock, window);
        updater.checkForUpdates();
        ASSERT_TRUE(waitForWindow());
        ASSERT_EQ(window.shown.size(), 1);
        EXPECT_TRUE(window.shown.front().startsWith(c.reason)) << window.shown.front().toStdString();
        EXPECT_TRUE(updater.canCheckForUpdates());
        // The defaults are shared as well, so this also shows that no earlier row left a date
        // behind.
        EXPECT_FALSE(updater.lastUpdateCheckDate().has_value());
    }
}

// Each check, user or background, tells its observers how it ended; a completed one has
// recorded its date by then, a failed one has not.
TEST_F(AppcastUpdaterTest, EachCheckReportsHowItEnded)
{
    using Kind = UpdateCheckOutcome::Kind;
    struct Case {
        const char* name;
        const char* feedPath;
        QString currentVersion;
        bool userInitiated;
        UpdateCheckOutcome outcome;
    };
    const Case cases[] = {
        {"failure", "/missing.xml", "3.0.0", true, {Kind::failed, "The update server answered with HTTP status 404."}},
        {"completed with no update", "/appcast.xml", "3.2.0", true, {Kind::upToDate, {}}},
        {"completed with an update", "/appcast.xml", "3.0.0", true, {Kind::updateAvailable, {}}},
        {"background failure", "/missing.xml", "3.0.0", false,
            {Kind::failed, "The update server answered with HTTP status 404."}},
        {"background with no update", "/appcast.xml", "3.2.0", false, {Kind::upToDate, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own defaults, because a completed check stores its date. With shared
        // defaults the background failure would find the date of the rows before it and seem to
        // have recorded one.
        InMemoryUserDefaults freshDefaults;
        AppcastUpdater updater(
            {server.baseUrl().resolved(QUrl(c.feedPath)), c.currentVersion, "6.1"}, freshDefaults, clock, window);
        std::vector<std::optional<UpdateCheckOutcome>> reported;
        std::vector<bool> recordedWhenReported;
        // The observer is called on subscribing with the present value, which is empty, and again
        // when the check ends. That is why the wait below is for two reports.
        const auto subscription
            = updater.observeLastCheckOutcome([&](const std::optional<UpdateCheckOutcome>& outcome) {
                  reported.push_back(outcome);
                  // The date is read inside the callback, not afterwards, so the test fixes the
                  // order: the date is stored first and the observers are told second.
                  recordedWhenReported.push_back(updater.lastUpdateCheckDate().has_value());
              });
        if (c.userInitiated) {
            updater.checkForUpdates();
        } else {
            updater.checkForUpdatesInBackground();
        }
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return reported.size() == 2; }));
        EXPECT_EQ(reported.front(), std::nullopt) << "nothing before the first check";
        EXPECT_EQ(reported.back(), c.outcome);
        // A check with or without an update counts as completed and has its date; a failed one has
        // none, so a later look at the date cannot mistake it for a success.
        EXPECT_EQ(recordedWhenReported.back(), c.outcome.completed());
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
}

TEST_F(AppcastUpdaterTest, ABackgroundCheckIsSilentUnlessItFindsAnUpdate)
{
    const auto updater = makeUpdater("/missing.xml");
    int finishes = 0;
    // A silent check leaves nothing in the window to wait for, so the second hook, called when the
    // check is over, serves as the signal. The first hook, for a window about to be shown, is left
    // empty.
    updater->setWindowHooks(nullptr, [&] { ++finishes; });
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return finishes == 1; }));

    // Version 9.0 is above all items in the feed, so this check succeeds and finds nothing, the
    // other case that must stay silent.
    auto upToDate = std::make_unique<AppcastUpdater>(
        AppcastUpdater::Configuration {server.baseUrl().resolved(QUrl("/appcast.xml")), "9.0", "6.1"}, defaults, clock,
        window);
    upToDate->setWindowHooks(nullptr, [&] { ++finishes; });
    upToDate->checkForUpdatesInBackground();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return finishes == 2; }));
    // Looked at only after both finish hooks have run, so a window shown late by either check
    // would be seen.
    EXPECT_TRUE(window.shown.isEmpty());

    const auto found = makeUpdater();
    found->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(window.shown, QStringList {"update 3.2.0"});
}

TEST_F(AppcastUpdaterTest, TheWindowHooksSurroundAShownUpdate)
{
    const auto updater = makeUpdater();
    QStringList events;
    // The first hook notes how many texts the window holds at that moment. A 0 proves that it runs
    // before the update is shown; afterwards it would be 1.
    updater->setWindowHooks(
        [&] { events << "will show " + QString::number(window.shown.size()); }, [&] { events << "finished"; });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(events, QStringList {"will show 0"});
    // For a shown update the check is finished when its window closes, not when the feed has been
    // read, so the second hook must not have run before this line.
    window.close();
    EXPECT_EQ(events, (QStringList {"will show 0", "finished"}));
}

TEST_F(AppcastUpdaterTest, CanCheckIsFalseWhileACheckRunsAndASecondCheckStartsNothing)
{
    // The server keeps the answer back until release, which holds the check open for as long as
    // the test needs.
    server.hold("/appcast.xml");
    const auto updater = makeUpdater();
    std::vector<bool> published;
    const auto subscription
        = updater->observeCanCheckForUpdates([&](const bool& canCheck) { published.push_back(canCheck); });
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Waits until the request has arrived, so the next two calls certainly meet a running check.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    updater->checkForUpdates();
    updater->checkForUpdatesInBackground();
    server.release("/appcast.xml");
    ASSERT_TRUE(waitForWindow());
    // The first value is reported on subscribing, the false when the check starts and the last
    // true when it ends. The two calls in between add no values, and the single request shows that
    // they were dropped and not queued.
    EXPECT_EQ(published, (std::vector {true, false, true}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(window.shown.size(), 1);
}

TEST_F(AppcastUpdaterTest, TheLastCheckIsKeptInTheUserDefaultsAndCanBeForgotten)
{
    {
        // The inner block destroys the updater, as quitting the program would. The next updater
        // can then know the date only from the defaults.
        const auto updater = makeUpdater();
        updater->checkForUpdatesInBackground();
        ASSERT_TRUE(waitForWindow());
    }
    EXPECT_EQ(defaults.date(AppcastUpdater::lastCheckKey), clock.now());
    const auto relaunched = makeUpdater();
    EXPECT_EQ(relaunched->lastUpdateCheckDate(), clock.now());
    relaunched->resetLastUpdateCheckDate();
    EXPECT_FALSE(relaunched->lastUpdateCheckDate().has_value());
    // Forgetting removes the key itself, so no empty or zero date is left to be read as a check.
    EXPECT_FALSE(defaults.contains(AppcastUpdater::lastCheckKey));
}

TEST_F(AppcastUpdaterTest, AutomaticChecksRunOnceADayWhileSwitchedOn)
{
    const auto updater = makeUpdater();
    // With no check on record, switching on does not check at once: the first one is due a full
    // day later, after the 23 hours and the one hour advanced below.
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    clock.advance(std::chrono::hours(23));
    EXPECT_TRUE(server.requests().empty());
    clock.advance(std::chrono::hours(1));
    ASSERT_TRUE(waitForWindow(1));
    window.close();
    clock.advance(std::chrono::hours(24));
    ASSERT_TRUE(waitForWindow(2));
    EXPECT_EQ(server.requests().size(), 2u);

    // Switching off must also cancel the check already planned for the next day. The 48 hours
    // would otherwise start one, and the pending count of 0 shows that nothing is left waiting on
    // the clock.
    updater->setAutomaticallyChecksForUpdates(false);
    clock.advance(std::chrono::hours(48));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AppcastUpdaterTest, AFeedTooLargeOrTooSlowEndsTheCheckWithItsReasonAndCheckingIsPossibleAgain)
{
    using Stream = LocalHttpServer::Stream;
    struct Case {
        const char* name;
        LocalHttpServer::Response feed;
        QString reason;
        // How far the check's fake clock is moved once the feed has begun to arrive.
        std::chrono::seconds wait {0};
    };
    // The first row announces no length, so the limit has to be applied to the bytes as they
    // arrive; the second goes one byte past it in a body of known length. The third sends a byte
    // every two seconds, about 30 in a minute, and so is never idle for long: only a deadline for
    // the whole check ends it.
    const Case cases[] = {
        {"50 MB sent without a length", {.stream = Stream {QByteArray(64 * 1024, ' '), 50'000'000}},
            "failed The update feed is too large."},
        {"a length past the limit announced", {.body = QByteArray(AppcastUpdater::maximumFeedBytes + 1, ' ')},
            "failed The update feed is too large."},
        {"a byte every two seconds", {.stream = Stream {QByteArray(" "), -1, std::chrono::milliseconds(2000)}},
            "failed The update server did not send the update feed within 60 seconds.", AppcastUpdater::checkDeadline},
    };
    const qint64 pid = QCoreApplication::applicationPid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.shown.clear();
        server.serve("/endless.xml", c.feed);
        const auto updater = makeUpdater("/endless.xml");
        const long rssBefore = testing_support::sampleProcess(pid).rssKiB;
        // The server counts its streamed bytes across all rows, so the amount for this row is a
        // difference.
        const qint64 streamedBefore = server.streamedBytes();
        updater->checkForUpdates();
        // The clock may move only once the transfer has begun, so that the deadline strikes in the
        // middle of it. The body of the second row is not streamed, so there the wait ends with
        // the window.
        ASSERT_TRUE(testing_support::runEventLoopUntil(
            [&] { return !window.shown.isEmpty() || server.streamedBytes() > streamedBefore; }));
        clock.advance(c.wait);
        ASSERT_TRUE(waitForWindow());
        EXPECT_EQ(window.shown, QStringList {c.reason});
        // The bound lies well below the 50 MB on offer but above the feed limit, because bytes
        // already in the socket buffers count as sent.
        EXPECT_LT(server.streamedBytes() - streamedBefore, 16'000'000) << "the transfer was cut off";
        if (testing_support::memoryFiguresHold) {
            EXPECT_LT(testing_support::sampleProcess(pid).rssKiB - rssBefore, 12 * 1024) << "KiB of memory taken";
        }
        EXPECT_TRUE(updater->canCheckForUpdates());
        EXPECT_FALSE(updater->lastUpdateCheckDate().has_value());
        EXPECT_EQ(clock.pendingWorkCount(), 0) << "no deadline is left behind";

        // Checking is possible again, and works.
        server.serve("/endless.xml", {.body = releasesFeed});
        window.close();
        updater->checkForUpdates();
        // The list was not cleared after the failure, so the successful check adds the second
        // entry.
        ASSERT_TRUE(waitForWindow(2));
        EXPECT_EQ(window.shown.back(), "update 3.2.0");
        window.close();
        // The successful check has stored a date in the shared defaults, and the next row expects
        // to find none after its failure.
        updater->resetLastUpdateCheckDate();
    }
}

TEST_F(AppcastUpdaterTest, AnEndlessFeedCostsAboutTheLimitEvenWhileTheMainThreadIsBusy)
{
    testing_support::FloodingHttpServer flood;
    ASSERT_TRUE(flood.isListening());
    AppcastUpdater updater({flood.baseUrl().resolved(QUrl("/appcast.xml")), "3.0.0", "6.1"}, defaults, clock, window);
    // The peak is set back first, so that the figure covers this check and not the memory taken by
    // tests before it.
    testing_support::resetPeakResident();
    const long before = testing_support::peakResidentKiB();
    updater.checkForUpdates();
    // The pause below should fall into a running transfer, so the test first waits for the flood
    // to start.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return flood.sentBytes() > 0; }));
    // The main thread is busy for a while, as on a loaded machine; the network thread reads
    // on only as far as the reply may buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(window.shown, QStringList {"failed The update feed is too large."});
    if (testing_support::memoryFiguresHold) {
        // The limit is in bytes and the peak in KiB, hence the division by 1024. Three times the
        // limit leaves room for the copies in the network buffers and the feed data, but not for a
        // feed that piles up during the pause.
        EXPECT_LT(testing_support::peakResidentKiB() - before, 3 * AppcastUpdater::maximumFeedBytes / 1024)
            << "KiB of memory taken at the most";
    }
}

TEST_F(AppcastUpdaterTest, AFeedAddressThatIsNotHttpsIsRefusedWithoutARequest)
{
    // Refused are a local file, plain HTTP to another host, another scheme even on the loopback
    // address, a path without scheme, and no address at all.
    const QUrl refused[] = {
        QUrl("file:///tmp/appcast.xml"),
        QUrl("http://updates.example.com/appcast.xml"),
        QUrl("ftp://127.0.0.1/appcast.xml"),
        QUrl("/tmp/appcast.xml"),
        QUrl(),
    };
    for (const QUrl& feed : refused) {
        SCOPED_TRACE(feed.toString().toStdString());
        window.shown.clear();
        AppcastUpdater updater({feed, "3.0.0", "6.1"}, defaults, clock, window);
        updater.checkForUpdates();
        // There is no wait here: the refusal is shown before checkForUpdates returns, because no
        // request is sent whose end would have to be awaited.
        ASSERT_EQ(window.shown.size(), 1);
        EXPECT_EQ(window.shown.front(),
            "failed The update feed address " + feed.toDisplayString()
                + " is not allowed: it must start with https://.");
        EXPECT_TRUE(updater.canCheckForUpdates());
        window.close();
    }
    EXPECT_TRUE(server.requests().empty());

    EXPECT_TRUE(isAcceptableFeedUrl(QUrl("https://quillorna.app/updates/appcast.xml")));
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl("http://127.0.0.1:8123/appcast.xml")));
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl("http://[::1]:8123/appcast.xml")));
    EXPECT_TRUE(isAcceptableFeedUrl(QUrl("http://localhost/appcast.xml")));
    EXPECT_FALSE(isAcceptableFeedUrl(QUrl("http://127.0.0.1.example.com/appcast.xml")));
}

TEST(UpdateLinks, OnlyHttpsLinksOpenAndHttpOnlyFromAFeedOnThisComputer)
{
    const QUrl httpsFeed("https://quillorna.app/updates/appcast.xml");
    const QUrl loopbackFeed("http://127.0.0.1:8123/appcast.xml");
    struct Case {
        const char* link;
        bool fromHttpsFeed;
        bool fromLoopbackFeed;
    };
    // The two HTTP rows give different answers for the two feeds: a feed on this computer may
    // offer plain links, even to another host, while an HTTPS feed may not. Other schemes and bare
    // paths open from neither, and an HTTPS link still needs a host.
    const Case cases[] = {
        {"https://quillorna.app/download", true, true},
        {"http://127.0.0.1:8123/download", false, true},
        {"http://quillorna.app/download", false, true},
        {"file:///usr/bin/xterm", false, false},
        {"/usr/bin/xterm", false, false},
        {"javascript:alert(1)", false, false},
        {"smb://server/share/setup.exe", false, false},
        {"https:///no-host", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(isOpenableUpdateLink(QUrl(c.link), httpsFeed), c.fromHttpsFeed);
        EXPECT_EQ(isOpenableUpdateLink(QUrl(c.link), loopbackFeed), c.fromLoopbackFeed);
    }
}

TEST_F(AppcastUpdaterTest, TheFeedAddressComesFromTheEnvironmentWhenSet)
{
    // The variable belongs to the whole test process, so its value is kept and put back. qgetenv
    // gives a null array for an unset variable and an empty one for a variable set to nothing,
    // which isNull below tells apart.
    const QByteArray saved = qgetenv("QUILLORNA_APPCAST_URL");
    qputenv("QUILLORNA_APPCAST_URL", "http://127.0.0.1:8123/feed.xml");
    // EXPECT is used so that a mismatch does not leave the test before the variable is restored.
    EXPECT_EQ(AppcastUpdater::standardFeedUrl(), QUrl("http://127.0.0.1:8123/feed.xml"));
    qunsetenv("QUILLORNA_APPCAST_URL");
    EXPECT_EQ(AppcastUpdater::standardFeedUrl().scheme(), "https");
    if (!saved.isNull()) {
        qputenv("QUILLORNA_APPCAST_URL", saved);
    }
}

}  // namespace
