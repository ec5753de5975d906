// The Connections page of the settings window against a Secret Service that owns its name
// on the bus and never answers, as a keyring stuck behind an unlock prompt does: the page
// is built and shown at once, the main thread keeps answering, and every key row says that
// the keyring does not answer instead of claiming that no key is stored.

#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/KeychainProvider.h"

#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/KeyService.h"
#include "platform/linux/LibsecretKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/MainThreadWatchdog.h"
#include "support/PrivateSecretService.h"
#include "support/ServiceReplies.h"
#include "support/SilentSecretService.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// A private bus whose org.freedesktop.secrets is the silent service; the key store and the
// services over it are made once the process talks to that bus.
class SilentKeyringConnectionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bus = std::make_unique<PrivateSecretService>(PrivateSecretService::Kind::busWithoutKeyring);
    }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(bus->start()) << bus->errorText().toStdString();
        ASSERT_TRUE(silent.start(bus->busAddress())) << silent.errorText().toStdString();
        if (!useSessionBusForThisProcess(bus->busAddress())) {
            GTEST_SKIP() << "this process already talks to another bus; run the test on its own";
        }
        keys = std::make_unique<platform::LibsecretKeyStore>();
        languageModels = std::make_unique<quillorna::LLMService>(defaults, *keys, network, endpoints);
        translation = std::make_unique<quillorna::TranslationService>(*keys, network, endpoints);
        services = std::make_unique<quillorna::KeyServices>(*keys, *languageModels, *translation, network, endpoints);
    }

    static inline std::unique_ptr<PrivateSecretService> bus;
    SilentSecretService silent;
    platform::InMemoryUserDefaults defaults;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints endpoints = localEndpoints(refusingOrigin());
    // Ended after the services over it and before the silent service: the store cancels the
    // call the keyring left waiting.
    std::unique_ptr<platform::LibsecretKeyStore> keys;
    std::unique_ptr<quillorna::LLMService> languageModels;
    std::unique_ptr<quillorna::TranslationService> translation;
    std::unique_ptr<quillorna::KeyServices> services;
};

TEST_F(SilentKeyringConnectionsTest, EveryKeyRowSaysTheKeyringDoesNotAnswerWhileTheMainThreadGoesOn)
{
    // Shorter than the keyring's answer time: a page that waited for the keyring, even
    // until it gave up on it, would not be shown in time.
    const auto shownWithin = platform::KeyService::defaultAnswerTime - 1s;
    std::unique_ptr<quillorna::ConnectionsSettingsView> page;
    {
        const MainThreadWatchdog watchdog(shownWithin, "building and showing the Connections page");
        page = std::make_unique<quillorna::ConnectionsSettingsView>(*services);
        page->resize(580, 700);
        page->show();
        QCoreApplication::processEvents();
    }

    std::vector<quillorna::APIKeyRow*> keyRows;
    for (quillorna::APIKeyRow* row : page->rows()) {
        if (row->model().provider().needsKey()) {
            keyRows.push_back(row);
        }
    }
    ASSERT_FALSE(keyRows.empty());
    const auto allSilent = [&] {
        for (quillorna::APIKeyRow* row : keyRows) {
            if (row->statusLabel()->text() != platform::KeyStore::keyringSilentStatus()) {
                return false;
            }
        }
        return true;
    };
    {
        // The event loop runs all along: a main thread caught in a keyring call ends the run.
        const MainThreadWatchdog watchdog(
            platform::KeyService::defaultAnswerTime * 4, "waiting for the keyring's answer time to pass");
        ASSERT_TRUE(runEventLoopUntil(allSilent, platform::KeyService::defaultAnswerTime * 3));
    }

    EXPECT_GT(silent.unansweredCalls(), 0) << "the page asked the silent keyring";
    for (quillorna::APIKeyRow* row : keyRows) {
        SCOPED_TRACE(row->model().provider().rawValue().toStdString());
        EXPECT_EQ(row->statusLabel()->text(), platform::KeyStore::keyringSilentStatus());
        // Whether a key is stored is not known: neither Add nor Remove is offered.
        EXPECT_FALSE(row->addButton()->isVisibleTo(page.get()));
        EXPECT_FALSE(row->removeButton()->isVisibleTo(page.get()));
    }
}

}  // namespace
