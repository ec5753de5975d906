/*
 * Checks how AppSettings builds its state from a stored set of defaults, using an in-memory store
 * instead of the real one. A test seeds the store, calls load(), then compares the getters, the
 * log lines and the write and synchronize counters. Loading is expected to be quiet: a bad value
 * falls back without being repaired, and the store changes just for the two migrations tested
 * here, the old turbo spelling and the custom tone prompts. Those migrations hold back or work
 * around data they cannot read, so that nothing the user stored is lost.
 */
#include "SettingsFixture.h"

#include "settings/JsonReading.h"

#include <cmath>
#include <limits>

using namespace quillorna;
using settings_test::profileJson;

namespace {

// Adds nothing to the shared fixture; it gives the plain loading tests a suite name apart from the
// migration tests below.
class AppSettingsLoadTest : public settings_test::SettingsFixture
{
};

// Pins the full set of defaults in one place. A changed default fails here first, and several of
// these values return below as the fallback for unreadable input, such as 8.0 for the stop wait
// and 0.15 for the restore delay.
TEST_F(AppSettingsLoadTest, AnEmptyStoreLoadsEveryDefaultAndWritesNothing)
{
    const auto settings = load();

    EXPECT_EQ(settings->selectedEngine(), STTEngineType::appleSpeech);
    EXPECT_EQ(settings->selectedWhisperModel(), WhisperModelSize::base);
    EXPECT_EQ(settings->selectedOpenAIRealtimeModel(), OpenAIRealtimeModel::miniTranscribe);
    EXPECT_EQ(settings->selectedParakeetModel(), ParakeetModelVersion::v3);
    EXPECT_EQ(settings->selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms160);
    EXPECT_EQ(settings->globalHotkey(), QStringLiteral("⌃⇧D"));
    EXPECT_EQ(settings->hotkeyKeyCode(), 2u);
    EXPECT_EQ(settings->hotkeyModifiers(), 4608u);
    EXPECT_FALSE(settings->useGlobeKey());
    EXPECT_EQ(settings->selectedDeepgramModel(), DeepgramModel::nova3);
    EXPECT_EQ(settings->selectedElevenLabsScribeModel(), ElevenLabsScribeModel::scribeV2Realtime);
    EXPECT_FALSE(settings->elevenLabsScribeUseKeyterms());
    EXPECT_EQ(settings->dictationMode(), DictationMode::toggle);
    EXPECT_FALSE(settings->keepInClipboard());
    EXPECT_FALSE(settings->receiveBetaUpdates());
    EXPECT_DOUBLE_EQ(settings->clipboardRestoreDelay(), 0.15);
    EXPECT_DOUBLE_EQ(settings->translateStopWaitSeconds(), 8.0);
    EXPECT_EQ(settings->selectedInputDeviceUID(), std::nullopt);
    EXPECT_TRUE(settings->showInDock());
    const QList<Profile> profiles = settings->profiles();
    // Stops the test when the size is wrong, because front() on an empty list is undefined.
    ASSERT_EQ(profiles.size(), 1);
    const Profile& profile = profiles.front();
    EXPECT_EQ(profile.name, "Default");
    EXPECT_FALSE(profile.id.isNull());
    EXPECT_TRUE(profile.detectionRules.isEmpty());
    EXPECT_EQ(profile.inputLanguageCode, "auto");
    EXPECT_EQ(profile.outputLanguageCode, "en");
    EXPECT_FALSE(profile.translateNatively || profile.aiPostProcessing);
    EXPECT_EQ(profile.tonePrompt, "");
    // The three optionals are tested together: each converts to true when it holds a value, so one
    // value set by mistake is enough to fail the line.
    EXPECT_FALSE(profile.engineOverride || profile.aiPreset || profile.customPresetID);
    EXPECT_TRUE(settings->customPresets().isEmpty());
    EXPECT_TRUE(settings->glossary().isEmpty());
    EXPECT_EQ(settings->appearance(), AppearanceMode::system);
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->lastSeenMajorVersion(), std::nullopt);
    EXPECT_TRUE(settings->retainLastDictationOnDisk());

