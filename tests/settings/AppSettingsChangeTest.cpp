/*
 * Exercises the setters of AppSettings: what each assignment writes to the user defaults, whom it
 * notifies and which side effects it sets off. A table with one row per setting drives the two
 * broad tests, one against the fixture's counting defaults and one through a real JSON file. The
 * remaining tests take single settings and pin down ordering, repeated assignments, logging and
 * the calls made to the update controller, the dictation purger and the application. Most follow
 * the same path: load settings, assign, then look at the recording collaborators, sometimes after
 * a second load on the same defaults.
 */
#include "SettingsFixture.h"

#include "platform/linux/JsonFileUserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quillorna;

namespace {

// The storage type a defaults entry has, with removed standing for a key that has no value at all.
enum class Kind { string, integer, boolean, number, data, removed };

// Maps the index of the stored variant to a Kind, so the case numbers depend on the order of the
// alternatives in DefaultsValue. Reordering them there would silently change what the table checks
// here.
Kind kindOf(const std::optional<platform::DefaultsValue>& stored)
{
    // An absent key has no variant to inspect. Returning removed lets a setter that wrongly drops
    // its key show up as a plain mismatch instead of a read from an empty optional.
    if (!stored) {
        return Kind::removed;
    }
    switch (stored->index()) {
    case 0:
        return Kind::string;
    case 1:
        return Kind::integer;
    case 2:
        return Kind::boolean;
    case 3:
        return Kind::number;
    // Index 4 and anything after it counts as data, so an alternative appended to the variant
    // would be reported as data until it gets its own case.
    default:
        return Kind::data;
    }
}

// The id is random for each run, but the table's assign and check both use this one object, so a
// reload has to bring back the same id along with the nested rule and the preset for the
// comparison to hold.
const Profile mailProfile {.id = QUuid::createUuid(),
    .name = "Mail",
    .detectionRules = {DetectionRule {.appBundleIdentifier = "org.mail"}},
    .inputLanguageCode = "de",
    .outputLanguageCode = "en",
    .aiPostProcessing = true,
    .aiPreset = AIPreset::bulletPoints};
const CustomPreset shortPreset {.name = "Short", .promptText = "Be brief."};
const GlossaryEntry qtEntry {.canonical = "Qt", .aliases = {"cute", "Q.T."}};

// One non-default assignment per setting, with the stored kind it must leave behind,
// whether it forces a synchronize, and how to recognise it after a reload.
struct SettingCase {
    const char* key;
    Kind kind;
    // True for five rows: selectedEngine, profiles, appearance, hasCompletedOnboarding and
    // retainLastDictationOnDisk.
    bool synchronizes;
    std::function<void(AppSettings&)> assign;
    // Takes a const reference and reads through the getter, so the same check serves right after
    // the assignment and on a freshly loaded object.
    std::function<void(const AppSettings&)> check;
};

// Built on the first call and shared by the tests that loop over it. Rows hold no state of their
// own, so they can be applied to any AppSettings object in any test.
const std::vector<SettingCase>& everySetting()
{
    // Values are picked to expose lossy storage as well as missing writes: 4294967295 is the
    // largest unsigned 32-bit number and would come back negative from a signed 32-bit field,
    // while a hotkeyModifiers of 0 must still be stored as an integer and not be treated as unset.
    static const std::vector<SettingCase> cases {
        {"selectedEngine", Kind::string, true, [](auto& s) { s.setSelectedEngine(STTEngineType::elevenLabsScribe); },
            [](auto& s) { EXPECT_EQ(s.selectedEngine(), STTEngineType::elevenLabsScribe); }},
        {"selectedWhisperModel", Kind::string, false,
            [](auto& s) { s.setSelectedWhisperModel(WhisperModelSize::largeTurbo); },
            [](auto& s) { EXPECT_EQ(s.selectedWhisperModel(), WhisperModelSize::largeTurbo); }},
        {"selectedOpenAIRealtimeModel", Kind::string, false,
            [](auto& s) { s.setSelectedOpenAIRealtimeModel(OpenAIRealtimeModel::transcribe); },
            [](auto& s) { EXPECT_EQ(s.selectedOpenAIRealtimeModel(), OpenAIRealtimeModel::transcribe); }},
        {"selectedParakeetModel", Kind::string, false,
            [](auto& s) { s.setSelectedParakeetModel(ParakeetModelVersion::v2); },
            [](auto& s) { EXPECT_EQ(s.selectedParakeetModel(), ParakeetModelVersion::v2); }},
        {"selectedParakeetRealtimeChunkSize", Kind::string, false,
            [](auto& s) { s.setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms320); },
            [](auto& s) { EXPECT_EQ(s.selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms320); }},
        {"globalHotkey", Kind::string, false, [](auto& s) { s.setGlobalHotkey("F13"); },
            [](auto& s) { EXPECT_EQ(s.globalHotkey(), "F13"); }},
        {"hotkeyKeyCode", Kind::integer, false, [](auto& s) { s.setHotkeyKeyCode(4294967295u); },
            [](auto& s) { EXPECT_EQ(s.hotkeyKeyCode(), 4294967295u); }},
        {"hotkeyModifiers", Kind::integer, false, [](auto& s) { s.setHotkeyModifiers(0); },
            [](auto& s) { EXPECT_EQ(s.hotkeyModifiers(), 0u); }},
        {"useGlobeKey", Kind::boolean, false, [](auto& s) { s.setUseGlobeKey(true); },
            [](auto& s) { EXPECT_TRUE(s.useGlobeKey()); }},
        {"selectedDeepgramModel", Kind::string, false,
            [](auto& s) { s.setSelectedDeepgramModel(DeepgramModel::nova2); },
            [](auto& s) { EXPECT_EQ(s.selectedDeepgramModel(), DeepgramModel::nova2); }},
        {"selectedElevenLabsScribeModel", Kind::string, false,
            [](auto& s) { s.setSelectedElevenLabsScribeModel(ElevenLabsScribeModel::scribeV2Realtime); },
            [](auto& s) { EXPECT_EQ(s.selectedElevenLabsScribeModel(), ElevenLabsScribeModel::scribeV2Realtime); }},
        {"elevenLabsScribeUseKeyterms", Kind::boolean, false, [](auto& s) { s.setElevenLabsScribeUseKeyterms(true); },
            [](auto& s) { EXPECT_TRUE(s.elevenLabsScribeUseKeyterms()); }},
        {"dictationMode", Kind::string, false, [](auto& s) { s.setDictationMode(DictationMode::holdToTalk); },
            [](auto& s) { EXPECT_EQ(s.dictationMode(), DictationMode::holdToTalk); }},
        {"keepInClipboard", Kind::boolean, false, [](auto& s) { s.setKeepInClipboard(true); },
            [](auto& s) { EXPECT_TRUE(s.keepInClipboard()); }},
        {"receiveBetaUpdates", Kind::boolean, false, [](auto& s) { s.setReceiveBetaUpdates(true); },
            [](auto& s) { EXPECT_TRUE(s.receiveBetaUpdates()); }},
        {"clipboardRestoreDelay", Kind::number, false, [](auto& s) { s.setClipboardRestoreDelay(0.35); },
            [](auto& s) { EXPECT_DOUBLE_EQ(s.clipboardRestoreDelay(), 0.35); }},
        {"translateStopWaitSeconds", Kind::number, false, [](auto& s) { s.setTranslateStopWaitSeconds(4.5); },
            [](auto& s) { EXPECT_DOUBLE_EQ(s.translateStopWaitSeconds(), 4.5); }},
        {"selectedInputDeviceUID", Kind::string, false, [](auto& s) { s.setSelectedInputDeviceUID("alsa:usb-1"); },
            [](auto& s) { EXPECT_EQ(s.selectedInputDeviceUID(), QString("alsa:usb-1")); }},
        {"showInDock", Kind::boolean, false, [](auto& s) { s.setShowInDock(false); },
            [](auto& s) { EXPECT_FALSE(s.showInDock()); }},
        {"profiles", Kind::data, true, [](auto& s) { s.setProfiles({mailProfile}); },
            [](auto& s) { EXPECT_EQ(s.profiles(), QList<Profile> {mailProfile}); }},
        {"customPresets", Kind::data, false, [](auto& s) { s.setCustomPresets({shortPreset}); },
            [](auto& s) { EXPECT_EQ(s.customPresets(), QList<CustomPreset> {shortPreset}); }},
        {"glossary", Kind::data, false, [](auto& s) { s.setGlossary({qtEntry}); },
            [](auto& s) { EXPECT_EQ(s.glossary(), QList<GlossaryEntry> {qtEntry}); }},
        {"appearance", Kind::string, true, [](auto& s) { s.setAppearance(AppearanceMode::light); },
            [](auto& s) { EXPECT_EQ(s.appearance(), AppearanceMode::light); }},
        {"hasCompletedOnboarding", Kind::boolean, true, [](auto& s) { s.setHasCompletedOnboarding(true); },
            [](auto& s) { EXPECT_TRUE(s.hasCompletedOnboarding()); }},
        {"lastSeenMajorVersion", Kind::string, false, [](auto& s) { s.setLastSeenMajorVersion("3"); },
            [](auto& s) { EXPECT_EQ(s.lastSeenMajorVersion(), QString("3")); }},
        {"retainLastDictationOnDisk", Kind::boolean, true, [](auto& s) { s.setRetainLastDictationOnDisk(false); },
            [](auto& s) { EXPECT_FALSE(s.retainLastDictationOnDisk()); }},
    };
    return cases;
}

