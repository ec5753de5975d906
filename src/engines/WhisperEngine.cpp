/*
 * Turns microphone audio into text with a Whisper recognizer, one dictation at a time. A start
 * ends any dictation under way, makes sure a model is held, then creates a dictation object that
 * shares the recognizer and carries the result handler. The capture's preview loop feeds samples
 * to that object for partial texts, and the stop takes it from the engine, ends the capture and
 * decodes the recording once more for the final text. Since loading and decoding suspend, code
 * that resumes afterwards either checks that the engine still exists or works on the dictation
 * alone.
 */
#include "engines/WhisperEngine.h"

#include "engines/LanguageHint.h"
#include "pipeline/AudioCaptureService.h"
#include "pipeline/Graphemes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/WhisperRuntime.h"
#include "settings/AppSettings.h"

#include <QPointer>

namespace quillorna {
namespace {

platform::WhisperDecodingOptions decodingOptions(bool translate, const std::optional<QString>& language)
{
    platform::WhisperDecodingOptions options;
    options.task = translate ? platform::WhisperDecodingOptions::Task::translate
                             : platform::WhisperDecodingOptions::Task::transcribe;
    options.language = language;
    return options;
}

// The first result's text as the recognizer gave it; empty without a result.
QString firstText(const std::vector<platform::WhisperTranscriptionResult>& results)
{
    return results.empty() ? QString() : results.front().text;
}

// Whisper writes "[BLANK_AUDIO]" for a stretch without speech; that is no text.
bool isSpeech(const QString& trimmed)
{
    // Only the start is compared, so the text must be trimmed first: " [BLANK_AUDIO]" with its
    // leading space would count as speech.
    return !trimmed.isEmpty() && !trimmed.startsWith(QStringLiteral("[BLANK"));
}

}  // namespace

// One dictation: the recognizer it found or loaded at its start serves its previews and its
// stop, whatever happens to the engine's model meanwhile; its results go to its own callback.
struct WhisperDictation : OnDeviceDictation<platform::WhisperRecognizer> {
    // Set once at the start and used by the previews and the final pass alike.
    std::optional<QString> language;
    bool translatePreviews = false;
};

WhisperEngine::WhisperEngine(AudioCaptureService& capture, AppSettings& settings, platform::WhisperRuntime& runtime,
    platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , OnDeviceEngineShell(capture, settings, runtime, clock, tag)
{
}

WhisperEngine::~WhisperEngine()
{
    abandonDictation();
}

std::unique_ptr<WhisperEngine> WhisperEngine::create()
{
    return makeEngine<WhisperEngine>();
}

std::optional<QString> WhisperEngine::loadedModelName() const
{
    return m_whisperPipeline ? m_loadedModelName : std::nullopt;
}

QCoro::Task<> WhisperEngine::loadModel(QString size)
{
    // While a load is in progress this returns at once, even for another size, so a caller may
    // come back with no model held and has to check.
    if (isLoading() || (m_whisperPipeline && m_loadedModelName == size)) {
        co_return;
    }
    QPointer<WhisperEngine> self(this);
    // "base" gives "openai_whisper-base". The string lives in the coroutine's frame, so the
    // lambda's reference to it stays valid while the load is suspended.
    const QString modelName = QStringLiteral("openai_whisper-") + size;
    std::shared_ptr<platform::WhisperRecognizer> recognizer
        = co_await load<platform::WhisperRecognizer>([this, &modelName] {
              platform::logLine(
                  QStringLiteral("[Murmelink] Loading Whisper model: ") + modelName + QStringLiteral("..."));
              return runtime().makeRecognizer(modelName, {.downloadAllowed = true, .verbose = false});
          });
    // The engine may have been destroyed during the load; its members must not be touched then.
    if (!self) {
        co_return;
    }
    // Recognizer and name change together with no suspension between them. If the load throws,
    // neither assignment is reached.
    m_whisperPipeline = std::move(recognizer);
    m_loadedModelName = size;
    platform::logLine(QStringLiteral("[Murmelink] Whisper model ready: ") + size);
}

void WhisperEngine::unloadModel()
{
    // A dictation under way keeps the recognizer it started with.
    m_whisperPipeline.reset();
    m_loadedModelName.reset();
    platform::logLine(QStringLiteral("[Murmelink] Whisper model unloaded"));
}

QCoro::Task<> WhisperEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    QPointer<WhisperEngine> self(this);
    // A runtime that cannot transcribe is refused before any model is loaded or downloaded.
    OnDeviceCapture::refuseUnavailable(*this);
    if (currentDictation()) {
        co_await stopTranscription();
        if (!self) {
            co_return;
        }
    }
    // Read before a possible model load, so a hint changed during a long load does not affect this
    // dictation.
    const std::optional<QString> language = languageCodeFromHint(inputLanguageHint);
    // A model already held is used as it is, even when the settings now name another size.
    if (!m_whisperPipeline) {
        co_await loadModel(rawValue(settings().selectedWhisperModel()));
        if (!self) {
            co_return;
        }
        // Reached when loadModel() returned early because another load was still running.
        if (!m_whisperPipeline) {
            throw WhisperError(WhisperError::Kind::modelNotLoaded);
        }
    }
    // A model this build cannot run is refused before the microphone opens.
    OnDeviceCapture::refuseUnavailable(*m_whisperPipeline);
    // This system asks no permission for the microphone.

    auto dictation = std::make_shared<Dictation>();
    dictation->recognizer = m_whisperPipeline;
    dictation->onResult = std::move(onResult);
    dictation->language = language;
    dictation->translatePreviews = useTranslateTask;
    if (!co_await startDictation(dictation)) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] Whisper capture started (task: ")
        + (dictation->translatePreviews ? QStringLiteral("translate") : QStringLiteral("transcribe"))
        + QStringLiteral(")"));
    // The lambda holds the dictation and not the engine, and preview() is static, so a pass still
    // decoding needs nothing from the engine.
    capture().runPreviewLoop(clock(), dictation->loop,
        [dictation](std::vector<float> samples) { return preview(dictation, std::move(samples)); });
}

