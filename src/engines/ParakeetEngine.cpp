/*
 * Turns captured microphone samples into text with an on-device recognizer, which loadModel
 * fetches, initializes and keeps for later dictations. Starting a dictation makes sure a
 * recognizer exists, ends any dictation still running, then hands a shared Dictation to the
 * capture's preview loop. Each preview delivers non-final text through that Dictation; stopping
 * takes it from the engine, transcribes the captured samples and delivers the final text. The
 * recognizer and its version are set and reset as a pair. The static functions at the end work on
 * model folders and touch no engine state.
 */
#include "engines/ParakeetEngine.h"

#include "engines/ModelFolders.h"
#include "engines/ModelManager.h"
#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QPointer>

#include <cmath>

namespace quillorna {

ParakeetEngine::ParakeetEngine(AudioCaptureService& capture, AppSettings& settings, platform::ParakeetRuntime& runtime,
    platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , OnDeviceEngineShell(capture, settings, runtime, clock, tag)
{
}

ParakeetEngine::~ParakeetEngine()
{
    // Called here because the members of this class still exist in the destructor body; they are
    // gone by the time the base destructors run.
    abandonDictation();
}

std::unique_ptr<ParakeetEngine> ParakeetEngine::create()
{
    return makeEngine<ParakeetEngine>();
}

platform::ParakeetTdtVersion ParakeetEngine::runtimeVersion(ParakeetModelVersion version)
{
    // Any value other than v2 maps to v3.
    return version == ParakeetModelVersion::v2 ? platform::ParakeetTdtVersion::v2 : platform::ParakeetTdtVersion::v3;
}

std::optional<ParakeetModelVersion> ParakeetEngine::loadedVersion() const
{
    return m_asrManager ? m_loadedVersion : std::nullopt;
}

QCoro::Task<> ParakeetEngine::loadModel(std::optional<ParakeetModelVersion> requested)
{
    const ParakeetModelVersion version = requested.value_or(settings().selectedParakeetModel());
    // An empty m_loadedVersion also counts as different. With v2 loaded and v3 requested, both
    // members are reset here, so the check below no longer sees a recognizer and the load goes
    // ahead. With v3 already loaded, nothing is reset and the call returns early.
    if (m_loadedVersion != version) {
        m_asrManager.reset();
        m_loadedVersion.reset();
    }
    // A call made during another load returns at once, without waiting and whatever version it
    // asked for, so callers must check m_asrManager afterwards.
    if (isLoading() || m_asrManager) {
        co_return;
    }
    QPointer<ParakeetEngine> self(this);
    std::shared_ptr<platform::ParakeetBatchRecognizer> recognizer
        = co_await load<platform::ParakeetBatchRecognizer>([this, version] { return makeRecognizer(version); });
    // The engine may have been destroyed while the load was suspended; members must not be touched
    // before this check.
    if (!self) {
        co_return;
    }
    // Set only after the load succeeded: if it throws, both members stay empty and a later call
    // can try again.
    m_asrManager = std::move(recognizer);
    m_loadedVersion = version;
    platform::logLine(QStringLiteral("[Murmelink] Parakeet TDT ") + rawValue(version) + QStringLiteral(" ready"));
}

QCoro::Task<std::shared_ptr<platform::ParakeetBatchRecognizer>> ParakeetEngine::makeRecognizer(
    ParakeetModelVersion version)
{
    platform::ParakeetRuntime& parakeet = runtime();
    platform::logLine(QStringLiteral("[Murmelink] Downloading Parakeet TDT ") + rawValue(version)
        + QStringLiteral(" model (if needed)..."));
    const QString folder = co_await parakeet.downloadTdtModels(runtimeVersion(version), [](double fraction) {
        // Clamped, then rounded down: 0.456 logs 45%, 1.2 logs 100%, and 0.999 stays at 99%.
        const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
        platform::logLine(QStringLiteral("[Murmelink] Parakeet download: %1%").arg(percent));
    });
    platform::logLine(QStringLiteral("[Murmelink] Loading Parakeet models..."));
    const platform::ParakeetTdtModels models = co_await parakeet.loadTdtModels(folder, runtimeVersion(version));
    std::shared_ptr<platform::ParakeetBatchRecognizer> recognizer = parakeet.makeBatchRecognizer();
    co_await recognizer->initialize(models);
    co_return recognizer;
}

void ParakeetEngine::unloadModel()
{
    // A dictation under way keeps the recognizer it started with.
    m_asrManager.reset();
    m_loadedVersion.reset();
    platform::logLine(QStringLiteral("[Murmelink] Parakeet model unloaded"));
}

QCoro::Task<> ParakeetEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    QPointer<ParakeetEngine> self(this);
    // A runtime that cannot transcribe is refused before any model is loaded or downloaded.
    OnDeviceCapture::refuseUnavailable(*this);
    // The model is made ready before a running dictation is stopped.
    if (!m_asrManager) {
        co_await loadModel();
        if (!self) {
            co_return;
        }
        // Still empty when loadModel returned early because another load was under way.
        if (!m_asrManager) {
            throw ParakeetError(ParakeetError::Kind::modelNotLoaded);
        }
    }
    // A local copy, since unloadModel can reset the member while the stop below is suspended.
    const std::shared_ptr<platform::ParakeetBatchRecognizer> recognizer = m_asrManager;
    // A model this build cannot run is refused before the microphone opens.
    OnDeviceCapture::refuseUnavailable(*recognizer);
    if (currentDictation()) {
        co_await stopTranscription();
        if (!self) {
            co_return;
        }
    }
    // This system asks no permission for the microphone.

    auto dictation = std::make_shared<Dictation>();
    dictation->recognizer = recognizer;
    dictation->onResult = std::move(onResult);
    if (!co_await startDictation(dictation)) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] Parakeet audio capture started"));
    // The callback holds the Dictation rather than the engine, and preview is static, so a preview
    // still in flight needs no engine to finish.
    capture().runPreviewLoop(clock(), dictation->loop,
        [dictation](std::vector<float> samples) { return preview(dictation, std::move(samples)); });
}