    // Comparing the whole list also proves that loading an empty store logs exactly one line, with
    // no warning about missing keys.
    EXPECT_EQ(log.lines(),
        QStringList {"[Quillorna][settings] LOADED: engine=apple_speech whisper=base profiles=1 "
                     "glossary=0 appearance=system onboarded=false"});
    // The default profile is built in memory only. Writing it here would turn a first launch into
    // a change of the user's store.
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(defaults.synchronizeCount, 0);
    EXPECT_TRUE(defaults.values().empty());
    // Nothing ran a side effect during load either.
    EXPECT_EQ(updater.backgroundCheckCount, 0);
    EXPECT_EQ(application.activationPolicyChanges, 0);
}

// Since loading does not store the default profile, each load makes it afresh with a new id. Code
// must not keep that id across launches until a profile list has been written.
TEST_F(AppSettingsLoadTest, TheDefaultProfileIsNewAtEveryLaunchUntilProfilesAreAssigned)
{
    const QUuid first = load()->profiles().front().id;
    const QUuid second = load()->profiles().front().id;
    EXPECT_NE(first, second);
}

// One row of the table below: a single key is stored, and the check then looks at the one setting
// that key feeds.
struct StoredValueCase {
    const char* name;
    const char* key;
    // The C++ type written in a row decides the kind of value that is stored, which is why
    // integers are spelled as std::int64_t and text as QString. The row with an engine stored as a
    // number depends on that difference.
    platform::DefaultsValue stored;
    std::function<void(const AppSettings&)> check;
};

