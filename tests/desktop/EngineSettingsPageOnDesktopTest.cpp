// The engine page drawn on the test desktop, for a person to look at.

#include "DesktopFixture.h"

#include "engines/CloudEngineKey.h"
#include "engines/ModelManager.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedWhisperRuntime.h"
#include "settings/AppSettings.h"
#include "support/Screenshots.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/EngineSettingsView.h"
#include "ui/settings/KeychainProvider.h"

#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

using testing_support::DesktopTest;

class EngineSettingsPageOnDesktopTest : public DesktopTest
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    QTemporaryDir modelRoot;
    platform::ScriptedWhisperRuntime whisper {modelRoot.path()};
    platform::FakeClock clock;
    quillorna::ModelManager models {whisper, clock};
};

TEST_F(EngineSettingsPageOnDesktopTest, ThePageIsDrawn)
{
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-key"));
    settings.setSelectedEngine(quillorna::STTEngineType::deepgram);
    const quillorna::KeychainProvider openAIKey(
        quillorna::KeychainProvider::Entry::openAISpeech, quillorna::KeyServices::shared());
    auto* deepgram = new quillorna::CloudKeyBlockModel(quillorna::CloudEngineKey(keys, QStringLiteral("deepgram")),
        {QUrl(QStringLiteral("http://127.0.0.1:9/v1/auth/token")), "Authorization", QStringLiteral("Token ")}, network);
    auto* scribe = new quillorna::CloudKeyBlockModel(quillorna::CloudEngineKey(keys, QStringLiteral("elevenlabs")),
        {QUrl(QStringLiteral("http://127.0.0.1:9/v1/user")), "xi-api-key", QString()}, network);
    quillorna::EngineSettingsView page(settings,
        {[] {
             return QList<quillorna::AudioInputDevice> {
                 {1, QStringLiteral("alsa_input.usb"), QStringLiteral("USB Headset")}};
         },
            openAIKey, deepgram, scribe, models});
    page.resize(620, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(100);
    testing_support::saveScreenshot(page, QStringLiteral("engine-page-top"));
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum() * 55 / 100);
    QTest::qWait(100);
    testing_support::saveScreenshot(page, QStringLiteral("engine-page-cloud"));
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    QTest::qWait(100);
    testing_support::saveScreenshot(page, QStringLiteral("engine-page-comparison"));
}

}  // namespace