// googletest builds a new fixture for each test, so the defaults, log, updater and application
// used below start afresh every time.
class AppSettingsChangeTest : public settings_test::SettingsFixture
{
};

TEST_F(AppSettingsChangeTest, EachAssignmentWritesItsKeyWithItsKindAndOnlyFiveKeysSynchronize)
{
    // Guards against a row being lost or added unnoticed; a new setting needs both a row and a new
    // number here.
    ASSERT_EQ(everySetting().size(), 26u);
    const auto settings = load();
    QSignalSpy aboutToChange(settings.get(), &AppSettings::aboutToChange);
    for (const auto& setting : everySetting()) {
        SCOPED_TRACE(setting.key);
        // One settings object runs through all rows and the counters keep growing, so each row is
        // judged by the difference from these snapshots.
        const int writesBefore = defaults.writeCount;
        const int synchronizesBefore = defaults.synchronizeCount;
        const qsizetype notificationsBefore = aboutToChange.count();
        setting.assign(*settings);
        setting.check(*settings);
        EXPECT_EQ(defaults.writeCount - writesBefore, 1);
        EXPECT_EQ(kindOf(defaults.value(setting.key)), setting.kind);
        EXPECT_EQ(defaults.synchronizeCount - synchronizesBefore, setting.synchronizes ? 1 : 0);
        EXPECT_EQ(aboutToChange.count() - notificationsBefore, 1);
    }
    // The table compares only kinds and getter results, so a changed spelling would pass it. These
    // lines fix the exact text for two enum values, because existing settings files depend on it,
    // and confirm that the key code is stored as a positive 64-bit number.
    EXPECT_EQ(defaults.string("selectedElevenLabsScribeModel"), QString("scribe_v2_realtime"));
    EXPECT_EQ(defaults.string("selectedWhisperModel"), QString("large-v3_turbo"));
    EXPECT_EQ(defaults.integer("hotkeyKeyCode"), 4294967295LL);
}

