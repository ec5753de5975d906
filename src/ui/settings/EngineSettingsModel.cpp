/*
 * Turns engine and model enumerators into the texts the engine page shows, and answers the page's
 * questions about the chosen engine, the microphones and the OpenAI key. The selected engine and
 * microphone are read from the settings at each call, so no copy here can go stale; what is kept
 * is the latest microphone list and a counter that tells a late listing from the current one.
 * Listing microphones starts background work, and the key lines report what the shared key model
 * holds at the time, so callers ask again once an answer has arrived.
 */
#include "ui/settings/EngineSettingsModel.h"

#include "engines/EngineAvailability.h"
#include "pipeline/EngineChoice.h"
#include "platform/BackgroundWork.h"
#include "platform/KeyStore.h"
#include "settings/AppSettings.h"
#include "ui/settings/KeyEntryModel.h"

namespace quillorna {

// The overloads share one name so that a template such as EngineSection::addModelRow can ask for
// the texts of whichever enumeration it is built for. A new model enumeration needs its own
// overload before it can have such a row.
ModelChoice modelChoice(OpenAIRealtimeModel model)
{
    switch (model) {
    case OpenAIRealtimeModel::miniTranscribe:
        return {QStringLiteral("Mini Transcribe"),
            QStringLiteral("Fast and accurate for most languages. Recommended for daily use.")};
    case OpenAIRealtimeModel::transcribe:
        return {QStringLiteral("Transcribe (highest accuracy)"),
            QStringLiteral("Highest accuracy. Best for noisy environments or complex multilingual dictation.")};
    case OpenAIRealtimeModel::whisperStreaming:
        return {QStringLiteral("Realtime Whisper (cloud, low-latency)"),
            QStringLiteral("Streaming Whisper optimized for live captions. Faster turn boundaries, strong on accents "
                           "and noisy audio. ~5-6x more expensive than Mini.")};
    }
    // Reached by a value that no case names; label and description are then both empty. The switch
    // has no default, so a compiler can warn when an enumerator is added without its texts.
    return {};
}

ModelChoice modelChoice(DeepgramModel model)
{
    switch (model) {
    case DeepgramModel::nova3:
        return {QStringLiteral("Nova-3 (latest)"),
            QStringLiteral("Latest model. Best accuracy, 10 streaming languages with code-switching.")};
    case DeepgramModel::nova2:
        return {QStringLiteral("Nova-2"), QStringLiteral("Previous generation. Good accuracy, reliable.")};
    }
    return {};
}

ModelChoice modelChoice(ElevenLabsScribeModel model)
{
    switch (model) {
    case ElevenLabsScribeModel::scribeV2Realtime:
        return {QStringLiteral("Scribe v2 Realtime"),
            QStringLiteral("~150ms latency. 90+ languages. Best-in-class multilingual accuracy. $0.39/hr (+20% when "
                           "keyterm biasing is on).")};
    }
    return {};
}

ModelChoice modelChoice(WhisperModelSize model)
{
    switch (model) {
    case WhisperModelSize::tiny:
        return {QStringLiteral("Tiny (75MB)"),
            QStringLiteral("Fastest, lowest accuracy. English-focused. Not recommended for other languages.")};
    case WhisperModelSize::base:
        return {QStringLiteral("Base (142MB)"),
            QStringLiteral("Fast, basic accuracy. Struggles with non-English languages.")};
    case WhisperModelSize::small:
        return {QStringLiteral("Small (466MB)"),
            QStringLiteral("Good balance of speed and accuracy. Decent for European languages.")};
    case WhisperModelSize::medium:
        return {QStringLiteral("Medium (1.5GB)"),
            QStringLiteral("High accuracy for most languages. Recommended for Bulgarian, Czech, etc.")};
    case WhisperModelSize::large:
        return {QStringLiteral("Large V3 (3GB)"),
            QStringLiteral("Best accuracy. Excellent for all 99+ languages. Slower, needs more RAM.")};
    case WhisperModelSize::largeTurbo:
        return {QStringLiteral("Large V3 Turbo (1.6GB)"),
            QStringLiteral("Near-best accuracy with faster inference. Great for all languages.")};
    }
    return {};
}

ModelChoice modelChoice(ParakeetModelVersion version)
{
    switch (version) {
    case ParakeetModelVersion::v2:
        return {QStringLiteral("Parakeet TDT v2 (~1.2GB)"),
            QStringLiteral("English-focused. Best accuracy for English-only dictation.")};
    case ParakeetModelVersion::v3:
        return {QStringLiteral("Parakeet TDT v3 (~1.2GB)"),
            QStringLiteral(
                "25 European languages. Recommended for multilingual use (Bulgarian, Czech, German, etc.).")};
    }
    return {};
}

ModelChoice modelChoice(ParakeetRealtimeChunkSize chunkSize)
{
    switch (chunkSize) {
    case ParakeetRealtimeChunkSize::ms160:
        return {QStringLiteral("160ms (fastest, ~8-9% WER)"),
            QStringLiteral("Lowest latency — 160ms between partials. Recommended for live dictation.")};
    case ParakeetRealtimeChunkSize::ms320:
        return {QStringLiteral("320ms (better accuracy, lower throughput)"),
            QStringLiteral("Slightly higher accuracy at 320ms latency. Use if 160ms feels jumpy.")};
    }
    return {};
}

namespace {

// " Does not run in this build." after the description of an engine that cannot transcribe.
QString inThisBuild(STTEngineType engine)
{
    // An engine that can transcribe adds nothing, so the result can be appended to a description
    // unconditionally.
    if (!transcriptionUnavailableReason(engine)) {
        return QString();
    }
    // Capitalized in a copy: the shared note stays in lower case because badgeText sets it inside
    // parentheses. Indexing the first character needs the note not to be empty.
    QString note = cannotTranscribeNote;
    note[0] = note[0].toUpper();
    return u' ' + note + u'.';
}

}  // namespace

const QList<EngineComparisonRow>& engineComparison()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. Whether an engine runs is asked only during that first call; a later change would not
    // reach these rows.
    static const QList<EngineComparisonRow> rows {
        {displayName(STTEngineType::appleSpeech),
            QStringLiteral("Built-in and offline (PocketSphinx). English, unless models for other languages are "
                           "installed. No download."),
            QStringLiteral("apple.logo")},
        {QStringLiteral("OpenAI Whisper"),
            QStringLiteral("99+ languages. Can translate to English. Multiple model sizes.")
                + inThisBuild(STTEngineType::whisper),
            QStringLiteral("waveform")},
        {QStringLiteral("NVIDIA Parakeet TDT"),
            QStringLiteral("Ultra-fast. 25 European languages. Best for Bulgarian, Czech, etc.")
                + inThisBuild(STTEngineType::parakeet),
            QStringLiteral("bolt.fill")},
        {QStringLiteral("OpenAI Realtime"),
            QStringLiteral("Streaming cloud transcription. Auto-detects 98+ languages. Requires API key."),
            QStringLiteral("antenna.radiowaves.left.and.right")},
        {QStringLiteral("Deepgram Nova-3"),
            QStringLiteral("Streaming cloud transcription. 10 languages with real-time code-switching."),
            QStringLiteral("waveform.path")},
        {QStringLiteral("ElevenLabs Scribe v2 Realtime"),
            QStringLiteral("Streaming cloud transcription. 90+ languages, ~150ms latency. Optional keyterm biasing "
                           "from Vocabulary."),
            QStringLiteral("waveform.badge.mic")},
    };
    return rows;
}

