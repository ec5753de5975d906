#include "platform/updates/AppcastUpdater.h"

#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingUpdateWindow.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace platform;
using testing_support::LocalHttpServer;
using testing_support::RecordingUpdateWindow;

namespace {

const QByteArray releasesFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:q="https://quillorna.app/xmlns/appcast"><channel><title>Quillorna</title>
  <item><title>3.1.0</title><link>http://127.0.0.1/download/3.1.0</link><q:version>3.1.0</q:version></item>
  <item><title>3.2.0</title><link>http://127.0.0.1/download/3.2.0</link><q:version>3.2.0</q:version>
    <q:releaseNotesLink>http://127.0.0.1/notes/3.2.0</q:releaseNotesLink></item>
  <item><title>3.3.0 beta</title><q:version>3.3.0-beta.1</q:version><q:channel>beta</q:channel></item>
  <item><title>4.0.0</title><q:version>4.0.0</q:version><q:minimumSystemVersion>99.0</q:minimumSystemVersion></item>
</channel></rss>)";

class AppcastUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.serve("/appcast.xml", {.body = releasesFeed});
    }

    std::unique_ptr<AppcastUpdater> makeUpdater(const QString& path = QStringLiteral("/appcast.xml"))
    {
        QUrl url = server.baseUrl();
        url.setPath(path);
        return std::make_unique<AppcastUpdater>(
            AppcastUpdater::Configuration {url, QStringLiteral("3.0.0"), QStringLiteral("6.1.0")}, defaults, clock,
            window);
    }

    bool waitForWindow(int count = 1)
    {
        return testing_support::runEventLoopUntil([&] { return window.shown.size() >= count; });
    }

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
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());
    EXPECT_TRUE(updater->canCheckForUpdates());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests().front().headers.value("user-agent").startsWith("Quillorna/3.0.0"));
}

TEST_F(AppcastUpdaterTest, TheBetaReleaseIsOfferedOnlyWhileTheChannelIsAllowed)
{
    const auto updater = makeUpdater();
    bool beta = true;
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
    auto updater = std::make_unique<AppcastUpdater>(
        AppcastUpdater::Configuration {server.baseUrl().resolved(QUrl("/appcast.xml")), "3.2.0", "6.1"}, defaults,
        clock, window);
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(window.shown, QStringList {"up to date 3.2.0"});
}

TEST_F(AppcastUpdaterTest, AFailedUserCheckSaysWhyAndRecordsNoCheck)
{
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
    const Case cases[] = {
        {server.baseUrl().resolved(QUrl("/broken.xml")), "failed The update feed is not valid XML ("},
        {server.baseUrl().resolved(QUrl("/page.html")), "failed The update feed is not an RSS feed."},
        {server.baseUrl().resolved(QUrl("/missing.xml")), "failed The update server answered with HTTP status 404."},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(refusedPort)),
            "failed The update server could not be reached: Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed.toString().toStdString());
        window.shown.clear();
        AppcastUpdater updater({c.feed, "3.0.0", "6.1"}, defaults, clock, window);
        updater.checkForUpdates();
        ASSERT_TRUE(waitForWindow());
        ASSERT_EQ(window.shown.size(), 1);
        EXPECT_TRUE(window.shown.front().startsWith(c.reason)) << window.shown.front().toStdString();
        EXPECT_TRUE(updater.canCheckForUpdates());
        EXPECT_FALSE(updater.lastUpdateCheckDate().has_value());
    }
}

TEST_F(AppcastUpdaterTest, ABackgroundCheckIsSilentUnlessItFindsAnUpdate)
{
    const auto updater = makeUpdater("/missing.xml");
    int finishes = 0;
    updater->setWindowHooks(nullptr, [&] { ++finishes; });
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return finishes == 1; }));

    auto upToDate = std::make_unique<AppcastUpdater>(
        AppcastUpdater::Configuration {server.baseUrl().resolved(QUrl("/appcast.xml")), "9.0", "6.1"}, defaults, clock,
        window);
    upToDate->setWindowHooks(nullptr, [&] { ++finishes; });
    upToDate->checkForUpdatesInBackground();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return finishes == 2; }));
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
    updater->setWindowHooks(
        [&] { events << "will show " + QString::number(window.shown.size()); }, [&] { events << "finished"; });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(events, QStringList {"will show 0"});
    window.close();
    EXPECT_EQ(events, (QStringList {"will show 0", "finished"}));
}

TEST_F(AppcastUpdaterTest, CanCheckIsFalseWhileACheckRunsAndASecondCheckStartsNothing)
{
    server.hold("/appcast.xml");
    const auto updater = makeUpdater();
    std::vector<bool> published;
    const auto subscription
        = updater->observeCanCheckForUpdates([&](const bool& canCheck) { published.push_back(canCheck); });
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    updater->checkForUpdates();
    updater->checkForUpdatesInBackground();
    server.release("/appcast.xml");
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(published, (std::vector {true, false, true}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(window.shown.size(), 1);
}

TEST_F(AppcastUpdaterTest, TheLastCheckIsKeptInTheUserDefaultsAndCanBeForgotten)
{
    {
        const auto updater = makeUpdater();
        updater->checkForUpdatesInBackground();
        ASSERT_TRUE(waitForWindow());
    }
    EXPECT_EQ(defaults.date(AppcastUpdater::lastCheckKey), clock.now());
    const auto relaunched = makeUpdater();
    EXPECT_EQ(relaunched->lastUpdateCheckDate(), clock.now());
    relaunched->resetLastUpdateCheckDate();
    EXPECT_FALSE(relaunched->lastUpdateCheckDate().has_value());
    EXPECT_FALSE(defaults.contains(AppcastUpdater::lastCheckKey));
}

TEST_F(AppcastUpdaterTest, AutomaticChecksRunOnceADayWhileSwitchedOn)
{
    const auto updater = makeUpdater();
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

    updater->setAutomaticallyChecksForUpdates(false);
    clock.advance(std::chrono::hours(48));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(AppcastUpdaterTest, TheFeedAddressComesFromTheEnvironmentWhenSet)
{
    const QByteArray saved = qgetenv("QUILLORNA_APPCAST_URL");
    qputenv("QUILLORNA_APPCAST_URL", "http://127.0.0.1:8123/feed.xml");
    EXPECT_EQ(AppcastUpdater::standardFeedUrl(), QUrl("http://127.0.0.1:8123/feed.xml"));
    qunsetenv("QUILLORNA_APPCAST_URL");
    EXPECT_EQ(AppcastUpdater::standardFeedUrl().scheme(), "https");
    if (!saved.isNull()) {
        qputenv("QUILLORNA_APPCAST_URL", saved);
    }
}

}  // namespace
