/*
 * Stands in for speech models with scripted answers, failures and pauses. A load records its
 * request, waits on an optional hook, then throws the scripted error or hands out the recognizer
 * stored under that model name. Transcription follows the same path: record, take an answer, wait,
 * then throw or return.
 */
#include "platform/scripted/ScriptedWhisperRuntime.h"

#include "platform/LocalizedError.h"

#include <QDir>

namespace platform {

ScriptedWhisperRecognizer::ScriptedWhisperRecognizer(QString modelName)
    : m_modelName(std::move(modelName))
{
}

QCoro::Task<std::vector<WhisperTranscriptionResult>> ScriptedWhisperRecognizer::transcribe(
    std::vector<float> samples, WhisperDecodingOptions options)
{
    calls.push_back({samples.size(), options});
    // Taken before the wait, so overlapping calls keep script order.
    Answer answer = fallbackAnswer;
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    if (beforeAnswer) {
        co_await beforeAnswer();
    }
    if (answer.error) {
        throw LocalizedError(*answer.error);
    }
    std::vector<WhisperTranscriptionResult> results;
    for (QString& text : answer.texts) {
        results.push_back({std::move(text)});
    }
    co_return results;
}

ScriptedWhisperRuntime::ScriptedWhisperRuntime(QString repositoryFolder)
    : m_repositoryFolder(std::move(repositoryFolder))
{
}

std::shared_ptr<ScriptedWhisperRecognizer> ScriptedWhisperRuntime::recognizer(const QString& modelName)
{
    // The first ask creates the slot; later asks and loads share that recognizer and its script.
    auto& slot = m_recognizers[modelName];
    if (!slot) {
        slot = std::make_shared<ScriptedWhisperRecognizer>(modelName);
    }
    return slot;
}

QCoro::Task<std::shared_ptr<WhisperRecognizer>> ScriptedWhisperRuntime::makeRecognizer(
    QString modelName, WhisperRecognizerOptions options)
{
    requests.push_back({modelName, options});
    if (beforeLoad) {
        co_await beforeLoad(modelName);
    }
    // Looked up after the wait, so an error set while the load is held still counts.
    if (const auto error = loadErrors.find(modelName); error != loadErrors.end()) {
        throw LocalizedError(error->second);
    }
    if (writesModelFolders) {
        QDir().mkpath(modelFolder(modelName) + QLatin1Char('/') + presenceComponent());
    }
    co_return recognizer(modelName);
}

}  // namespace platform