TEST_F(AppSettingsChangeTest, EveryValueSurvivesAReloadThroughTheSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The Quillorna subfolder does not exist yet in the new temporary folder, so the round trip
    // also needs the missing directory to be created.
    const QString path = folder.filePath("Quillorna/settings.json");
    {
        // The inner scope ends the life of the settings and then of the store before the path is
        // opened again, so the second load works from a new store object and not from the first
        // one's memory.
        platform::JsonFileUserDefaults file(path);
        const auto settings = load(file);
        for (const auto& setting : everySetting()) {
            setting.assign(*settings);
        }
    }
    platform::JsonFileUserDefaults reopened(path);
    const auto reloaded = load(reopened);
    for (const auto& setting : everySetting()) {
        SCOPED_TRACE(setting.key);
        setting.check(*reloaded);
    }
}

TEST_F(AppSettingsChangeTest, RemovingTheInputDeviceRemovesTheKey)
{
    auto settings = load();
    settings->setSelectedInputDeviceUID("alsa:usb-1");
    settings->setSelectedInputDeviceUID(std::nullopt);
    EXPECT_FALSE(defaults.contains("selectedInputDeviceUID"));
    // The second load shows that the absent key reads back as no device. The same defaults object
    // is used, and the new settings exist before the old ones are destroyed.
    settings = load();
    EXPECT_EQ(settings->selectedInputDeviceUID(), std::nullopt);
}

TEST_F(AppSettingsChangeTest, AnOutOfRangeWaitIsStoredAsGivenAndReplacedAtTheNextLoad)
{
    auto settings = load();
    // The setter does not clamp: 20 is both returned and stored. Only loading applies the range,
    // and it then yields 8.0 in place of the 20.
    settings->setTranslateStopWaitSeconds(20);
    EXPECT_DOUBLE_EQ(settings->translateStopWaitSeconds(), 20);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("translateStopWaitSeconds"), 20);
    settings = load();
    EXPECT_DOUBLE_EQ(settings->translateStopWaitSeconds(), 8.0);
}

TEST_F(AppSettingsChangeTest, ObserversHearTheCurrentValueThenEveryAssignmentBeforeItIsStored)
{
    const auto settings = load();
    QStringList events;
    QObject::connect(settings.get(), &AppSettings::aboutToChange, [&] { events.append("aboutToChange"); });
    // Subscribing calls the observer at once with the current value, which gives the first event.
    // The callback reads the getter as well, to reveal whether the new value is already in place
    // when observers run.
    auto subscription = settings->observeSelectedWhisperModel([&](const WhisperModelSize& model) {
        events.append(QStringLiteral("heard %1 while holding %2")
                          .arg(rawValue(model), rawValue(settings->selectedWhisperModel())));
    });
    settings->setSelectedWhisperModel(WhisperModelSize::small);
    // Repeating a value is not filtered out: the observer hears small again, this time while small
    // is already held.
    settings->setSelectedWhisperModel(WhisperModelSize::small);
    subscription.cancel();
    // After the cancel only aboutToChange is still recorded, so tiny never appears among the
    // events.
    settings->setSelectedWhisperModel(WhisperModelSize::tiny);

    EXPECT_EQ(events,
        (QStringList {"heard base while holding base", "aboutToChange", "heard small while holding base",
            "aboutToChange", "heard small while holding small", "aboutToChange"}));
}

