// A settings file that a person edited by hand, through a start (with its migration) and a
// whole dictation on the real file store: what the program cannot read stays as written.

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/scripted/FakeClock.h"
#include "settings/AppSettings.h"
#include "support/EventLoopWait.h"
#include "support/FakeDictationServices.h"
#include "support/FakeEngines.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Written as nested JSON, the way a person would type it. The second entry carries an extra
// member, "note", which would vanish if the program decoded the list and wrote it back.
const QJsonArray handWrittenGlossary {
    QJsonObject {{"id", "9B2E4C1A-6D3F-4E8B-A1C2-3D4E5F6A7B8C"}, {"canonical", "Quillorna"},
        {"aliases", QJsonArray {"quill orna", "kilorna"}}},
    QJsonObject {{"id", "1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"}, {"canonical", "Qt"}, {"aliases", QJsonArray {"cute"}},
        {"note", "a member of my own"}},
};
// Nested object and array values show whether an unknown setting is kept whole, not just its key.
const QJsonObject unknownSetting {{"introducedBy", "a newer version"}, {"levels", QJsonArray {1, 2, 3}}};
// No "name": this version cannot read it.
const QJsonObject undecodableProfile {
    {"id", "0E4A5B8C-1F2D-4C3B-9A8E-7D6C5B4A3F21"}, {"inputLanguageCode", "de"}, {"outputLanguageCode", "en"}};

// A profile in the older form: it has a preset and a tone prompt of its own but no customPresetID.
// The migration moves the prompt into a custom preset and links the profile to it, which gives the
// test a change that must be written next to the entry the program cannot read.
QJsonObject profileNeedingMigration()
{
    return QJsonObject {{"id", "5D1C8E7A-2B3F-4A9D-8C6E-1F0A2B3C4D5E"}, {"name", "Mail"}, {"inputLanguageCode", "auto"},
        {"outputLanguageCode", "en"}, {"aiPreset", "custom"}, {"tonePrompt", "Be polite."}};
}

class SettingsFileAcrossDictationTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath("settings.json"); }

    // A fatal assertion only returns from the function it is in, which has to return void, so a
    // failed open does not by itself end the calling test. The file closes when it goes out of
    // scope, before a store reads the path.
    void writeFile(const QJsonObject& root) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
    }
    // A file that cannot be opened or parsed gives an empty object, so the comparisons that follow
    // fail plainly instead of crashing.
    QJsonObject fileJson() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QTemporaryDir folder;
    LogCapture log;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    platform::FakeClock clock;
};

TEST_F(SettingsFileAcrossDictationTest, WhatTheProgramCannotReadSurvivesAStartAndADictation)
{
    writeFile({
        {"glossary", handWrittenGlossary},
        {"fromTheFuture", unknownSetting},
        {"profiles", QJsonArray {profileNeedingMigration(), undecodableProfile}},
        {"selectedEngine", "apple_speech"},
    });

    // The file has to be complete before this point, as the settings built on this store read it
    // and migrate at once. One of the two profiles is then visible, because the one without a name
    // is skipped.
    platform::JsonFileUserDefaults defaults(path());
    quillorna::AppSettings settings(defaults, updater, desktop);
    ASSERT_EQ(settings.profiles().size(), 1);
    ASSERT_EQ(settings.glossary().size(), 2) << "a list written by hand as nested JSON reads";
    ASSERT_EQ(settings.customPresets().size(), 1) << "the migration ran, and wrote";

    FakeDictationServices services(defaults, clock);
    quillorna::DictationManager::Engines engines;
    auto plain = std::make_unique<FakePlainEngine>(quillorna::STTEngineType::appleSpeech);
    // Ownership moves on to the engines and then to the manager. Moving a unique_ptr leaves the
    // object where it is, so this pointer stays usable while the manager lives.
    FakePlainEngine* engine = plain.get();
    engines.appleSpeech = std::move(plain);
    auto manager = services.makeManager(settings, std::move(engines));
    manager->profileMatcher();
    ASSERT_TRUE(startAndWaitUntilSettled(*manager, [](const auto& settled) { return runEventLoopUntil(settled); }));
    // The result must be set before the stop, since stopping is what makes the engine deliver it.
    engine->stopResult = QStringLiteral("hello there");
    manager->stopDictation();
    ASSERT_TRUE(runEventLoopUntil([&] { return !services.delivery.inserted.isEmpty(); }));
    ASSERT_TRUE(runEventLoopUntil([&] { return manager->statusText() == "Ready"; }));
    ASSERT_EQ(services.stats.totalSessions(), 1);
    // The order matters: the last dictation is recorded by posted work, so that has to run first,
    // and only then can the store be asked to finish its writes. Reading the file earlier could
    // miss the text checked at the end.
    QCoreApplication::processEvents();
    defaults.waitForWrites();

    const QJsonObject root = fileJson();
    EXPECT_EQ(root.value("glossary").toArray(), handWrittenGlossary) << "members this version does not know stay too";
    EXPECT_EQ(root.value("fromTheFuture").toObject(), unknownSetting);
    // Both entries keep their places: the migrated profile stays first with its new member, and
    // the unreadable one is second and equal to what was written, member for member.
    const QJsonArray profiles = root.value("profiles").toArray();
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[1].toObject(), undecodableProfile);
    EXPECT_TRUE(profiles[0].toObject().contains("customPresetID"));
    EXPECT_EQ(root.value("stats.totalSessions"), 1) << "the dictation itself was written";
    EXPECT_EQ(root.value("lastDictation.text"), "hello there");
}

}  // namespace