// The settings are held by reference and must outlive this object. The key model is shared rather
// than owned alone, so a key changed through another holder shows here too.
EngineSettingsModel::EngineSettingsModel(
    AppSettings& settings, DeviceLister listDevices, const KeychainProvider& openAIKey)
    : m_settings(settings)
    , m_listDevices(std::move(listDevices))
    , m_openAIKey(KeyEntryModel::of(openAIKey))
{
}

void EngineSettingsModel::refreshDevices(QObject* context, std::function<void()> arrived)
{
    // Only the latest listing counts: an earlier one may answer last.
    const int listing = ++m_deviceListings;
    // The work gets its own copy of the lister and touches no member from the background. The
    // answer does use this object, so the context must not outlive it.
    platform::startBackgroundWork<QList<AudioInputDevice>>(
        context, [lister = m_listDevices] { return lister(); },
        [this, listing, arrived = std::move(arrived)](QList<AudioInputDevice> devices) {
            // With two listings under way the counter is 2: an answer numbered 1 is dropped
            // without calling its `arrived`, and the one numbered 2 is stored. The list is stored
            // first so that `arrived` can already read it.
            if (listing == m_deviceListings) {
                m_devices = std::move(devices);
                arrived();
            }
        });
}

QString EngineSettingsModel::deviceChoice() const
{
    // The word for no choice exists only toward the picker; the setting itself is empty then.
    // setDeviceChoice turns it back.
    return m_settings.selectedInputDeviceUID().value_or(QStringLiteral("system_default"));
}

