/*
 * Times three uses of the settings store under Google Benchmark: loading a large file, assigning
 * an edited profile list, and a start that has to migrate profiles. Helper functions build the
 * lists, which are encoded as JSON and put into a file in a temporary folder. The benchmarks then
 * construct an AppSettings over a JsonFileUserDefaults on that path. The store is declared before
 * the settings that refer to it, so it is destroyed after them.
 */
#include "settings/AppSettings.h"
#include "settings/JsonList.h"

#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/UpdaterController.h"
#include "platform/linux/JsonFileUserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quillorna;

namespace {

// Together with the helpers below these give 400 detection rules (two per profile) and 1500
// glossary aliases (three per entry).
constexpr int profileCount = 200;
constexpr int presetCount = 100;
constexpr int glossaryCount = 500;

QList<Profile> manyProfiles()
{
    QList<Profile> profiles;
    for (int i = 0; i < profileCount; ++i) {
        // One rule is unique to the profile, the other shares its application with every profile
        // and differs only by contact. For i = 7 they name org.example.app7, and org.example.chat
        // with "Contact 7".
        profiles.append(Profile {
            .id = QUuid::createUuid(),
            .name = QStringLiteral("Profile %1").arg(i),
            .detectionRules = {DetectionRule {.appBundleIdentifier = QStringLiteral("org.example.app%1").arg(i)},
                DetectionRule {.appBundleIdentifier = QStringLiteral("org.example.chat"),
                    .contactFilter = QStringLiteral("Contact %1").arg(i)}},
            .inputLanguageCode = QStringLiteral("de"),
            .outputLanguageCode = QStringLiteral("en"),
            .tonePrompt = QStringLiteral("Keep the speaker's wording, fix grammar and punctuation."),
            .aiPostProcessing = true,
            .engineOverride = STTEngineType::whisper,
            .aiPreset = AIPreset::professional,
        });
    }
    return profiles;
}

QList<CustomPreset> manyPresets()
{
    QList<CustomPreset> presets;
    for (int i = 0; i < presetCount; ++i) {
        // The sentence has 42 characters with its trailing space, so each prompt is 210 characters
        // long.
        presets.append(CustomPreset {.name = QStringLiteral("Preset %1").arg(i),
            .promptText = QStringLiteral("Rewrite the dictation as a friendly note. ").repeated(5)});
    }
    return presets;
}

QList<GlossaryEntry> manyEntries()
{
    QList<GlossaryEntry> entries;
    for (int i = 0; i < glossaryCount; ++i) {
        entries.append(GlossaryEntry {.canonical = QStringLiteral("Term%1").arg(i),
            .aliases
            = {QStringLiteral("term %1").arg(i), QStringLiteral("turm %1").arg(i), QStringLiteral("t. %1").arg(i)}});
    }
    return entries;
}

// A settings file as a heavy user would have it.
struct SettingsFile {
    // Members are initialized before this body runs, so path() already has its folder. The store
    // is local and gone before a benchmark opens another on the same file.
    SettingsFile()
    {
        platform::setLogSink([](const QString&) {});
        platform::JsonFileUserDefaults defaults(path());
        defaults.setData(QStringLiteral("profiles"), encodeJsonList(manyProfiles()));
        defaults.setData(QStringLiteral("customPresets"), encodeJsonList(manyPresets()));
        defaults.setData(QStringLiteral("glossary"), encodeJsonList(manyEntries()));
        defaults.setString(QStringLiteral("selectedEngine"), QStringLiteral("whisper"));
    }
    QString path() const { return folder.filePath(QStringLiteral("Quillorna/settings.json")); }

    // Removes the directory when the struct is destroyed, so the struct must outlive each store
    // opened on path().
    QTemporaryDir folder;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
};

// Launch: read the file and load every setting.
void BM_LoadSettingsFromFile(benchmark::State& state)
{
    // Built outside the loop, so filling the file is not timed.
    SettingsFile file;
    for (auto _ : state) {
        // A new store and new settings in each iteration make every pass read the file again;
        // their destruction is timed too.
        platform::JsonFileUserDefaults defaults(file.path());
        AppSettings settings(defaults, file.updater, file.application);
        benchmark::DoNotOptimize(settings.profiles().size());
    }
}
BENCHMARK(BM_LoadSettingsFromFile)->Unit(benchmark::kMillisecond);

// One edit in the profiles page: the whole list is encoded, written and synchronized.
void BM_AssignProfiles(benchmark::State& state)
{
    SettingsFile file;
    platform::JsonFileUserDefaults defaults(file.path());
    AppSettings settings(defaults, file.updater, file.application);
    QList<Profile> profiles = settings.profiles();
    int edit = 0;
    for (auto _ : state) {
        // The counter gives each iteration another name ("Edited 1", "Edited 2"), so no assignment
        // repeats the one before. first() needs a list that is not empty, which the prepared file
        // provides.
        profiles.first().name = QStringLiteral("Edited %1").arg(++edit);
        settings.setProfiles(profiles);
    }
}
BENCHMARK(BM_AssignProfiles)->Unit(benchmark::kMillisecond);

// Start-up with 300 profiles that each still carry a custom tone prompt: the file is read,
// every profile migrates to a custom preset, and the result is on disk.
void BM_StartWithTonePromptMigration(benchmark::State& state)
{
    constexpr int migratingProfiles = 300;
    platform::setLogSink([](const QString&) {});
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    for (auto _ : state) {
        // Migration changes the stored data, so each iteration prepares a new folder and file with
        // the timer stopped.
        state.PauseTiming();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Quillorna/settings.json"));
        {
            QList<Profile> profiles = manyProfiles();
            // Pads 200 profiles to 300 with 100 copies of the first one.
            while (profiles.size() < migratingProfiles) {
                profiles.append(profiles.first());
            }
            profiles.resize(migratingProfiles);
            for (Profile& profile : profiles) {
                // The padded copies carry the first profile's id, so each profile gets its own.
                profile.id = QUuid::createUuid();
                profile.aiPreset = AIPreset::custom;
            }
            platform::JsonFileUserDefaults defaults(path);
            defaults.setData(QStringLiteral("profiles"), encodeJsonList(profiles));
            // Done before the block ends, so that the timed part starts from a complete file and
            // no second store is open on it.
            defaults.synchronize();
        }
        state.ResumeTiming();
        platform::JsonFileUserDefaults defaults(path);
        AppSettings settings(defaults, updater, application);
        // Keeps the timer running until the store's pending writes are finished.
        defaults.waitForWrites();
        benchmark::DoNotOptimize(settings.customPresets().size());
    }
}
BENCHMARK(BM_StartWithTonePromptMigration)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
