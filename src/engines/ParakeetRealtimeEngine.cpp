/*
 * Runs live dictation as coroutines on the main thread: a start makes sure a recognizer is loaded,
 * opens the capture and launches a feed loop, and a stop ends that loop before it drains the
 * sample buffer and asks the recognizer for the final text. The loop and the stop share one
 * buffer, so their hand-over decides whether audio keeps its order. Partial transcripts take a
 * separate path, through a numbered route that outlives the engine if need be. The engine may be
 * destroyed during an await, so the coroutines check a QPointer before they touch members again.
 */
#include "engines/ParakeetRealtimeEngine.h"

#include "engines/ModelFolders.h"
#include "engines/ModelManager.h"
#include "pipeline/AudioCaptureService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "settings/AppSettings.h"

#include <QFileInfo>
#include <QPointer>

#include <atomic>

namespace quillorna {

struct ParakeetRealtimeDictation : OnDeviceDictation<platform::ParakeetStreamingRecognizer> {
    // Set from the route when a dictation starts; the first one gets 1, so 0 never belongs to a
    // started dictation.
    std::uint64_t number = 0;
};

// Carries the runtime's partial transcripts, which come from its own thread, to the
// dictation that was current when the runtime produced them.
struct ParakeetRealtimeEngine::PartialRoute {
    // Atomic because the runtime's thread reads it while the main thread writes it.
    std::atomic<std::uint64_t> currentNumber {0};
    // Used only on the main thread.
    std::weak_ptr<Dictation> current;
};

ParakeetRealtimeEngine::ParakeetRealtimeEngine(AudioCaptureService& capture, AppSettings& settings,
    platform::ParakeetRuntime& runtime, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , OnDeviceEngineShell(capture, settings, runtime, clock, tag)
    , m_partialRoute(std::make_shared<PartialRoute>())
{
}

ParakeetRealtimeEngine::~ParakeetRealtimeEngine()
{
    // Done in the destructor's body, while the feed loop's task and the other members still exist.
    abandon();
}

std::unique_ptr<ParakeetRealtimeEngine> ParakeetRealtimeEngine::create()
{
    return makeEngine<ParakeetRealtimeEngine>();
}

int ParakeetRealtimeEngine::chunkSamples(ParakeetRealtimeChunkSize chunkSize)
{
    return chunkSize == ParakeetRealtimeChunkSize::ms320 ? 10080 : 2560;
}

// Must pick the same mode as chunkSamples does for a given size, since the recognizer is built
// with this value and fed by that one.
platform::ParakeetStreamingChunk ParakeetRealtimeEngine::runtimeChunk(ParakeetRealtimeChunkSize chunkSize)
{
    return chunkSize == ParakeetRealtimeChunkSize::ms320 ? platform::ParakeetStreamingChunk::ms320
                                                         : platform::ParakeetStreamingChunk::ms160;
}

std::optional<ParakeetRealtimeChunkSize> ParakeetRealtimeEngine::loadedChunkSize() const
{
    // The size counts only together with a recognizer; loadModel sets the two together, and
    // unloading clears both.
    return m_streamingManager ? m_loadedChunkSize : std::nullopt;
}

QCoro::Task<> ParakeetRealtimeEngine::loadModel(std::optional<ParakeetRealtimeChunkSize> requested)
{
    const ParakeetRealtimeChunkSize chunkSize = requested.value_or(settings().selectedParakeetRealtimeChunkSize());
    // An empty loaded size also compares unequal, which makes the resets harmless on a first load.
    // For another size the old recognizer is let go before the new one is made, so a load that
    // fails leaves none behind.
    if (m_loadedChunkSize != chunkSize) {
        m_streamingManager.reset();
        m_loadedChunkSize.reset();
    }
    // A call made during another load returns at once, without waiting for it and even if it asked
    // for the other size. Callers therefore have to check for a recognizer afterwards.
    if (m_streamingManager || isLoading()) {
        co_return;
    }
    QPointer<ParakeetRealtimeEngine> self(this);
    std::shared_ptr<platform::ParakeetStreamingRecognizer> recognizer
        = co_await load<platform::ParakeetStreamingRecognizer>([this, chunkSize] { return makeRecognizer(chunkSize); });
    if (!self) {
        co_return;
    }
    // Captures the route, not the engine, because the recognizer can outlive the engine through a
    // dictation that holds it.
    recognizer->setPartialTranscriptHandler([route = m_partialRoute](const QString& transcript) {
        // Read on the runtime's thread, before the hop to the main thread. If dictation 4 produces
        // a partial and dictation 5 starts before the posted call runs, 4 no longer matches 5 and
        // the text is dropped.
        const std::uint64_t number = route->currentNumber;
        platform::postToMain(nullptr, [route, number, transcript] {
            const auto dictation = route->current.lock();
            if (dictation && dictation->number == number) {
                dictation->deliver(transcript, false);
            }
        });
    });
    // Published only after the handler is set, so no dictation can start on a recognizer whose
    // partials go nowhere.
    m_streamingManager = std::move(recognizer);
    m_loadedChunkSize = chunkSize;
    platform::logLine(QStringLiteral("[Murmelink] Parakeet Live ") + rawValue(chunkSize) + QStringLiteral(" ready"));
}

QCoro::Task<std::shared_ptr<platform::ParakeetStreamingRecognizer>> ParakeetRealtimeEngine::makeRecognizer(
    ParakeetRealtimeChunkSize chunkSize)
{
    platform::ParakeetRuntime& parakeet = runtime();
    const platform::ParakeetStreamingChunk chunk = runtimeChunk(chunkSize);
    const QString folder = parakeet.streamingModelFolder(chunk);
    // Checks the files on disk first, so a model that is already complete loads without a download
    // request.
    if (!platform::ParakeetRuntime::hasComponents(folder, platform::ParakeetRuntime::streamingPresenceComponents())) {
        platform::logLine(QStringLiteral("[Murmelink] Downloading Parakeet Live ") + rawValue(chunkSize)
            + QStringLiteral(" model (if needed)..."));
        co_await parakeet.downloadStreamingModels(chunk);
    }
    std::shared_ptr<platform::ParakeetStreamingRecognizer> recognizer
        = parakeet.makeStreamingRecognizer({chunk, endOfUtteranceDebounceMs, false});
    // Loading finishes before the recognizer is returned, so a failure here reaches the caller and
    // no half-loaded recognizer is stored.
    co_await recognizer->loadModels(folder);
    co_return recognizer;
}

void ParakeetRealtimeEngine::unloadModel()
{
    // A dictation under way keeps the recognizer it started with, and its stop finishes it.
    m_streamingManager.reset();
    // Cleared with the recognizer to keep the pair in step; the next load then starts from the
    // requested size or the setting.
    m_loadedChunkSize.reset();
    platform::logLine(QStringLiteral("[Murmelink] Parakeet Live model unloaded"));
}

QCoro::Task<> ParakeetRealtimeEngine::startTranscription(QLocale, TranscriptionResultHandler onResult)
{
    QPointer<ParakeetRealtimeEngine> self(this);
    // A runtime that cannot transcribe is refused before any model is loaded or downloaded.
    OnDeviceCapture::refuseUnavailable(*this);
    if (!m_streamingManager) {
        co_await loadModel();
        if (!self) {
            co_return;
        }
        // Reached when loadModel returned early because another load was still under way.
        if (!m_streamingManager) {
            throw ParakeetRealtimeError(ParakeetRealtimeError::Kind::modelNotLoaded);
        }
    }
    // A local share keeps this recognizer alive if unloadModel or a load of the other size runs
    // during the awaits below. The chunk length is read here too, so both belong to the same
    // model.
    const std::shared_ptr<platform::ParakeetStreamingRecognizer> recognizer = m_streamingManager;
    const int chunk = chunkSamples(m_loadedChunkSize.value_or(ParakeetRealtimeChunkSize::ms160));
    // A model this build cannot run is refused before the microphone opens.
    OnDeviceCapture::refuseUnavailable(*recognizer);
    // A start during a running dictation ends that one first and discards the text its stop
    // returns.
    if (currentDictation()) {
        co_await stopTranscription();
        if (!self) {
            co_return;
        }
    }
    // This system asks no permission for the microphone.
    co_await recognizer->reset();
    if (!self) {
        co_return;
    }

    auto dictation = std::make_shared<Dictation>();
    dictation->recognizer = recognizer;
    dictation->onResult = std::move(onResult);
    // Numbers grow by one per dictation. The new dictation is put in place before the number is
    // raised, so a partial stamped with the old number in between fails the comparison and is
    // dropped.
    dictation->number = m_partialRoute->currentNumber + 1;
    m_partialRoute->current = dictation;
    m_partialRoute->currentNumber = dictation->number;
    if (!co_await startDictation(dictation)) {
        co_return;
    }
    platform::logLine(QStringLiteral("[Murmelink] Parakeet Live audio capture started"));
    // Kept so that the stop can await the loop's end. The chunk length is passed by value, so a
    // later change of the loaded model does not alter this dictation's feeding.
    m_feedLoop = feedLoop(dictation, chunk);
}

void ParakeetRealtimeEngine::abandon()
{
    abandonDictation();
    m_feedLoop.reset();
}

QCoro::Task<> ParakeetRealtimeEngine::feedLoop(std::shared_ptr<Dictation> dictation, int chunk)
{
    QPointer<ParakeetRealtimeEngine> self(this);
    const auto chunkSize = static_cast<std::size_t>(chunk);
    while (!dictation->loop.isCancelled()) {
        try {
            // Cancelling ends the sleep with an exception. No samples are held at this point, so
            // the loop can return without putting any back.
            co_await platform::sleepUnlessCancelled(clock(), feedInterval, dictation->loop);
        } catch (const platform::CancelledError&) {
            co_return;
        }
        if (!self) {
            co_return;
        }
        SampleBuffer& buffer = capture().samples();
        // Takes everything, while the capture goes on appending to the emptied buffer. With
        // 2560-sample chunks, 6000 samples give two chunks (5120 fed) and 880 left to put back.
        std::vector<float> samples = buffer.takeAll();
        std::size_t fed = 0;
        // Whole chunks only; a stop that begins meanwhile takes over everything not fed.
        while (samples.size() - fed >= chunkSize && !dictation->loop.isCancelled()) {
            try {
                co_await dictation->recognizer->process(
                    OnDeviceCapture::makePCMBuffer(std::span<const float>(samples).subspan(fed, chunkSize)));
            } catch (...) {
            }
            // Advances even when the chunk failed: that chunk is skipped rather than retried, and
            // the loop cannot get stuck on it.
            fed += chunkSize;
            if (!self) {
                co_return;
            }
        }
        // Goes ahead of what arrived meanwhile, which keeps the audio in time order for the next
        // round or for the stop.
        buffer.putBackInFront(std::span<const float>(samples).subspan(fed));
    }
}

QCoro::Task<std::optional<QString>> ParakeetRealtimeEngine::stopTranscription()
{
    QPointer<ParakeetRealtimeEngine> self(this);
    // Taken before the first await, so the rest of the stop works on its own dictation.
    const std::shared_ptr<Dictation> dictation = takeDictation();
    capture().endCapture();
    if (!dictation) {
        capture().samples().clear();
        co_return std::nullopt;
    }
    dictation->endRunning();
    // The feed loop puts back what it took before it ends, so nothing is lost or fed twice.
    if (m_feedLoop) {
        // Moved into a local first, because the member could go away with the engine while the
        // loop is awaited.
        QCoro::Task<> loop = std::move(*m_feedLoop);
        m_feedLoop.reset();
        co_await std::move(loop);
        if (!self) {
            co_return std::nullopt;
        }
    }
    // Holds the loop's remainder plus later audio, and goes to the recognizer in one piece of
    // whatever length. From here on only locals are used, which is why the awaits below need no
    // check of the engine.
    const std::vector<float> samples = capture().samples().takeAll();
    const std::shared_ptr<platform::ParakeetStreamingRecognizer> recognizer = dictation->recognizer;
    if (!samples.empty()) {
        try {
            co_await recognizer->process(OnDeviceCapture::makePCMBuffer(samples));
        } catch (...) {
        }
    }
    std::optional<QString> result;
    // A failed finish and a text of nothing but whitespace both end as no result.
    try {
        const QString text = (co_await recognizer->finish()).trimmed();
        if (!text.isEmpty()) {
            result = text;
        }
    } catch (...) {
    }
    // A failing reset is swallowed so that it cannot cost the caller the text already obtained.
    try {
        co_await recognizer->reset();
    } catch (...) {
    }
    dictation->onResult = nullptr;
    co_return result;
}

ModelFolderPlace ParakeetRealtimeEngine::modelFolderPlace(
    ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime)
{
    return {runtime.streamingModelFolder(runtimeChunk(chunkSize)),
        platform::ParakeetRuntime::streamingPresenceComponents(), ModelManager::HiddenFiles::counted};
}

bool ParakeetRealtimeEngine::isModelDownloaded(ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime)
{
    return modelFolderPlace(chunkSize, runtime).isComplete();
}

std::optional<QString> ParakeetRealtimeEngine::modelSizeText(
    ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime)
{
    return modelFolderPlace(chunkSize, runtime).sizeText();
}

std::optional<QString> ParakeetRealtimeEngine::deleteModel(
    ParakeetRealtimeChunkSize chunkSize, platform::ParakeetRuntime& runtime)
{
    const QString folder = runtime.streamingModelFolder(runtimeChunk(chunkSize));
    const QFileInfo info(folder);
    // A symbolic link whose target is gone does not count as existing, yet it still has to be
    // removed; hence the second test.
    if (!info.exists() && !info.isSymLink()) {
        return std::nullopt;
    }
    if (auto failure = removeModelFolder(folder)) {
        platform::logLine(QStringLiteral("[Murmelink] Failed deleting Parakeet Live ") + rawValue(chunkSize)
            + QStringLiteral(": ") + *failure);
        return failure;
    }
    return std::nullopt;
}

}  // namespace quillorna
