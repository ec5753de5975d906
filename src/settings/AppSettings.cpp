/*
 * Keeps the user's settings as Setting objects, each bundling a key, a load rule and, for some, a
 * side effect, behind accessors that one macro writes out. Construction loads them from the user
 * defaults, logs a summary, reports list elements that cannot be read, moves old tone prompts into
 * presets, and then installs the updater glue. From then on a setter goes through Private::assign,
 * which announces the change before the Setting takes the value. The defaults, updater and
 * application are held by reference and must outlive the instance.
 */
#include "settings/AppSettings.h"

#include "settings/JsonReading.h"
#include "settings/LastDictationPurger.h"
#include "settings/LossyProfile.h"
#include "settings/Setting.h"
#include "settings/SettingLoadRules.h"
#include "settings/UpdaterGlue.h"

#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/UpdaterController.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QThread>

#include <map>

namespace quillorna {
namespace {

void logSettings(const QString& message)
{
    platform::logLine(QStringLiteral("[Quillorna][settings] ") + message);
}

}  // namespace

using namespace loadrules;

// Several settings below hold lambdas that capture `this`, so a Private must stay at one address.
// AppSettings keeps it behind a unique_ptr and does not copy or move it.
struct AppSettings::Private {
    Private(AppSettings& owner, platform::UserDefaults& defaults, platform::UpdaterController& updater,
        platform::DesktopApplication& application)
        : owner(owner)
        , defaults(defaults)
        , updater(updater)
        , application(application)
    {
    }

    // The signal goes out first, so a directly connected slot still reads the old value from the
    // getter. Equal values are not filtered out here.
    template <class T> void assign(Setting<T>& setting, T value)
    {
        emit owner.aboutToChange();
        setting.assign(std::move(value), defaults);
    }
    // Same order of events, but the caller also supplies the form to store. The tone prompt
    // migration needs this, because its stored profiles may hold elements that the typed list
    // lacks.
    template <class T> void assign(Setting<T>& setting, T value, const platform::DefaultsValue& storedForm)
    {
        emit owner.aboutToChange();
        setting.assign(std::move(value), defaults, storedForm);
    }

    AppSettings& owner;
    platform::UserDefaults& defaults;
    platform::UpdaterController& updater;
    platform::DesktopApplication& application;
    // Not owned, and null until setLastDictationPurger() is called. Whoever sets it must keep the
    // object alive or set null before it goes.
    LastDictationPurger* purger = nullptr;
    // Lets the updater's hooks read the settings without outliving them.
    std::shared_ptr<AppSettings*> self = std::make_shared<AppSettings*>(&owner);