TEST_F(AppSettingsLoadTest, StoredValuesLoadOrFallBackSilently)
{
    // NaN needs rows of its own because every ordered comparison with it is false. A range test
    // written as "below 3 or above 12" would let it through as a valid wait.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The edges matter most here. Waits of 3 and 12 are accepted, while 2.9 and 12.5 give the
    // default 8.0 and are not clamped to the nearer limit. A modifier mask of 4294967295 is the
    // largest 32-bit value and is kept; 4294967296 would become 0 if it were cut to 32 bits, so it
    // must fall back to 4608. A key code of -1 must not wrap round, and 49.0 counts as the integer
    // 49. A restore delay has to be finite and above zero.
    const std::vector<StoredValueCase> cases {
        {"engine raw value", "selectedEngine", QString("deepgram"),
            [](auto& s) { EXPECT_EQ(s.selectedEngine(), STTEngineType::deepgram); }},
        {"engine in other case", "selectedEngine", QString("Whisper"),
            [](auto& s) { EXPECT_EQ(s.selectedEngine(), STTEngineType::appleSpeech); }},
        {"engine stored as a number", "selectedEngine", std::int64_t(1),
            [](auto& s) { EXPECT_EQ(s.selectedEngine(), STTEngineType::appleSpeech); }},
        {"unknown whisper size", "selectedWhisperModel", QString("huge"),
            [](auto& s) { EXPECT_EQ(s.selectedWhisperModel(), WhisperModelSize::base); }},
        {"whisper large", "selectedWhisperModel", QString("large-v3"),
            [](auto& s) { EXPECT_EQ(s.selectedWhisperModel(), WhisperModelSize::large); }},
        {"openai model", "selectedOpenAIRealtimeModel", QString("gpt-realtime-whisper"),
            [](auto& s) { EXPECT_EQ(s.selectedOpenAIRealtimeModel(), OpenAIRealtimeModel::whisperStreaming); }},
        {"unknown openai model", "selectedOpenAIRealtimeModel", QString("gpt-5"),
            [](auto& s) { EXPECT_EQ(s.selectedOpenAIRealtimeModel(), OpenAIRealtimeModel::miniTranscribe); }},
        {"parakeet v2", "selectedParakeetModel", QString("v2"),
            [](auto& s) { EXPECT_EQ(s.selectedParakeetModel(), ParakeetModelVersion::v2); }},
        {"parakeet V2", "selectedParakeetModel", QString("V2"),
            [](auto& s) { EXPECT_EQ(s.selectedParakeetModel(), ParakeetModelVersion::v3); }},
        {"chunk 320", "selectedParakeetRealtimeChunkSize", QString("320ms"),
            [](auto& s) { EXPECT_EQ(s.selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms320); }},
        {"chunk without unit", "selectedParakeetRealtimeChunkSize", QString("320"),
            [](auto& s) { EXPECT_EQ(s.selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms160); }},
        {"hotkey text", "globalHotkey", QString("F5"), [](auto& s) { EXPECT_EQ(s.globalHotkey(), "F5"); }},
        {"key code 0 is the A key", "hotkeyKeyCode", std::int64_t(0),
            [](auto& s) { EXPECT_EQ(s.hotkeyKeyCode(), 0u); }},
        {"no modifiers", "hotkeyModifiers", std::int64_t(0), [](auto& s) { EXPECT_EQ(s.hotkeyModifiers(), 0u); }},
        {"largest modifier mask", "hotkeyModifiers", std::int64_t(4294967295LL),
            [](auto& s) { EXPECT_EQ(s.hotkeyModifiers(), 4294967295u); }},
        {"negative key code", "hotkeyKeyCode", std::int64_t(-1), [](auto& s) { EXPECT_EQ(s.hotkeyKeyCode(), 2u); }},
        {"modifiers beyond 32 bits", "hotkeyModifiers", std::int64_t(4294967296LL),
            [](auto& s) { EXPECT_EQ(s.hotkeyModifiers(), 4608u); }},
        {"huge key code as a double", "hotkeyKeyCode", 1e30, [](auto& s) { EXPECT_EQ(s.hotkeyKeyCode(), 2u); }},
        {"key code as a whole double", "hotkeyKeyCode", 49.0, [](auto& s) { EXPECT_EQ(s.hotkeyKeyCode(), 49u); }},
        {"deepgram nova-2", "selectedDeepgramModel", QString("nova-2"),
            [](auto& s) { EXPECT_EQ(s.selectedDeepgramModel(), DeepgramModel::nova2); }},
        {"any scribe model", "selectedElevenLabsScribeModel", QString("scribe_v1"),
            [](auto& s) { EXPECT_EQ(s.selectedElevenLabsScribeModel(), ElevenLabsScribeModel::scribeV2Realtime); }},
        {"hold to talk", "dictationMode", QString("hold_to_talk"),
            [](auto& s) { EXPECT_EQ(s.dictationMode(), DictationMode::holdToTalk); }},
        {"restore delay", "clipboardRestoreDelay", 0.4,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.4); }},
        {"zero delay", "clipboardRestoreDelay", 0.0,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.15); }},
        {"negative delay", "clipboardRestoreDelay", -1.0,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.15); }},
        {"NaN delay", "clipboardRestoreDelay", nan, [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.15); }},
        {"infinite delay", "clipboardRestoreDelay", infinity,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.15); }},
        {"wait of 3", "translateStopWaitSeconds", 3.0,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 3.0); }},
        {"wait of 12", "translateStopWaitSeconds", 12.0,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 12.0); }},
        {"wait of 2.9", "translateStopWaitSeconds", 2.9,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 8.0); }},
        {"wait of 12.5", "translateStopWaitSeconds", 12.5,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 8.0); }},
        {"NaN wait", "translateStopWaitSeconds", nan,
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 8.0); }},
        {"input device", "selectedInputDeviceUID", QString("usb-mic-1"),
            [](auto& s) { EXPECT_EQ(s.selectedInputDeviceUID(), QString("usb-mic-1")); }},
        {"hidden from the dock", "showInDock", false, [](auto& s) { EXPECT_FALSE(s.showInDock()); }},
        {"appearance dark", "appearance", QString("dark"),
            [](auto& s) { EXPECT_EQ(s.appearance(), AppearanceMode::dark); }},
        {"appearance capitalised", "appearance", QString("Dark"),
            [](auto& s) { EXPECT_EQ(s.appearance(), AppearanceMode::system); }},
        {"onboarded", "hasCompletedOnboarding", true, [](auto& s) { EXPECT_TRUE(s.hasCompletedOnboarding()); }},
        {"last seen version", "lastSeenMajorVersion", QString("2"),
            [](auto& s) { EXPECT_EQ(s.lastSeenMajorVersion(), QString("2")); }},
        {"retention off", "retainLastDictationOnDisk", false,
            [](auto& s) { EXPECT_FALSE(s.retainLastDictationOnDisk()); }},
        {"globe key", "useGlobeKey", true, [](auto& s) { EXPECT_TRUE(s.useGlobeKey()); }},
        {"beta", "receiveBetaUpdates", true, [](auto& s) { EXPECT_TRUE(s.receiveBetaUpdates()); }},
    };
    // Rows are independent: the store is new each time, so one stored value cannot influence the
    // next row.
    for (const auto& [name, key, stored, check] : cases) {
        SCOPED_TRACE(name);
        platform::InMemoryUserDefaults store;
        store.setValue(QString::fromLatin1(key), stored);
        // Seeding is itself a write to the store, so the counter is cleared to make the later
        // check speak about load() alone.
        store.writeCount = 0;
        // The log capture belongs to the fixture and is shared by all rows, so it has to be
        // emptied before each load.
        log.clear();
        const auto settings = load(store);
        check(*settings);
        EXPECT_EQ(store.writeCount, 0);
        // The single line is the LOADED summary. A rejected value therefore leaves no warning,
        // which is what "silently" in the test name means.
        EXPECT_EQ(log.lines().size(), 1);
    }
}