QCoro::Task<> WhisperEngine::preview(std::shared_ptr<Dictation> dictation, std::vector<float> samples)
{
    // Stays without a value when decoding throws, which differs from an empty text; a failed
    // preview is dropped and the dictation goes on.
    std::optional<QString> text;
    try {
        const auto results = co_await dictation->recognizer->transcribe(
            std::move(samples), decodingOptions(dictation->translatePreviews, dictation->language));
        text = firstText(results);
    } catch (...) {
    }
    // The stop may have run while this pass was decoding; a partial delivered now could arrive
    // after the final text.
    if (!dictation->isRunning) {
        platform::logLine(QStringLiteral(
            "[Murmelink][whisper] periodic transcribe finished post-stop — dropping late partial (%1 chars)")
                              .arg(graphemeCount(text.value_or(QString()))));
        co_return;
    }
    if (!text) {
        co_return;
    }
    const QString trimmed = text->trimmed();
    if (!isSpeech(trimmed)) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink][whisper] partial emit len=%1").arg(graphemeCount(trimmed)));
    dictation->deliver(trimmed, false);
}

QCoro::Task<std::optional<QString>> WhisperEngine::stopTranscription()
{
    // Taking the dictation and ending the capture both come before the first suspension. The
    // capture is torn down even when there is no dictation.
    const std::shared_ptr<Dictation> dictation = takeDictation();
    const std::vector<float> samples = capture().tearDown();
    if (!dictation) {
        co_return std::nullopt;
    }
    dictation->endRunning();
    // Every exit from here on goes through this, which lets go of the handler and whatever it
    // captured, even if a late preview still holds the dictation. Delivery must therefore come
    // first.
    const auto finish = [&dictation](std::optional<QString> result) {
        dictation->onResult = nullptr;
        return result;
    };
    if (!dictation->recognizer || samples.empty()) {
        co_return finish(std::nullopt);
    }

    platform::logLine(
        QStringLiteral("[Murmelink][whisper] final transcribe starting (samples=%1)").arg(samples.size()));
    // Held here: the engine may be gone when the final pass ends.
    platform::Clock& engineClock = clock();
    const double startedAt = engineClock.monotonicSeconds();
    // The final pass reads the task again: it may differ from the previews'.
    const auto options = decodingOptions(useTranslateTask, dictation->language);
    std::optional<QString> text;
    try {
        // After this suspension only locals and the dictation are used. An exception leaves the
        // text unset, and the stop then returns nothing.
        text = firstText(co_await dictation->recognizer->transcribe(samples, options));
    } catch (...) {
    }
    platform::logLine(QStringLiteral("[Murmelink][whisper] final transcribe completed (+%1s)")
                          .arg(engineClock.monotonicSeconds() - startedAt, 0, 'f', 2));
    if (!text) {
        co_return finish(std::nullopt);
    }
    const QString trimmed = text->trimmed();
    if (!isSpeech(trimmed)) {
        co_return finish(std::nullopt);
    }
    platform::logLine(QStringLiteral("[Murmelink][whisper] final emit len=%1").arg(graphemeCount(trimmed)));
    // The same trimmed text goes to the handler, marked as final, and to the caller of the stop.
    dictation->deliver(trimmed, true);
    co_return finish(trimmed);
}

}  // namespace quillorna
