/*
 * Shows the settings window, its Connections page and its About page, saves pictures of them and
 * checks what can be read from their widgets. The window tests build AppSettings from in-memory
 * defaults and recording doubles, then reach the pages through SettingsView. The Connections tests
 * bring their own key store, services and endpoints, bundled in KeyServices, so that each key
 * state can be brought about on purpose. Settings and services are declared before the widgets
 * that use them, so the widgets are destroyed first.
 */
#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "LayoutFaults.h"
#include "WalkNotes.h"
#include "support/Screenshots.h"

#include "app/SettingsWindow.h"
#include "settings/AppSettings.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/SettingsView.h"

#include "pipeline/ApiKeyAccounts.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "support/LocalHttpServer.h"
#include "support/ServiceReplies.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/QtDesktopApplication.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using testing_support::DesktopTest;

class SettingsWindowOnDesktopTest : public DesktopTest
{
protected:
    // GoogleTest builds a new fixture object for each test, so nothing one test writes to these is
    // seen by the next.
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
};

TEST_F(SettingsWindowOnDesktopTest, WindowOpensOnTheDictationTab)
{
    quillorna::AppSettings settings(defaults, updater, application);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();

    const QImage shot = shoot(*window);
    ASSERT_FALSE(shot.isNull());
    // A lower bound only: a picture wider than 750 passes too.
    EXPECT_GE(shot.width(), 750);
    EXPECT_TRUE(testing_support::saveScreenshot(QPixmap::fromImage(shot), "settings-window"));
    EXPECT_EQ(window->findChild<quillorna::SettingsView*>()->selectedTab(), quillorna::SettingsTab::dictation);
}

// Every tab's page as the window hosts it, for a person to look at.
TEST_F(SettingsWindowOnDesktopTest, EveryTabShowsItsPageInTheDetailPane)
{
    quillorna::AppSettings settings(defaults, updater, application);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);

    // Each page in the light scheme, then in the dark one.
    platform::QtDesktopApplication desktop;
    for (const bool dark : {false, true}) {
        // The light pass sends nullopt, which sets no scheme, rather than naming a light one.
        desktop.setAppearance(dark ? std::optional(platform::ColorScheme::Dark) : std::nullopt);
        for (const quillorna::SettingsTab tab : quillorna::allCases<quillorna::SettingsTab>()) {
            view->selectTab(tab);
            QWidget* page = view->currentPage();
            ASSERT_NE(page, nullptr);
            const QImage shot = shoot(*window);
            // A widget's geometry is given in its parent's coordinates, so equality with the
            // pane's rect means that the page starts at the pane's corner and fills it.
            EXPECT_EQ(page->geometry(), view->detailPane()->rect()) << quillorna::rawValue(tab).toStdString();
            // Without the suffix the dark pass would write over the pictures of the light one, as
            // both use the same tab places.
            const QString scheme = dark ? QStringLiteral("-dark") : QString();
            EXPECT_TRUE(shot.save(
                screenshotPath(QStringLiteral("settings-tab-%1%2.png").arg(testing_support::tabPlace(tab), scheme))));
        }
    }
    // Back to no set scheme, so that the dark one isn't left in force after the loop.
    desktop.setAppearance(std::nullopt);
}

// The Connections page with keys in every state: stored, missing, refused by a test.
TEST_F(SettingsWindowOnDesktopTest, ConnectionsPageShowsEveryKeyState)
{
    platform::InMemoryKeyStore keys;
    platform::InMemoryUserDefaults languageModelDefaults;
    testing_support::LocalHttpServer server;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints endpoints = testing_support::localEndpoints(testing_support::listening(server));
    // Deepgram's REST calls go to the local address made for DeepL's paid service, so the key test
    // below meets the reply served for /v1/projects.
    endpoints.deepgramRest = endpoints.deepLPaid;
    quillorna::LLMService languageModels(languageModelDefaults, keys, network, endpoints);
    quillorna::TranslationService translation(keys, network, endpoints);
    const quillorna::KeyServices services {keys, languageModels, translation, network, endpoints};
    const QString app = quillorna::apiKeys::appService();
    // Three accounts get a key before the page is built; a row whose account isn't planted finds
    // none, which gives the missing state.
    keys.plant(app, quillorna::apiKeys::languageModelAccount("openai"), "sk-proj-0123456789abcdef");
    keys.plant(app, quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    keys.plant(app, quillorna::apiKeys::deepLAccount(), "0123456789abcdef:fx");
    // 401 is HTTP's answer to credentials that aren't accepted, which gives the refused state.
    server.serve("/v1/projects", testing_support::jsonResponse(401, "{}"));

    quillorna::AppSettings settings(defaults, updater, application);
    quillorna::SettingsPages pages = quillorna::allSettingsPages();
    // Replaces just the Connections page, so that it works on the services above. The factory
    // captures them by reference, so they must live as long as it can be called.
    pages.setFactory(quillorna::SettingsTab::connections,
        [&](quillorna::AppSettings&) { return new quillorna::ConnectionsSettingsView(services); });
    // The window is put together by hand because SettingsView has to be given the changed pages;
    // without margins the view covers all of it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillorna Settings"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new quillorna::SettingsView(settings, quillorna::SettingsTab::connections, pages, &window));
    window.resize(750, 520);
    window.show();

    auto* page = window.findChild<quillorna::ConnectionsSettingsView*>();
    ASSERT_NE(page, nullptr);
    const QList<quillorna::APIKeyRow*> rows = page->rows();
    // Also guards the index below: row 1 is Deepgram's, as the message checked at the end shows.
    ASSERT_EQ(rows.size(), 10);
    rows[1]->model().test();
    // The result arrives through the event loop. Going on without it would leave it out of the
    // picture and read an empty optional in the last check.
    ASSERT_TRUE(waitFor([&] { return rows[1]->model().testResult().has_value(); }));

    const QImage shot = shoot(window);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(screenshotPath("connections-page.png")));
    // The whole page, as far as it scrolls.
    EXPECT_TRUE(page->widget()->grab().save(screenshotPath("connections-page-full.png")));
    EXPECT_EQ(rows[1]->model().testResult()->message, "Deepgram returned HTTP 401");
}

