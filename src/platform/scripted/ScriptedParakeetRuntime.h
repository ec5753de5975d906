#pragma once

#include "platform/ParakeetRuntime.h"

#include <deque>
#include <map>
#include <vector>

namespace platform {

class ScriptedParakeetRuntime;

// A batch recognizer that answers from its runtime's script.
class ScriptedParakeetBatchRecognizer : public ParakeetBatchRecognizer
{
public:
    explicit ScriptedParakeetBatchRecognizer(ScriptedParakeetRuntime& runtime);

    QCoro::Task<> initialize(ParakeetTdtModels models) override;
    QCoro::Task<QString> transcribe(AudioBuffer buffer, ParakeetAudioSource source) override;
    std::optional<QString> transcriptionUnavailableReason() const override;

    std::optional<ParakeetTdtModels> models;

private:
    ScriptedParakeetRuntime& m_runtime;
};

// A streaming recognizer that answers from its runtime's script.
class ScriptedParakeetStreamingRecognizer : public ParakeetStreamingRecognizer
{
public:
    ScriptedParakeetStreamingRecognizer(ScriptedParakeetRuntime& runtime, ParakeetStreamingConfiguration configuration);

    QCoro::Task<> loadModels(QString folder) override;
    void setPartialTranscriptHandler(PartialHandler handler) override { m_partial = std::move(handler); }
    QCoro::Task<QString> process(AudioBuffer buffer) override;
    QCoro::Task<QString> finish() override;
    QCoro::Task<> reset() override;
    std::optional<QString> transcriptionUnavailableReason() const override;

    const ParakeetStreamingConfiguration configuration;
    // Calls the partial handler as the runtime would from its own thread.
    void reportPartial(const QString& transcript);

private:
    ScriptedParakeetRuntime& m_runtime;
    PartialHandler m_partial;
};

// A Parakeet runtime on a script: "downloads" that leave complete folders in the models
// folder, recognizers that answer scripted texts, and one log of every call in order
// ("download v3", "load v3", "initialize v3", "transcribe 16001 microphone", "process 2560",
// "finish", "reset", ...). Any call can be held by the test or made to fail.
class ScriptedParakeetRuntime : public ParakeetRuntime
{
public:
    explicit ScriptedParakeetRuntime(QString modelsFolder);

    QString modelsFolder() const override { return m_modelsFolder; }
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason; }
    QCoro::Task<QString> downloadTdtModels(ParakeetTdtVersion version, Progress progress) override;
    QCoro::Task<ParakeetTdtModels> loadTdtModels(QString folder, ParakeetTdtVersion version) override;
    std::shared_ptr<ParakeetBatchRecognizer> makeBatchRecognizer() override;
    QCoro::Task<> downloadStreamingModels(ParakeetStreamingChunk chunk) override;
    std::shared_ptr<ParakeetStreamingRecognizer> makeStreamingRecognizer(
        ParakeetStreamingConfiguration configuration) override;

    static QString word(ParakeetTdtVersion version);
    static QString word(ParakeetStreamingChunk chunk);

    // Every call, in order.
    std::vector<QString> calls;
    // Call word ("download", "load", "initialize", "transcribe", "loadModels", "process",
    // "finish", "reset") -> the error text of its next call; used once.
    std::map<QString, std::deque<QString>> failures;
    // Awaited after a call is logged and before it answers, with the call's log entry: lets
    // a test hold it.
    std::function<QCoro::Task<>(const QString& call)> beforeAnswer;
    // The progress a TDT download reports, in order.
    std::vector<double> progressFractions {0.0, 1.0};
    // The texts of the batch transcriptions, in order; once used up, `fallbackText`.
    std::deque<QString> transcripts;
    QString fallbackText;
    // Per process call, in order: the partial transcript the runtime reports, or none.
    std::deque<std::optional<QString>> partials;
    // What finish returns.
    QString finishText;
    // What the runtime and its recognizers say when asked whether they transcribe.
    std::optional<QString> unavailableReason;
    // Whether a download leaves the model's components behind.
    bool writesModelFolders = true;

    std::vector<std::shared_ptr<ScriptedParakeetBatchRecognizer>> batchRecognizers;
    std::vector<std::shared_ptr<ScriptedParakeetStreamingRecognizer>> streamingRecognizers;

private:
    friend class ScriptedParakeetBatchRecognizer;
    friend class ScriptedParakeetStreamingRecognizer;
    // Logs the call, lets the test hold it, then throws its scripted failure if any.
    QCoro::Task<> answer(QString word, QString call);

    QString m_modelsFolder;
};

}  // namespace platform