// The old text has a hyphen before "turbo", the current raw value an underscore. The enum parser
// refuses the old form, so load has to recognise it by itself; without that the user's model would
// drop back to base.
TEST_F(AppSettingsLoadTest, TheOldTurboSpellingIsRewrittenDuringLoad)
{
    defaults.setString("selectedWhisperModel", "large-v3-turbo");
    const auto settings = load();
    EXPECT_EQ(settings->selectedWhisperModel(), WhisperModelSize::largeTurbo);
    EXPECT_EQ(defaults.string("selectedWhisperModel"), QString("large-v3_turbo"));
    EXPECT_EQ(defaults.writeCount, 1);
    // The rewrite is left to the store's normal saving. Losing it costs nothing, as the next load
    // would simply do it again.
    EXPECT_EQ(defaults.synchronizeCount, 0);
    // The summary already shows the new spelling, so the value was translated before the line was
    // written.
    EXPECT_TRUE(log.lines().last().contains("whisper=large-v3_turbo"));
}

TEST_F(AppSettingsLoadTest, OneUnreadableProfileIsSkippedWithItsLineAndTheCount)
{
    // Removing a required key makes this element unreadable while the array around it stays valid
    // JSON.
    QJsonObject nameless = profileJson("x");
    nameless.remove("name");
    storeJson("profiles", QJsonArray {profileJson("Mail"), nameless, profileJson("Chat")});

    const auto settings = load();

    ASSERT_EQ(settings->profiles().size(), 2);
    EXPECT_EQ(settings->profiles()[0].name, "Mail");
    EXPECT_EQ(settings->profiles()[1].name, "Chat");
    const QStringList lines = log.lines();
    // Order is part of the expectation: first a line for the bad element with its reason, then the
    // count of 1 out of 3, and last the summary with the 2 profiles that remain.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Quillorna][settings] Profile decode failed (skipped): name: the key is missing");
    EXPECT_EQ(lines[1], "[Quillorna][settings] WARNING: 1/3 profile(s) failed to decode and were skipped");
    EXPECT_TRUE(lines[2].startsWith("[Quillorna][settings] LOADED: ") && lines[2].contains(" profiles=2 "));
    // The bad element is not repaired behind the user's back.
    EXPECT_EQ(defaults.writeCount, 0);
}

// A stored profile list from which no profile can be read, with the log lines expected ahead of
// the LOADED summary.
struct DamagedListCase {
    const char* name;
    QByteArray data;
    QStringList linesBeforeLoaded;
};

