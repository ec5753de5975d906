#pragma once

#include "settings/CustomPreset.h"
#include "settings/EngineChoices.h"
#include "settings/GlossaryEntry.h"
#include "settings/Profile.h"

#include "platform/Published.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DesktopApplication;
class UpdaterController;
class UserDefaults;
}  // namespace platform

namespace quillorna {

class LastDictationPurger;

template <class T> using SettingObserver = std::function<void(const T&)>;

// The user's settings, loaded from the user defaults on first use and written back the
// moment each one is assigned. Every setting has the same three members: a getter, a
// setter that persists (and runs the setting's side effect), and observeX(), which hands
// the current value at once and then every assigned value, equal ones included, on the
// assigning thread before the value is stored. Meant for the main thread; no locking.
class AppSettings final : public QObject
{
    Q_OBJECT

public:
    // Loads everything from `defaults` (including the one-time migrations) before returning.
    AppSettings(platform::UserDefaults& defaults, platform::UpdaterController& updater,
        platform::DesktopApplication& application, QObject* parent = nullptr);
    ~AppSettings() override;

    // The process-wide instance on the standard user defaults, created on first use
    // (safe when two threads ask first) and kept for the life of the process.
    static AppSettings& shared();

    // Who drops the persisted last dictation when retention is turned off.
    void setLastDictationPurger(LastDictationPurger* purger);

    // The global engine, used by every profile without an engine override.
    STTEngineType selectedEngine() const;
    void setSelectedEngine(STTEngineType engine);
    platform::Subscription observeSelectedEngine(SettingObserver<STTEngineType> observer);

    WhisperModelSize selectedWhisperModel() const;
    void setSelectedWhisperModel(WhisperModelSize model);
    platform::Subscription observeSelectedWhisperModel(SettingObserver<WhisperModelSize> observer);

    OpenAIRealtimeModel selectedOpenAIRealtimeModel() const;
    void setSelectedOpenAIRealtimeModel(OpenAIRealtimeModel model);
    platform::Subscription observeSelectedOpenAIRealtimeModel(SettingObserver<OpenAIRealtimeModel> observer);

    ParakeetModelVersion selectedParakeetModel() const;
    void setSelectedParakeetModel(ParakeetModelVersion version);
    platform::Subscription observeSelectedParakeetModel(SettingObserver<ParakeetModelVersion> observer);

    ParakeetRealtimeChunkSize selectedParakeetRealtimeChunkSize() const;
    void setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize chunkSize);
    platform::Subscription observeSelectedParakeetRealtimeChunkSize(
        SettingObserver<ParakeetRealtimeChunkSize> observer);

    // The key-combination shortcut: its display text, virtual key code and modifier mask
    // (0: one key without modifiers).
    QString globalHotkey() const;
    void setGlobalHotkey(QString hotkey);
    platform::Subscription observeGlobalHotkey(SettingObserver<QString> observer);

    std::uint32_t hotkeyKeyCode() const;
    void setHotkeyKeyCode(std::uint32_t keyCode);
    platform::Subscription observeHotkeyKeyCode(SettingObserver<std::uint32_t> observer);

    std::uint32_t hotkeyModifiers() const;
    void setHotkeyModifiers(std::uint32_t modifiers);
    platform::Subscription observeHotkeyModifiers(SettingObserver<std::uint32_t> observer);

    // The Globe/Fn key instead of the key combination.
    bool useGlobeKey() const;
    void setUseGlobeKey(bool use);
    platform::Subscription observeUseGlobeKey(SettingObserver<bool> observer);

    DeepgramModel selectedDeepgramModel() const;
    void setSelectedDeepgramModel(DeepgramModel model);
    platform::Subscription observeSelectedDeepgramModel(SettingObserver<DeepgramModel> observer);

    ElevenLabsScribeModel selectedElevenLabsScribeModel() const;
    void setSelectedElevenLabsScribeModel(ElevenLabsScribeModel model);
    platform::Subscription observeSelectedElevenLabsScribeModel(SettingObserver<ElevenLabsScribeModel> observer);

    // Whether the vocabulary goes to the ElevenLabs engine as key terms.
    bool elevenLabsScribeUseKeyterms() const;
    void setElevenLabsScribeUseKeyterms(bool use);
    platform::Subscription observeElevenLabsScribeUseKeyterms(SettingObserver<bool> observer);

    DictationMode dictationMode() const;
    void setDictationMode(DictationMode mode);
    platform::Subscription observeDictationMode(SettingObserver<DictationMode> observer);

    // Keep the dictated text on the clipboard instead of restoring the previous one.
    bool keepInClipboard() const;
    void setKeepInClipboard(bool keep);
    platform::Subscription observeKeepInClipboard(SettingObserver<bool> observer);

    // Every assignment, also of an unchanged value, asks for a background update check.
    bool receiveBetaUpdates() const;
    void setReceiveBetaUpdates(bool receive);
    platform::Subscription observeReceiveBetaUpdates(SettingObserver<bool> observer);

    // Seconds before the previous clipboard text is put back.
    double clipboardRestoreDelay() const;
    void setClipboardRestoreDelay(double seconds);
    platform::Subscription observeClipboardRestoreDelay(SettingObserver<double> observer);

    // Longest wait of a stop for the live translation engine, in seconds.
    double translateStopWaitSeconds() const;
    void setTranslateStopWaitSeconds(double seconds);
    platform::Subscription observeTranslateStopWaitSeconds(SettingObserver<double> observer);

    // The chosen microphone's unique identifier; none for the system default.
    std::optional<QString> selectedInputDeviceUID() const;
    void setSelectedInputDeviceUID(std::optional<QString> deviceUID);
    platform::Subscription observeSelectedInputDeviceUID(SettingObserver<std::optional<QString>> observer);

    // A task-bar presence (regular) or the tray icon only (accessory).
    bool showInDock() const;
    void setShowInDock(bool show);
    platform::Subscription observeShowInDock(SettingObserver<bool> observer);

    // Never empty after load.
    QList<Profile> profiles() const;
    void setProfiles(QList<Profile> profiles);
    platform::Subscription observeProfiles(SettingObserver<QList<Profile>> observer);

    QList<CustomPreset> customPresets() const;
    void setCustomPresets(QList<CustomPreset> presets);
    platform::Subscription observeCustomPresets(SettingObserver<QList<CustomPreset>> observer);

    // The user's vocabulary.
    QList<GlossaryEntry> glossary() const;
    void setGlossary(QList<GlossaryEntry> entries);
    platform::Subscription observeGlossary(SettingObserver<QList<GlossaryEntry>> observer);

    AppearanceMode appearance() const;
    void setAppearance(AppearanceMode mode);
    platform::Subscription observeAppearance(SettingObserver<AppearanceMode> observer);

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool completed);
    platform::Subscription observeHasCompletedOnboarding(SettingObserver<bool> observer);

    // The version whose what's-new sheet the user has seen.
    std::optional<QString> lastSeenMajorVersion() const;
    void setLastSeenMajorVersion(std::optional<QString> version);
    platform::Subscription observeLastSeenMajorVersion(SettingObserver<std::optional<QString>> observer);

    // Turning it off drops the persisted copy of the last dictation.
    bool retainLastDictationOnDisk() const;
    void setRetainLastDictationOnDisk(bool retain);
    platform::Subscription observeRetainLastDictationOnDisk(SettingObserver<bool> observer);

signals:
    // Before every assignment to any setting, ahead of that setting's observers.
    void aboutToChange();

private:
    void load();
    void reportUnreadableElements();
    void migrateCustomTonePrompts();

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace quillorna
