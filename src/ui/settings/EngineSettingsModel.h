#pragma once

#include "pipeline/AudioInputDevice.h"
#include "settings/EngineChoices.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quillorna {

class AppSettings;
class KeyEntryModel;
class KeychainProvider;

// A model choice of an engine as the engine page offers it.
struct ModelChoice {
    QString label;
    QString description;
};
ModelChoice modelChoice(OpenAIRealtimeModel model);
ModelChoice modelChoice(DeepgramModel model);
ModelChoice modelChoice(ElevenLabsScribeModel model);
ModelChoice modelChoice(WhisperModelSize model);
ModelChoice modelChoice(ParakeetModelVersion version);
ModelChoice modelChoice(ParakeetRealtimeChunkSize chunkSize);

// One row of the engine comparison.
struct EngineComparisonRow {
    QString name;
    QString description;
    QString symbol;
};
const QList<EngineComparisonRow>& engineComparison();

// What the engine page shows of the microphone, the default engine and the OpenAI key. It
// only reads, except where the user chooses.
class EngineSettingsModel
{
public:
    using DeviceLister = std::function<QList<AudioInputDevice>()>;

    EngineSettingsModel(AppSettings& settings, DeviceLister listDevices, const KeychainProvider& openAIKey);

    // The microphones as listed at the latest listing that arrived; none before the first.
    const std::optional<QList<AudioInputDevice>>& inputDevices() const { return m_devices; }
    // Lists the microphones anew, off the main thread (the sound server may be slow to
    // answer); `arrived` runs on the main thread once the list is in, unless `context` is gone.
    void refreshDevices(QObject* context, std::function<void()> arrived);
    // "system_default" when no microphone is chosen, else the chosen one's identifier.
    QString deviceChoice() const;
    // "system_default" forgets the choice; anything else is stored as the identifier.
    void setDeviceChoice(const QString& choice) const;

    // "Active" for the chosen engine, "Active (does not run in this build)" when it cannot
    // transcribe, "Profile-override only" for the others.
    static QString badgeText(STTEngineType engine, bool active);
    bool isActive(STTEngineType engine) const;
    QString activeEngineName() const;
    // Why the chosen engine cannot transcribe in this build, or none when it can.
    std::optional<QString> activeEngineProblem() const;
    // What the download section of an on-device engine says before its rows when this build
    // cannot use the models it offers; none when it can.
    static std::optional<QString> downloadsNote(STTEngineType engine);

    // The OpenAI key, shared with every other row that shows it: it says when it changes.
    const KeyEntryModel& openAIKey() const { return *m_openAIKey; }
    // Whether the OpenAI engines have a key to use (the one stored for them, not blank), as
    // last read or saved anywhere; none before it is known.
    std::optional<bool> hasOpenAIKey() const;
    // Reads the OpenAI key anew, off the main thread (a keyring may take seconds to answer);
    // the key's model says when the answer is in.
    void readOpenAIKey();
    // Empty until the first reading arrived.
    QString openAIKeyLine() const;

private:
    AppSettings& m_settings;
    DeviceLister m_listDevices;
    std::shared_ptr<KeyEntryModel> m_openAIKey;
    std::optional<QList<AudioInputDevice>> m_devices;
    int m_deviceListings = 0;
};

}  // namespace quillorna