// Whatever the reason for having no readable profile, the user gets the one default profile and
// the stored bytes stay untouched. An empty array is a valid list and so earns no warning.
TEST_F(AppSettingsLoadTest, AProfileListWithNothingReadableGivesTheDefaultAndStaysStored)
{
    const QByteArray unreadableOnly = R"([{"id": "nope", "name": "A"}])";
    // The offset in the expected message comes from the damaged text itself: the data [{"id": is 7
    // bytes long, so the parser runs out of input at offset 7.
    const std::vector<DamagedListCase> cases {
        {"empty array", "[]", {}},
        // A list that cannot be read at all is said in a line of its own.
        {"object instead of array", R"({"id": "x"})",
            {"[Quillorna][settings] WARNING: profiles: expected a JSON array but found an object; the list shows "
             "empty and stays in the settings file as it is until it is changed"}},
        {"not JSON", "[{\"id\":",
            {"[Quillorna][settings] WARNING: profiles: the data is not valid JSON (unterminated object at offset 7); "
             "the list shows empty and stays in the settings file as it is until it is changed"}},
        {"only unreadable elements", unreadableOnly,
            {"[Quillorna][settings] Profile decode failed (skipped): id: expected UUID text (8-4-4-4-12 hexadecimal "
             "digits) but found \"nope\"",
                "[Quillorna][settings] WARNING: 1/1 profile(s) failed to decode and were skipped"}},
    };
    for (const auto& [name, data, linesBeforeLoaded] : cases) {
        SCOPED_TRACE(name);
        platform::InMemoryUserDefaults store;
        store.setData("profiles", data);
        store.writeCount = 0;
        log.clear();
        const auto settings = load(store);
        ASSERT_EQ(settings->profiles().size(), 1);
        EXPECT_EQ(settings->profiles()[0].name, "Default");
        QStringList lines = log.lines();
        // Guards removeLast(), which must not be called on an empty list.
        ASSERT_FALSE(lines.isEmpty());
        // Drops the summary line, so that the remaining lines can be compared exactly with those
        // of the row.
        lines.removeLast();
        EXPECT_EQ(lines, linesBeforeLoaded);
        // Compares raw bytes, so even a rewrite with the same meaning but other spacing would
        // fail.
        EXPECT_EQ(store.data("profiles"), data);
        EXPECT_EQ(store.writeCount, 0);
    }
}

class TonePromptMigrationTest : public settings_test::SettingsFixture
{
protected:
    // Builds a profile that qualifies for migration when the prompt is not blank: the preset is
    // "custom", there is an own instruction and no customPresetID. Inserting replaces a key that
    // is already there, so tests can alter one condition afterwards to make the profile
    // ineligible.
    static QJsonObject customProfile(const QString& name, const QString& tonePrompt)
    {
        QJsonObject profile = profileJson(name);
        profile.insert("aiPreset", "custom");
        profile.insert("tonePrompt", tonePrompt);
        return profile;
    }
};