    // Every setting in one place: key, load rule, forced synchronize, side effect.
    Setting<STTEngineType> selectedEngine {"selectedEngine", enumOr(STTEngineType::appleSpeech), Synchronize::yes,
        [](STTEngineType engine) { logSettings(QStringLiteral("selectedEngine persisted: ") + rawValue(engine)); }};
    Setting<WhisperModelSize> selectedWhisperModel {"selectedWhisperModel", whisperModel};
    Setting<OpenAIRealtimeModel> selectedOpenAIRealtimeModel {
        "selectedOpenAIRealtimeModel", enumOr(OpenAIRealtimeModel::miniTranscribe)};
    Setting<ParakeetModelVersion> selectedParakeetModel {"selectedParakeetModel", enumOr(ParakeetModelVersion::v3)};
    Setting<ParakeetRealtimeChunkSize> selectedParakeetRealtimeChunkSize {
        "selectedParakeetRealtimeChunkSize", enumOr(ParakeetRealtimeChunkSize::ms160)};
    // The text here and the key code and modifiers below describe one shortcut, so their defaults
    // must change together. They are stored and assigned separately; a caller that changes the
    // shortcut has to set all three.
    Setting<QString> globalHotkey {"globalHotkey", stringOr(QStringLiteral("⌃⇧D"))};
    // 2 is the D key, 4608 Control plus Shift.
    Setting<std::uint32_t> hotkeyKeyCode {"hotkeyKeyCode", uint32Or(2)};
    Setting<std::uint32_t> hotkeyModifiers {"hotkeyModifiers", uint32Or(4608)};
    Setting<bool> useGlobeKey {"useGlobeKey", boolOr(false)};
    Setting<DeepgramModel> selectedDeepgramModel {"selectedDeepgramModel", enumOr(DeepgramModel::nova3)};
    Setting<ElevenLabsScribeModel> selectedElevenLabsScribeModel {
        "selectedElevenLabsScribeModel", enumOr(ElevenLabsScribeModel::scribeV2Realtime)};
    Setting<bool> elevenLabsScribeUseKeyterms {"elevenLabsScribeUseKeyterms", boolOr(false)};
    Setting<DictationMode> dictationMode {"dictationMode", enumOr(DictationMode::toggle)};
    Setting<bool> keepInClipboard {"keepInClipboard", boolOr(false)};
    // The controller offers the beta channel from the stored value, so the check is asked
    // for only after the value is stored; both directions change what the feed offers.
    Setting<bool> receiveBetaUpdates {
        "receiveBetaUpdates", boolOr(false), Synchronize::no, [this](bool) { updater.checkForUpdatesInBackground(); }};
    Setting<double> clipboardRestoreDelay {"clipboardRestoreDelay", positiveDoubleOr(0.15)};
    // Out-of-range assignments are stored as given and only replaced at the next load.
    Setting<double> translateStopWaitSeconds {"translateStopWaitSeconds", doubleWithinOr(3.0, 12.0, 8.0)};
    Setting<std::optional<QString>> selectedInputDeviceUID {"selectedInputDeviceUID", optionalString()};
    Setting<bool> showInDock {"showInDock", boolOr(true), Synchronize::no, [this](bool show) {
                                  application.setActivationPolicy(show ? platform::ActivationPolicy::Regular
                                                                       : platform::ActivationPolicy::Accessory);
                              }};
    // The log gets the number of profiles, not their names or prompts, which are the user's own
    // text.
    Setting<QList<Profile>> profiles {"profiles", profileList, Synchronize::yes, [](const QList<Profile>& list) {
                                          logSettings(
                                              QStringLiteral("profiles persisted: %1 profile(s)").arg(list.size()));
                                      }};
    Setting<QList<CustomPreset>> customPresets {"customPresets", readableElements<CustomPreset>};
    Setting<QList<GlossaryEntry>> glossary {"glossary", readableElements<GlossaryEntry>};
    Setting<AppearanceMode> appearance {"appearance", enumOr(AppearanceMode::system), Synchronize::yes};
    Setting<bool> hasCompletedOnboarding {"hasCompletedOnboarding", boolOr(false), Synchronize::yes};
    Setting<std::optional<QString>> lastSeenMajorVersion {"lastSeenMajorVersion", optionalString()};
    // Only turning it off acts, and only if a purger is set by then; `purger` is read when the
    // hook runs, so one set after construction counts too.
    Setting<bool> retainLastDictationOnDisk {
        "retainLastDictationOnDisk", boolOr(true), Synchronize::yes, [this](bool retain) {
            if (!retain && purger) {
                purger->purgePersistedLastDictation();
            }
        }};
};

AppSettings::AppSettings(platform::UserDefaults& defaults, platform::UpdaterController& updater,
    platform::DesktopApplication& application, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(*this, defaults, updater, application))
{
    // The values have to be in place before the updater's hooks can ask for them.
    load();
    // The hooks get a weak pointer, which can no longer be locked once the last owner of `self` is
    // gone. They have to lock it at each use and cope with null.
    installUpdaterGlue(updater, application, std::weak_ptr<AppSettings*>(d->self));
}

// Defined here because the unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
AppSettings::~AppSettings() = default;

// Threads that arrive during the first call wait until the initializer is done. Nothing that runs
// during construction may call shared() itself, since that would enter the same initializer again.
AppSettings& AppSettings::shared()
{
    // Never deleted: services hold on to it until the process ends.
    static AppSettings* const instance = [] {
        auto* settings = new AppSettings(platform::UserDefaults::standard(), platform::UpdaterController::shared(),
            platform::DesktopApplication::shared());
        // A QObject belongs to the thread that created it, and the first caller may be a worker
        // thread. The move makes queued calls to the settings run on the application's thread. It
        // has to happen here, because an object can only be moved away by the thread it lives in,
        // and it works because the object has no parent. Without an application object the
        // settings stay with the creating thread.
        if (const auto* application = QCoreApplication::instance()) {
            settings->moveToThread(application->thread());
        }
        return settings;
    }();
    return *instance;
}

// Only later assignments reach the purger: setting one while retention is already off does not
// drop anything by itself.
void AppSettings::setLastDictationPurger(LastDictationPurger* purger)
{
    d->purger = purger;
}

// Each Setting in Private needs its line here, or its stored value would not be read at start. The
// steps after the loads rely on the lists being filled.
void AppSettings::load()
{
    auto& defaults = d->defaults;
    d->selectedEngine.load(defaults);
    d->selectedWhisperModel.load(defaults);
    d->selectedOpenAIRealtimeModel.load(defaults);
    d->selectedParakeetModel.load(defaults);
    d->selectedParakeetRealtimeChunkSize.load(defaults);
    d->globalHotkey.load(defaults);
    d->hotkeyKeyCode.load(defaults);
    d->hotkeyModifiers.load(defaults);
    d->selectedDeepgramModel.load(defaults);
    d->selectedElevenLabsScribeModel.load(defaults);
    d->elevenLabsScribeUseKeyterms.load(defaults);
    d->useGlobeKey.load(defaults);
    d->keepInClipboard.load(defaults);
    d->receiveBetaUpdates.load(defaults);
    d->clipboardRestoreDelay.load(defaults);
    // With the range 3 to 12 and the fallback 8, a stored 20 comes back as 8.
    d->translateStopWaitSeconds.load(defaults);
    d->selectedInputDeviceUID.load(defaults);
    d->showInDock.load(defaults);
    d->dictationMode.load(defaults);
    d->profiles.load(defaults);
    d->customPresets.load(defaults);
    d->glossary.load(defaults);
    d->appearance.load(defaults);
    d->hasCompletedOnboarding.load(defaults);
    d->lastSeenMajorVersion.load(defaults);
    d->retainLastDictationOnDisk.load(defaults);

    // Each arg() call fills the lowest markers still open, so the calls must follow the numbering:
    // the first takes %1 and %2, the two counts take %3 and %4, and the last takes %5 and %6.
    logSettings(
        QStringLiteral("LOADED: engine=%1 whisper=%2 profiles=%3 glossary=%4 appearance=%5 onboarded=%6")
            .arg(rawValue(selectedEngine()), rawValue(selectedWhisperModel()))
            .arg(d->profiles.value().size())
            .arg(d->glossary.value().size())
            .arg(rawValue(appearance()), hasCompletedOnboarding() ? QStringLiteral("true") : QStringLiteral("false")));

    // The report looks at the stored lists as they were found, so it comes before the migration,
    // which may write two of them again.
    reportUnreadableElements();
    migrateCustomTonePrompts();
}

// Elements of the stored lists that cannot be read are left out of the settings (the
// vocabulary shows the rest) and stay in the file; the user hears of them once, with where
// each defect sits, so they can be mended.
void AppSettings::reportUnreadableElements()
{
    auto& defaults = d->defaults;
    // The stored data is examined again because the loaded lists no longer show what was left out.
    // Defects from all three lists end up in one report, separated by "; ".
    const QStringList unreadable = unreadableElements<Profile>(defaults, d->profiles.key())
        + unreadableElements<CustomPreset>(defaults, d->customPresets.key())
        + unreadableElements<GlossaryEntry>(defaults, d->glossary.key());
    if (!unreadable.isEmpty()) {
        defaults.reportTrouble({platform::StorageTrouble::Kind::entriesUnreadable, defaults.location(),
            unreadable.join(QStringLiteral("; "))});
    }
}

// Older versions kept a custom instruction in the profile's tone prompt; it becomes a
// custom preset that the profile points to. The tone prompt stays as it was, and the
// preset id marks the profile as done for later loads. All profiles migrate as one unit
// of work, written together: an interrupted start never leaves a preset without the
// profile that points to it. Stored profiles that could not be read stay as they are.
void AppSettings::migrateCustomTonePrompts()
{
    // Both lists are copies. Nothing is assigned until every profile has been looked at, so the
    // early returns below leave settings and storage untouched.
    QList<Profile> profiles = d->profiles.value();
    QList<CustomPreset> presets = d->customPresets.value();
    // Keyed by position in the loaded list. If the store holds A, an unreadable element and B, the
    // loaded list is A, B and B has key 1, so the index handed to the edit below has to count
    // readable profiles only.
    std::map<qsizetype, QUuid> presetOfProfile;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        Profile& profile = profiles[i];
        // A profile that already points to a preset is skipped, which lets this run at every start
        // without making duplicates. Trimming only decides whether there is a prompt; the text
        // itself is copied with its spaces. A blank prompt yields no preset.
        const bool needsMigration = profile.aiPreset == AIPreset::custom && !profile.customPresetID
            && !profile.tonePrompt.trimmed().isEmpty();
        if (!needsMigration) {
            continue;
        }
        // Each migrated profile gets a preset of its own, even when two share the same prompt. A
        // profile named Mail gives "Custom — Mail", one without a name "Custom — Migrated".
        const CustomPreset preset {
            .id = QUuid::createUuid(),
            .name
            = QStringLiteral("Custom \u2014 ") + (profile.name.isEmpty() ? QStringLiteral("Migrated") : profile.name),
            .promptText = profile.tonePrompt,
        };
        presets.append(preset);
        profile.customPresetID = preset.id;
        presetOfProfile.emplace(i, preset.id);
    }
    // The usual case once the migration is done: no further reading or writing.
    if (presetOfProfile.empty()) {
        return;
    }
    // Both lists are checked before either is assigned, so the move happens for both or not at
    // all. With no stored profiles there is nothing to edit, since the loaded list can come from
    // the load rule alone. Returning drops the copies, and as no profile has received an id, the
    // next start tries again.
    const auto storedProfiles = d->defaults.data(d->profiles.key());
    if (!storedProfiles || !storedListCanBeAssigned(d->defaults, d->customPresets.key())) {
        logSettings(QStringLiteral("Custom tone prompts were not moved to presets: the stored custom presets cannot "
                                   "be read; they stay as they are"));
        return;
    }
    // The ids are put into the stored JSON instead of encoding `profiles` afresh: that list lacks
    // the unreadable elements, and writing it would delete them from the file.
    const QByteArray editedProfiles
        = editReadableProfiles(*storedProfiles, [&presetOfProfile](qsizetype index, QJsonObject& element) {
              // Profiles that were not migrated have no entry and pass through unedited.
              if (const auto found = presetOfProfile.find(index); found != presetOfProfile.end()) {
                  element.insert(QStringLiteral("customPresetID"), json::uuidText(found->second));
              }
          });
    // Presets go first, so an observer of the profiles that follows a new id finds its preset. In
    // the other order, the forced synchronize of the profiles would run before the presets were
    // handed over.
    d->assign(d->customPresets, std::move(presets));
    // The list and the edited JSON must carry the same ids: one is what the getter returns now,
    // the other what the next start loads.
    d->assign(d->profiles, std::move(profiles), platform::DefaultsValue(editedProfiles));
}