QCoro::Task<> ParakeetEngine::preview(std::shared_ptr<Dictation> dictation, std::vector<float> samples)
{
    QString text;
    try {
        text = co_await dictation->recognizer->transcribe(
            OnDeviceCapture::makePCMBuffer(samples), platform::ParakeetAudioSource::microphone);
    } catch (...) {
        // A failed preview is dropped without ending the dictation.
        co_return;
    }
    // A preview that ends during its own stop is still live text of that dictation, until
    // the stop clears its callback.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        dictation->deliver(trimmed, false);
    }
}

QCoro::Task<std::optional<QString>> ParakeetEngine::stopTranscription()
{
    const std::shared_ptr<Dictation> dictation = takeDictation();
    // The capture is torn down even when there is no dictation to finish.
    const std::vector<float> samples = capture().tearDown();
    if (!dictation) {
        co_return std::nullopt;
    }
    dictation->endRunning();
    std::optional<QString> result;
    // Without samples the recognizer is not called, and the result stays empty. Past the await
    // only locals are used, so no check for a destroyed engine is needed.
    if (dictation->recognizer && !samples.empty()) {
        try {
            const QString text = (co_await dictation->recognizer->transcribe(OnDeviceCapture::makePCMBuffer(samples),
                                      platform::ParakeetAudioSource::microphone))
                                     .trimmed();
            if (!text.isEmpty()) {
                result = text;
            }
        } catch (...) {
        }
    }
    // Blank text or a failed transcription delivers no final result; the caller gets nullopt.
    if (result) {
        dictation->deliver(*result, true);
    }
    // Cleared after the final delivery, which still needs the callback.
    dictation->onResult = nullptr;
    co_return result;
}

ModelFolderPlace ParakeetEngine::modelFolderPlace(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    return {runtime.tdtModelFolder(runtimeVersion(version)), platform::ParakeetRuntime::tdtPresenceComponents(),
        ModelManager::HiddenFiles::skipped};
}

bool ParakeetEngine::isModelDownloaded(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    return modelFolderPlace(version, runtime).isComplete();
}

std::optional<QString> ParakeetEngine::modelSizeText(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    return modelFolderPlace(version, runtime).sizeText();
}

std::optional<QString> ParakeetEngine::deleteModel(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    // Only the disk is affected: an engine that has this version loaded keeps its recognizer and
    // still reports it from loadedVersion.
    const QString folder = runtime.tdtModelFolder(runtimeVersion(version));
    if (auto failure = removeModelFolder(folder)) {
        platform::logLine(QStringLiteral("[Murmelink] Failed to delete Parakeet ") + rawValue(version)
            + QStringLiteral(": ") + *failure);
        return failure;
    }
    platform::logLine(
        QStringLiteral("[Murmelink] Deleted Parakeet ") + rawValue(version) + QStringLiteral(" from ") + folder);
    return std::nullopt;
}

}  // namespace quillorna
