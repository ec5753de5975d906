#include "engines/ParakeetEngine.h"

#include "engines/ModelFolders.h"
#include "engines/ModelManager.h"
#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace quillorna {

ParakeetEngine::ParakeetEngine(AudioCaptureService& capture, AppSettings& settings, platform::ParakeetRuntime& runtime,
    platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_runtime(runtime)
    , m_clock(clock)
    , m_capture(capture, tag)
{
}

ParakeetEngine::~ParakeetEngine()
{
    abandon();
}

std::unique_ptr<ParakeetEngine> ParakeetEngine::create()
{
    return std::make_unique<ParakeetEngine>(AudioCaptureService::shared(), AppSettings::shared(),
        platform::ParakeetRuntime::shared(), platform::Clock::system());
}

platform::ParakeetTdtVersion ParakeetEngine::runtimeVersion(ParakeetModelVersion version)
{
    return version == ParakeetModelVersion::v2 ? platform::ParakeetTdtVersion::v2 : platform::ParakeetTdtVersion::v3;
}

std::optional<ParakeetModelVersion> ParakeetEngine::loadedVersion() const
{
    return m_asrManager ? m_loadedVersion : std::nullopt;
}

QCoro::Task<> ParakeetEngine::loadModel(std::optional<ParakeetModelVersion> requested)
{
    const ParakeetModelVersion version = requested.value_or(m_settings.selectedParakeetModel());
    if (m_loadedVersion != version) {
        m_asrManager.reset();
        m_loadedVersion.reset();
    }
    if (m_isLoading || m_asrManager) {
        co_return;
    }
    QPointer<ParakeetEngine> self(this);
    m_isLoading = true;
    const QString word = rawValue(version);
    platform::logLine(
        QStringLiteral("[Murmelink] Downloading Parakeet TDT ") + word + QStringLiteral(" model (if needed)..."));
    std::shared_ptr<platform::ParakeetBatchRecognizer> recognizer;
    try {
        const QString folder = co_await m_runtime.downloadTdtModels(runtimeVersion(version), [](double fraction) {
            const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
            platform::logLine(QStringLiteral("[Murmelink] Parakeet download: %1%").arg(percent));
        });
        platform::logLine(QStringLiteral("[Murmelink] Loading Parakeet models..."));
        const platform::ParakeetTdtModels models = co_await m_runtime.loadTdtModels(folder, runtimeVersion(version));
        recognizer = m_runtime.makeBatchRecognizer();
        co_await recognizer->initialize(models);
    } catch (...) {
        if (self) {
            m_isLoading = false;
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    m_asrManager = std::move(recognizer);
    m_loadedVersion = version;
    platform::logLine(QStringLiteral("[Murmelink] Parakeet TDT ") + word + QStringLiteral(" ready"));
    m_isLoading = false;
}

void ParakeetEngine::unloadModel()
{
    // A dictation under way keeps the recognizer it started with.
    m_asrManager.reset();
    m_loadedVersion.reset();
    platform::logLine(QStringLiteral("[Murmelink] Parakeet model unloaded"));
}

std::optional<QString> ParakeetEngine::transcriptionUnavailableReason() const
{
    return m_runtime.transcriptionUnavailableReason();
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
        if (!m_asrManager) {
            throw ParakeetError(ParakeetError::Kind::modelNotLoaded);
        }
    }
    const std::shared_ptr<platform::ParakeetBatchRecognizer> recognizer = m_asrManager;
    // A model this build cannot run is refused before the microphone opens.
    OnDeviceCapture::refuseUnavailable(*recognizer);
    if (m_dictation) {
        co_await stopTranscription();
        if (!self) {
            co_return;
        }
    }
    // This system asks no permission for the microphone.

    auto dictation = std::make_shared<Dictation>();
    dictation->recognizer = recognizer;
    dictation->onResult = std::move(onResult);
    m_dictation = dictation;
    m_capture.beginDictation();
    try {
        co_await m_capture.startCapture();
    } catch (...) {
        if (self && m_dictation == dictation) {
            abandon();
        }
        throw;
    }
    if (!self || m_dictation != dictation) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] Parakeet audio capture started"));
    m_capture.runPreviewLoop(m_clock, dictation->loop,
        [dictation](std::vector<float> samples) { return preview(dictation, std::move(samples)); });
}

void ParakeetEngine::abandon()
{
    // Nothing of a dictation that could not start, or of a gone engine, stays running.
    if (const auto dictation = std::exchange(m_dictation, nullptr)) {
        m_capture.abandon(*dictation);
    }
}

QCoro::Task<> ParakeetEngine::preview(std::shared_ptr<Dictation> dictation, std::vector<float> samples)
{
    QString text;
    try {
        text = co_await dictation->recognizer->transcribe(
            OnDeviceCapture::makePCMBuffer(samples), platform::ParakeetAudioSource::microphone);
    } catch (...) {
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
    const std::shared_ptr<Dictation> dictation = std::exchange(m_dictation, nullptr);
    const std::vector<float> samples = m_capture.tearDown();
    if (!dictation) {
        co_return std::nullopt;
    }
    dictation->endRunning();
    std::optional<QString> result;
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
    if (result) {
        dictation->deliver(*result, true);
    }
    dictation->onResult = nullptr;
    co_return result;
}

bool ParakeetEngine::isModelDownloaded(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    return platform::ParakeetRuntime::hasComponents(
        runtime.tdtModelFolder(runtimeVersion(version)), platform::ParakeetRuntime::tdtPresenceComponents());
}

std::optional<QString> ParakeetEngine::modelSizeText(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    const QString folder = runtime.tdtModelFolder(runtimeVersion(version));
    if (!QFileInfo::exists(folder)) {
        return std::nullopt;
    }
    return ModelManager::sizeText(ModelManager::folderBytes(folder, ModelManager::HiddenFiles::skipped));
}

bool ParakeetEngine::deleteModel(ParakeetModelVersion version, platform::ParakeetRuntime& runtime)
{
    const QString folder = runtime.tdtModelFolder(runtimeVersion(version));
    if (const auto failure = removeModelFolder(folder)) {
        platform::logLine(QStringLiteral("[Murmelink] Failed to delete Parakeet ") + rawValue(version)
            + QStringLiteral(": ") + *failure);
        return false;
    }
    platform::logLine(
        QStringLiteral("[Murmelink] Deleted Parakeet ") + rawValue(version) + QStringLiteral(" from ") + folder);
    return true;
}

}  // namespace quillorna