// Each setting's three public members only forward to its Setting.
#define QUILLORNA_SETTING_ACCESSORS(Type, name, Name)                                                                  \
    Type AppSettings::name() const                                                                                     \
    {                                                                                                                  \
        return d->name.value();                                                                                        \
    }                                                                                                                  \
    void AppSettings::set##Name(Type value)                                                                            \
    {                                                                                                                  \
        d->assign(d->name, std::move(value));                                                                          \
    }                                                                                                                  \
    platform::Subscription AppSettings::observe##Name(SettingObserver<Type> observer)                                  \
    {                                                                                                                  \
        return d->name.subscribe(std::move(observer));                                                                 \
    }

// The second argument names the field and the getter, the third completes the other two: this line
// yields selectedEngine(), setSelectedEngine() and observeSelectedEngine(). The type must match
// the header's declarations. One with a comma outside parentheses would be split into two macro
// arguments and needs an alias.
QUILLORNA_SETTING_ACCESSORS(STTEngineType, selectedEngine, SelectedEngine)
QUILLORNA_SETTING_ACCESSORS(WhisperModelSize, selectedWhisperModel, SelectedWhisperModel)
QUILLORNA_SETTING_ACCESSORS(OpenAIRealtimeModel, selectedOpenAIRealtimeModel, SelectedOpenAIRealtimeModel)
QUILLORNA_SETTING_ACCESSORS(ParakeetModelVersion, selectedParakeetModel, SelectedParakeetModel)
QUILLORNA_SETTING_ACCESSORS(
    ParakeetRealtimeChunkSize, selectedParakeetRealtimeChunkSize, SelectedParakeetRealtimeChunkSize)