// Of five profiles only the first and the last should migrate. The others each miss one condition:
// a blank prompt, an id that is already set, or a built-in preset.
TEST_F(TonePromptMigrationTest, CustomTonePromptsBecomePresetsOnceAndTheProfilesPointAtThem)
{
    QJsonObject alreadyMigrated = customProfile("Done", "Keep it short");
    // This id matches no stored preset. Having an id at all is enough for the migration to leave
    // the profile alone, even when nothing is found behind it.
    alreadyMigrated.insert("customPresetID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    QJsonObject builtInStyle = customProfile("Styled", "Keep it short");
    builtInStyle.insert("aiPreset", "professional");
    storeJson("profiles",
        QJsonArray {
            customProfile("", "  Fix my words.  "),
            customProfile("Blank", " \n\t "),
            alreadyMigrated,
            builtInStyle,
            customProfile("Mail", "Be polite."),
        });

    const auto settings = load();

    const QList<CustomPreset> presets = settings->customPresets();
    ASSERT_EQ(presets.size(), 2);
    // A preset is named after its profile; the profile with the empty name takes the word Migrated
    // instead.
    EXPECT_EQ(presets[0].name, QStringLiteral("Custom \u2014 Migrated"));
    // The prompt is copied with its outer spaces. Whitespace counts only when deciding whether a
    // prompt is blank, as with the second profile.
    EXPECT_EQ(presets[0].promptText, "  Fix my words.  ");
    EXPECT_EQ(presets[1].name, QStringLiteral("Custom \u2014 Mail"));
    EXPECT_EQ(presets[1].promptText, "Be polite.");

    const QList<Profile> profiles = settings->profiles();
    EXPECT_EQ(profiles[0].customPresetID, presets[0].id);
    EXPECT_EQ(profiles[0].aiPreset, AIPreset::custom);
    // The old prompt stays in the profile next to the new id, so the migration adds data and
    // removes none.
    EXPECT_EQ(profiles[0].tonePrompt, "  Fix my words.  ");
    EXPECT_EQ(profiles[1].customPresetID, std::nullopt);
    EXPECT_NE(profiles[2].customPresetID, presets[0].id);
    EXPECT_EQ(profiles[3].customPresetID, std::nullopt);
    EXPECT_EQ(profiles[4].customPresetID, presets[1].id);

    const QStringList lines = log.lines();
    // The summary comes first, so the migration runs after the settings have been read and
    // reported.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("[Quillorna][settings] LOADED: "));
    EXPECT_EQ(lines[1], "[Quillorna][settings] profiles persisted: 5 profile(s)");
    // One unit of work: the presets, then the profiles that point at them, then one
    // synchronize that makes both durable together.
    EXPECT_EQ(defaults.writeCount, 2);
    // A synchronize between the two writes could leave presets on disk that no profile uses yet,
    // and the next launch would then create them a second time.
    EXPECT_EQ(defaults.synchronizeCount, 1);

    // The next launch finds everything migrated and writes nothing.
    log.clear();
    const auto reloaded = load();
    EXPECT_EQ(reloaded->customPresets(), presets);
    EXPECT_EQ(reloaded->profiles(), profiles);
    // The counter stood at 2 before this second load, so 0 holds only because the fixture's load()
    // starts counting anew.
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(log.lines().size(), 1);
}

// The migration has to edit the stored array and not write back the decoded profiles, since
// decoding drops the nameless element and the unknown member. Positions differ as a result: loaded
// profiles 0, 1 and 2 are stored elements 0, 2 and 3.
TEST_F(TonePromptMigrationTest, ProfilesItCannotReadStayStoredAsTheyWere)
{
    QJsonObject nameless = customProfile("x", "Be brief.");
    nameless.remove("name");
    QJsonObject fromANewerVersion = customProfile("Chat", "Be kind.");
    fromANewerVersion.insert("futureMember", QJsonArray {1, 2});
    const QJsonObject plain = profileJson("Plain");
    storeJson("profiles", QJsonArray {customProfile("Mail", "Be polite."), nameless, fromANewerVersion, plain});

    const auto settings = load();

    const QList<CustomPreset> presets = settings->customPresets();
    // The nameless profile also carries a prompt, but it was never decoded and so gets no preset.
    ASSERT_EQ(presets.size(), 2);
    ASSERT_EQ(settings->profiles().size(), 3);
    const QJsonArray stored = QJsonDocument::fromJson(defaults.data("profiles").value()).array();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].toObject().value("name"), "Mail");
    EXPECT_EQ(stored[0].toObject().value("customPresetID").toString(), json::uuidText(presets[0].id));
    EXPECT_EQ(stored[1].toObject(), nameless) << "the profile that cannot be read stays as it was";
    QJsonObject chat = stored[2].toObject();
    // take() returns the new id and removes it, which leaves an object that must equal the
    // original in every other member.
    EXPECT_EQ(chat.take("customPresetID").toString(), json::uuidText(presets[1].id));
    EXPECT_EQ(chat, fromANewerVersion) << "members this version does not know stay too";
    EXPECT_EQ(stored[3].toObject(), plain);
}

// Migrating means writing the preset list. As the stored one cannot be read as an array, that
// write would destroy it, so the profiles wait unchanged for a later launch.
TEST_F(TonePromptMigrationTest, WaitsWhileTheStoredPresetsAreNoList)
{
    const QByteArray damagedPresets = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","name":"A"})";
    defaults.setData("customPresets", damagedPresets);
    storeJson("profiles", QJsonArray {customProfile("Mail", "Be polite.")});
    // Kept from before the load, to compare the stored profiles byte for byte afterwards.
    const QByteArray storedProfiles = defaults.data("profiles").value();

    const auto settings = load();

    // The profile is still loaded and usable; it just has no preset id yet.
    EXPECT_EQ(settings->profiles().front().customPresetID, std::nullopt);
    EXPECT_EQ(defaults.data("customPresets"), damagedPresets);
    EXPECT_EQ(defaults.data("profiles"), storedProfiles);
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] Custom tone prompts were not moved").size(), 1);
}

}  // namespace