TEST_F(AppSettingsChangeTest, AssigningTheCurrentEngineWritesSynchronizesAndLogsAgain)
{
    const auto settings = load();
    // Drops whatever loading logged, so that the comparison below sees only the two assignments.
    log.clear();
    settings->setSelectedEngine(STTEngineType::appleSpeech);
    settings->setSelectedEngine(STTEngineType::appleSpeech);
    // Totals rather than differences, so this also relies on load neither writing nor
    // synchronizing.
    EXPECT_EQ(defaults.writeCount, 2);
    EXPECT_EQ(defaults.synchronizeCount, 2);
    EXPECT_EQ(log.lines(), QStringList(2, "[Quillorna][settings] selectedEngine persisted: apple_speech"));
}

TEST_F(AppSettingsChangeTest, AssigningProfilesLogsTheCount)
{
    const auto settings = load();
    log.clear();
    settings->setProfiles({mailProfile, Profile {.id = QUuid::createUuid(), .name = "Chat"}});
    EXPECT_EQ(log.lines(), QStringList {"[Quillorna][settings] profiles persisted: 2 profile(s)"});
}

TEST_F(AppSettingsChangeTest, TheBetaSwitchAsksForOneCheckThatAlreadySeesTheNewValue)
{
    const QSet<QString> beta {"beta"};
    // Pairs of stored and assigned value. The last one changes nothing and must still lead to a
    // background check.
    const std::vector<std::pair<bool, bool>> cases {{false, true}, {true, false}, {false, false}};
    for (const auto& [stored, assigned] : cases) {
        SCOPED_TRACE(testing::Message() << stored << " -> " << assigned);
        platform::InMemoryUserDefaults store;
        store.setBool("receiveBetaUpdates", stored);
        platform::RecordingUpdaterController controller;
        // Declared last so that it is destroyed before the store and the controller it was given.
        AppSettings settings(store, controller, application);
        EXPECT_EQ(controller.allowedChannels(), stored ? beta : QSet<QString> {});
        settings.setReceiveBetaUpdates(assigned);
        EXPECT_EQ(controller.backgroundCheckCount, 1);
        // The controller notes the allowed channels at the moment of the check. Going from false
        // to true must record beta, and from true to false an empty set; a check started before
        // the new value was in place would record the opposite.
        EXPECT_EQ(controller.channelsAtBackgroundChecks, std::vector {assigned ? beta : QSet<QString> {}});
    }
}

TEST_F(AppSettingsChangeTest, TheUpdateControllerOutlivingTheSettingsOffersNoBetaChannel)
{
    defaults.setBool("receiveBetaUpdates", true);
    auto settings = load();
    EXPECT_EQ(updater.allowedChannels(), QSet<QString> {"beta"});
    // The updater belongs to the fixture and lives on. Asking it for channels now must give an
    // empty set, although beta was switched on, and must not reach into the destroyed settings.
    settings.reset();
    EXPECT_TRUE(updater.allowedChannels().isEmpty());
}

TEST_F(AppSettingsChangeTest, TurningRetentionOffPurgesTheStoredLastDictation)
{
    const auto settings = load();
    settings_test::RecordingPurger purger;
    settings->setLastDictationPurger(&purger);
    // Turning retention on leaves the stored dictation alone; each assignment of false purges,
    // even when retention is already off.
    settings->setRetainLastDictationOnDisk(true);
    EXPECT_EQ(purger.purgeCount, 0);
    settings->setRetainLastDictationOnDisk(false);
    EXPECT_EQ(purger.purgeCount, 1);
    settings->setRetainLastDictationOnDisk(false);
    EXPECT_EQ(purger.purgeCount, 2);
}

TEST_F(AppSettingsChangeTest, ShowInDockSwitchesTheActivationPolicy)
{
    const auto settings = load();
    settings->setShowInDock(false);
    EXPECT_EQ(application.activationPolicy(), platform::ActivationPolicy::Accessory);
    settings->setShowInDock(true);
    EXPECT_EQ(application.activationPolicy(), platform::ActivationPolicy::Regular);
    // Both assignments count as one change each, and the total leaves no room for one made during
    // load.
    EXPECT_EQ(application.activationPolicyChanges, 2);
}

}  // namespace