QUILLORNA_SETTING_ACCESSORS(QString, globalHotkey, GlobalHotkey)
QUILLORNA_SETTING_ACCESSORS(std::uint32_t, hotkeyKeyCode, HotkeyKeyCode)
QUILLORNA_SETTING_ACCESSORS(std::uint32_t, hotkeyModifiers, HotkeyModifiers)
QUILLORNA_SETTING_ACCESSORS(bool, useGlobeKey, UseGlobeKey)
QUILLORNA_SETTING_ACCESSORS(DeepgramModel, selectedDeepgramModel, SelectedDeepgramModel)
QUILLORNA_SETTING_ACCESSORS(ElevenLabsScribeModel, selectedElevenLabsScribeModel, SelectedElevenLabsScribeModel)
QUILLORNA_SETTING_ACCESSORS(bool, elevenLabsScribeUseKeyterms, ElevenLabsScribeUseKeyterms)
QUILLORNA_SETTING_ACCESSORS(DictationMode, dictationMode, DictationMode)
QUILLORNA_SETTING_ACCESSORS(bool, keepInClipboard, KeepInClipboard)
QUILLORNA_SETTING_ACCESSORS(bool, receiveBetaUpdates, ReceiveBetaUpdates)
QUILLORNA_SETTING_ACCESSORS(double, clipboardRestoreDelay, ClipboardRestoreDelay)
QUILLORNA_SETTING_ACCESSORS(double, translateStopWaitSeconds, TranslateStopWaitSeconds)
QUILLORNA_SETTING_ACCESSORS(std::optional<QString>, selectedInputDeviceUID, SelectedInputDeviceUID)
QUILLORNA_SETTING_ACCESSORS(bool, showInDock, ShowInDock)
QUILLORNA_SETTING_ACCESSORS(QList<Profile>, profiles, Profiles)
QUILLORNA_SETTING_ACCESSORS(QList<CustomPreset>, customPresets, CustomPresets)
QUILLORNA_SETTING_ACCESSORS(QList<GlossaryEntry>, glossary, Glossary)
QUILLORNA_SETTING_ACCESSORS(AppearanceMode, appearance, Appearance)
QUILLORNA_SETTING_ACCESSORS(bool, hasCompletedOnboarding, HasCompletedOnboarding)
QUILLORNA_SETTING_ACCESSORS(std::optional<QString>, lastSeenMajorVersion, LastSeenMajorVersion)
QUILLORNA_SETTING_ACCESSORS(bool, retainLastDictationOnDisk, RetainLastDictationOnDisk)

#undef QUILLORNA_SETTING_ACCESSORS

}  // namespace quillorna
