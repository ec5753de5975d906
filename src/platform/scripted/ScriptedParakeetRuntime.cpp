/*
 * Answers model downloads, loads and recognitions from queues that the test fills. Recognizers
 * keep a reference to the runtime that made them and take their texts and failures from it, so the
 * runtime must outlive their use. Calls that return a task go through answer, which logs, waits
 * for the test and throws a scripted failure before the caller goes on to its own result. What a
 * call does after answer, such as writing folders or reporting progress, is therefore skipped when
 * it fails.
 */
#include "platform/scripted/ScriptedParakeetRuntime.h"

#include "platform/LocalizedError.h"

#include <QDir>

namespace platform {

ScriptedParakeetBatchRecognizer::ScriptedParakeetBatchRecognizer(ScriptedParakeetRuntime& runtime)
    : m_runtime(runtime)
{
}

QCoro::Task<> ScriptedParakeetBatchRecognizer::initialize(ParakeetTdtModels loaded)
{
    co_await m_runtime.answer(
        QStringLiteral("initialize"), QStringLiteral("initialize ") + ScriptedParakeetRuntime::word(loaded.version));
    // Set after the answer, so while initialize is held, or once it has failed, models keeps its
    // earlier value.
    models = loaded;
}

QCoro::Task<QString> ScriptedParakeetBatchRecognizer::transcribe(AudioBuffer buffer, ParakeetAudioSource source)
{
    // The text is taken before the first suspension, so overlapping calls get their texts in call
    // order even if the test lets them go in another. A call that then fails has still used up its
    // text.
    QString text = m_runtime.fallbackText;
    if (!m_runtime.transcripts.empty()) {
        text = m_runtime.transcripts.front();
        m_runtime.transcripts.pop_front();
    }
    const QString sourceWord
        = source == ParakeetAudioSource::microphone ? QStringLiteral("microphone") : QStringLiteral("system");
    // A wrong format does not fail the call but shows in the log: 480 frames of 48 kHz microphone
    // audio give "transcribe 480 microphone (not 16 kHz mono float)".
    const bool isSpeechFormat = buffer.format() == AudioFormat {16000, 1, AudioSampleType::float32};
    co_await m_runtime.answer(QStringLiteral("transcribe"),
        QStringLiteral("transcribe %1 %2%3")
            .arg(buffer.frameLength())
            .arg(sourceWord, isSpeechFormat ? QString() : QStringLiteral(" (not 16 kHz mono float)")));
    co_return text;
}

std::optional<QString> ScriptedParakeetBatchRecognizer::transcriptionUnavailableReason() const
{
    return m_runtime.unavailableReason;
}

ScriptedParakeetStreamingRecognizer::ScriptedParakeetStreamingRecognizer(
    ScriptedParakeetRuntime& runtime, ParakeetStreamingConfiguration configuration)
    : configuration(configuration)
    , m_runtime(runtime)
{
}

QCoro::Task<> ScriptedParakeetStreamingRecognizer::loadModels(QString folder)
{
    // The path is logged relative to the models folder, so expected log entries don't depend on
    // where a test puts that folder.
    co_await m_runtime.answer(QStringLiteral("loadModels"),
        QStringLiteral("loadModels ") + QDir(m_runtime.modelsFolder()).relativeFilePath(folder));
    // Looks at the disk after answer, so a scripted failure wins over missing components.
    if (!ParakeetRuntime::hasComponents(folder, ParakeetRuntime::streamingPresenceComponents())) {
        throw LocalizedError(QStringLiteral("No streaming model in %1.").arg(folder));
    }
}

void ScriptedParakeetStreamingRecognizer::reportPartial(const QString& transcript)
{
    if (m_partial) {
        m_partial(transcript);
    }
}

QCoro::Task<QString> ScriptedParakeetStreamingRecognizer::process(AudioBuffer buffer)
{
    // An entry without a value still uses up one call: with {none, "hi"} the first process reports
    // nothing and returns an empty string, the second reports and returns "hi".
    std::optional<QString> partial;
    if (!m_runtime.partials.empty()) {
        partial = m_runtime.partials.front();
        m_runtime.partials.pop_front();
    }
    co_await m_runtime.answer(QStringLiteral("process"), QStringLiteral("process %1").arg(buffer.frameLength()));
    if (partial) {
        reportPartial(*partial);
    }
    co_return partial.value_or(QString());
}

QCoro::Task<QString> ScriptedParakeetStreamingRecognizer::finish()
{
    co_await m_runtime.answer(QStringLiteral("finish"), QStringLiteral("finish"));
    co_return m_runtime.finishText;
}

QCoro::Task<> ScriptedParakeetStreamingRecognizer::reset()
{
    co_await m_runtime.answer(QStringLiteral("reset"), QStringLiteral("reset"));
}

std::optional<QString> ScriptedParakeetStreamingRecognizer::transcriptionUnavailableReason() const
{
    return m_runtime.unavailableReason;
}

ScriptedParakeetRuntime::ScriptedParakeetRuntime(QString modelsFolder)
    : m_modelsFolder(std::move(modelsFolder))
{
}

QString ScriptedParakeetRuntime::word(ParakeetTdtVersion version)
{
    return version == ParakeetTdtVersion::v2 ? QStringLiteral("v2") : QStringLiteral("v3");
}

QString ScriptedParakeetRuntime::word(ParakeetStreamingChunk chunk)
{
    return chunk == ParakeetStreamingChunk::ms320 ? QStringLiteral("320ms") : QStringLiteral("160ms");
}

// Both strings are taken by value because the coroutine may stay suspended after the caller's
// arguments are gone.
QCoro::Task<> ScriptedParakeetRuntime::answer(QString word, QString call)
{
    calls.push_back(call);
    if (beforeAnswer) {
        co_await beforeAnswer(call);
    }
    // Looked up after the hold, so a test can still add a failure while the call waits. With {"a",
    // "b"} queued for "process", two calls throw "a" and "b" and the third succeeds.
    if (auto failure = failures.find(word); failure != failures.end() && !failure->second.empty()) {
        const QString text = failure->second.front();
        failure->second.pop_front();
        throw LocalizedError(text);
    }
}

QCoro::Task<QString> ScriptedParakeetRuntime::downloadTdtModels(ParakeetTdtVersion version, Progress progress)
{
    // Copied before suspending, so changes to progressFractions during a hold don't affect this
    // download.
    const std::vector<double> fractions = progressFractions;
    co_await answer(QStringLiteral("download"), QStringLiteral("download ") + word(version));
    if (progress) {
        for (const double fraction : fractions) {
            progress(fraction);
        }
    }
    const QString folder = tdtModelFolder(version);
    if (writesModelFolders) {
        // Creates a directory for each component whose presence is checked, enough for the folder
        // to look complete without any model data.
        for (const QString& component : tdtPresenceComponents()) {
            QDir().mkpath(folder + QLatin1Char('/') + component);
        }
    }
    co_return folder;
}

QCoro::Task<ParakeetTdtModels> ScriptedParakeetRuntime::loadTdtModels(QString folder, ParakeetTdtVersion version)
{
    co_await answer(QStringLiteral("load"), QStringLiteral("load ") + word(version));
    // The folder is passed on unchecked; unlike the streaming loadModels, this succeeds even when
    // nothing was downloaded.
    co_return ParakeetTdtModels {folder, version};
}

std::shared_ptr<ParakeetBatchRecognizer> ScriptedParakeetRuntime::makeBatchRecognizer()
{
    auto recognizer = std::make_shared<ScriptedParakeetBatchRecognizer>(*this);
    // The shared copy lets a test inspect the recognizer after the code under test has dropped its
    // own.
    batchRecognizers.push_back(recognizer);
    return recognizer;
}

QCoro::Task<> ScriptedParakeetRuntime::downloadStreamingModels(ParakeetStreamingChunk chunk)
{
    // Uses the same failure word as the TDT download, so both draw from one queue of "download"
    // failures in the order they are answered.
    co_await answer(QStringLiteral("download"), QStringLiteral("download ") + word(chunk));
    if (writesModelFolders) {
        for (const QString& component : streamingPresenceComponents()) {
            QDir().mkpath(streamingModelFolder(chunk) + QLatin1Char('/') + component);
        }
    }
}

std::shared_ptr<ParakeetStreamingRecognizer> ScriptedParakeetRuntime::makeStreamingRecognizer(
    ParakeetStreamingConfiguration configuration)
{
    auto recognizer = std::make_shared<ScriptedParakeetStreamingRecognizer>(*this, configuration);
    streamingRecognizers.push_back(recognizer);
    return recognizer;
}

}  // namespace platform
