#pragma once

#include "platform/WhisperRuntime.h"

#include <deque>
#include <functional>
#include <map>

namespace platform {

// A recognizer that answers from a script and remembers what it was asked.
class ScriptedWhisperRecognizer : public WhisperRecognizer
{
public:
    explicit ScriptedWhisperRecognizer(QString modelName);

    struct Answer {
        std::vector<QString> texts;
        // Thrown as a LocalizedError instead of answering.
        std::optional<QString> error;
    };
    struct Call {
        std::size_t sampleCount = 0;
        WhisperDecodingOptions options;
    };

    QString modelName() const override { return m_modelName; }
    QCoro::Task<std::vector<WhisperTranscriptionResult>> transcribe(
        std::vector<float> samples, WhisperDecodingOptions options) override;
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason; }

    // Used one per transcription, in order; once they are used up, `fallbackAnswer`.
    std::deque<Answer> answers;
    Answer fallbackAnswer;
    // Awaited after a call is recorded and before it answers: lets a test hold it.
    std::function<QCoro::Task<>()> beforeAnswer;
    std::optional<QString> unavailableReason;
    std::vector<Call> calls;

private:
    QString m_modelName;
};

// A runtime whose "downloads" are instant: a model it makes a recognizer for gets a
// complete folder in the repository folder, unless a failure is scripted for it.
class ScriptedWhisperRuntime : public WhisperRuntime
{
public:
    explicit ScriptedWhisperRuntime(QString repositoryFolder);

    QString repositoryFolder() const override { return m_repositoryFolder; }
    QCoro::Task<std::shared_ptr<WhisperRecognizer>> makeRecognizer(
        QString modelName, WhisperRecognizerOptions options) override;
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason; }

    // The recognizer handed out for `modelName` (made on first ask, so a test can script
    // it before the load).
    std::shared_ptr<ScriptedWhisperRecognizer> recognizer(const QString& modelName);

    struct Request {
        QString modelName;
        WhisperRecognizerOptions options;
    };
    std::vector<Request> requests;
    // Model name -> the error text its load throws.
    std::map<QString, QString> loadErrors;
    // Awaited after a request is recorded: lets a test hold a load.
    std::function<QCoro::Task<>(const QString& modelName)> beforeLoad;
    // Whether a successful load leaves a complete model folder behind.
    bool writesModelFolders = true;
    // What the runtime says when asked whether it transcribes (its recognizers say their own).
    std::optional<QString> unavailableReason;

private:
    QString m_repositoryFolder;
    std::map<QString, std::shared_ptr<ScriptedWhisperRecognizer>> m_recognizers;
};

}  // namespace platform