void EngineSettingsModel::setDeviceChoice(const QString& choice) const
{
    m_settings.setSelectedInputDeviceUID(choice == u"system_default" ? std::nullopt : std::optional<QString>(choice));
}

// Being active is tested first: an engine that is not the default reads "Profile-override only"
// even when this build cannot run it.
QString EngineSettingsModel::badgeText(STTEngineType engine, bool active)
{
    if (!active) {
        return QStringLiteral("Profile-override only");
    }
    return transcriptionUnavailableReason(engine) ? QStringLiteral("Active (") + cannotTranscribeNote + u')'
                                                  : QStringLiteral("Active");
}

bool EngineSettingsModel::isActive(STTEngineType engine) const
{
    return m_settings.selectedEngine() == engine;
}

QString EngineSettingsModel::activeEngineName() const
{
    return displayName(m_settings.selectedEngine());
}

std::optional<QString> EngineSettingsModel::activeEngineProblem() const
{
    return transcriptionUnavailableReason(m_settings.selectedEngine());
}

// Depends on the engine asked about, not on the chosen one, so an inactive engine's download
// section gets its note too.
std::optional<QString> EngineSettingsModel::downloadsNote(STTEngineType engine)
{
    const std::optional<QString> reason = transcriptionUnavailableReason(engine);
    if (!reason) {
        return std::nullopt;
    }
    return QStringLiteral("This build cannot use these models. ") + *reason;
}

// None means not read yet, which differs from false, a key known to be missing or unusable.
// Callers must keep the two apart, or the page would ask for a key before it has looked.
std::optional<bool> EngineSettingsModel::hasOpenAIKey() const
{
    if (!m_openAIKey->isKnown()) {
        return std::nullopt;
    }
    return m_openAIKey->hasUsableKey();
}

void EngineSettingsModel::readOpenAIKey()
{
    // Returns without a result; the getters report the new state once the key model has it.
    m_openAIKey->reload();
}

QString EngineSettingsModel::openAIKeyLine() const
{
    // A keyring problem comes first, since it explains why no key can be shown, and it would
    // otherwise be hidden by the empty line for an unknown key. The status text gets its full stop
    // here.
    if (const std::optional<QString> silent = m_openAIKey->keyringStatus()) {
        return *silent + QStringLiteral(".");
    }
    const std::optional<bool> keyed = hasOpenAIKey();
    // Tests whether there is an answer at all; the answer itself is read by `*keyed` below.
    if (!keyed) {
        return QString();
    }
    return *keyed ? QStringLiteral("API key configured — ready to use.")
                  : QStringLiteral("OpenAI API key required. Add one in the Connections tab.");
}

}  // namespace quillorna