// While the keyring has not answered yet, every key row says so, whole, in either scheme,
// and offers neither Add nor Remove; its answer brings the usual rows.
TEST_F(SettingsWindowOnDesktopTest, ConnectionsPageWhileTheKeyringIsBeingRead)
{
    platform::InMemoryKeyStore keys;
    platform::InMemoryUserDefaults languageModelDefaults;
    QNetworkAccessManager network;
    const quillorna::ServiceEndpoints endpoints = testing_support::localEndpoints(testing_support::refusingOrigin());
    quillorna::LLMService languageModels(languageModelDefaults, keys, network, endpoints);
    quillorna::TranslationService translation(keys, network, endpoints);
    const quillorna::KeyServices services {keys, languageModels, translation, network, endpoints};
    // Must come before the page is built: its reads then stay unanswered until releaseReads(),
    // which holds the rows in their waiting state for both schemes.
    keys.holdReads();

    quillorna::ConnectionsSettingsView page(services);
    page.resize(565, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    platform::QtDesktopApplication desktop;
    for (const bool dark : {false, true}) {
        desktop.setAppearance(dark ? std::optional(platform::ColorScheme::Dark) : std::nullopt);
        // Lets the event loop run, so that the rows have taken on the new scheme before their
        // colours are checked.
        QTest::qWait(100);
        for (quillorna::APIKeyRow* row : page.rows()) {
            // A provider that needs no key has nothing to wait for from the keyring, so the
            // waiting text isn't expected of it.
            if (!row->model().provider().needsKey()) {
                continue;
            }
            SCOPED_TRACE(row->model().name().toStdString());
            const QLabel* status = row->statusLabel();
            EXPECT_EQ(status->text(), QStringLiteral("Reading the keyring\u2026"));
            // The text must fit on one line inside the label: a text 150 pixels wide passes in a
            // label with 150 to spare and fails with 149.
            EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());
            EXPECT_FALSE(row->addButton()->isVisible());
            EXPECT_FALSE(row->removeButton()->isVisible());
        }
        // Compared with an empty list, rather than tested for emptiness, so that a failure prints
        // the faults themselves.
        EXPECT_EQ(testing_support::layoutFaults(page), QStringList {});
        EXPECT_EQ(testing_support::colourFaults(page), QStringList {});
        EXPECT_TRUE(shoot(page).save(screenshotPath(
            QStringLiteral("connections-reading-keyring%1.png").arg(dark ? QStringLiteral("-dark") : QString()))));
    }
    desktop.setAppearance(std::nullopt);

    keys.releaseReads();
    // The store is empty, so the usual look of the first row is the one that offers Add. The
    // answer is waited for, as the row may change only once events are handled.
    EXPECT_TRUE(waitFor([&] { return page.rows().first()->addButton()->isVisible(); }));
}

}  // namespace

namespace {

// Adds nothing to DesktopTest; it gives the About page a suite name of its own.
class AboutPageOnDesktopTest : public testing_support::DesktopTest
{
};

TEST_F(AboutPageOnDesktopTest, ThePageIsDrawnWithoutLayoutFaults)
{
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings(defaults, updater, application);
    // The test owns the page, which has no parent to delete it; declared after the settings, it is
    // deleted before them.
    std::unique_ptr<QWidget> page(quillorna::makeAboutSettingsPage(settings));
    page->setWindowTitle("About");
    page->resize(580, 700);
    page->show();
    const QImage shot = shoot(*page);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(screenshotPath("about-page.png")));
    const QStringList faults = testing_support::layoutFaults(*page);
    // Joined by line breaks, so a failure lists one fault to a line.
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

}  // namespace
