/*
 * Plays speech engines for tests: starts, stops, preloads and loads are counted or recorded, then
 * run as the public fields tell them. One template carries the shared behaviour over whichever
 * engine interface is its base, and two subclasses add model loading. A test sets gates, errors
 * and results before the point where a call reads them, then reports results or a session end
 * through the handlers the program handed over.
 */
#pragma once

#include "pipeline/STTEngineProtocol.h"
#include "platform/LocalizedError.h"
#include "support/Gate.h"

#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

// A speech engine that yields results on cue, can fail to start, and can be slow to start
// or stop.
template <typename Base> class FakeEngine : public Base
{
public:
    explicit FakeEngine(quillorna::STTEngineType type)
        : m_type(type)
    {
    }

    quillorna::STTEngineType engineType() const override { return m_type; }
    bool isTranscribing() const override { return transcribing; }
    std::optional<QString> transcriptionUnavailableReason() const override { return unavailableReason; }

    // Count, locale and handler are stored before the gate, so a test can see a start under way
    // and even emit results during it. The error is read after the gate, so it can still be set
    // while the start waits. A failed start keeps its handler.
    QCoro::Task<> startTranscription(QLocale locale, quillorna::TranscriptionResultHandler onResult) override
    {
        ++startCount;
        lastLocale = locale;
        handler = std::move(onResult);
        if (startGate) {
            co_await startGate->wait();
        }
        if (startError) {
            throw platform::LocalizedError(*startError);
        }
        transcribing = true;
    }

    QCoro::Task<std::optional<QString>> stopTranscription() override
    {
        ++stopCount;
        // Stays true once set. Only the gate is looked at: one that exists and is still shut
        // counts as starting.
        stoppedWhileStarting = stoppedWhileStarting || (startGate && !startGate->isOpen());
        if (stopGate) {
            co_await stopGate->wait();
        }
        // Cleared before the error is thrown, so the engine counts as stopped even when the stop
        // fails.
        transcribing = false;
        if (stopError) {
            throw platform::LocalizedError(*stopError);
        }
        // The handler gets this last result before the caller receives stopResult; a stop error
        // skips both.
        if (finalResultDuringStop && handler) {
            handler(*finalResultDuringStop, true);
        }
        co_return stopResult;
    }

    QCoro::Task<> preloadModel(QLocale locale) override
    {
        preloadedLocales.push_back(locale);
        if (preloadError) {
            throw platform::LocalizedError(*preloadError);
        }
        // Makes this a coroutine, so preloadError reaches the caller when it awaits the task and
        // is not thrown by the call itself.
        co_return;
    }

    void setSessionEndHandler(quillorna::SessionEndHandler onSessionEnded) override
    {
        sessionEndHandler = std::move(onSessionEnded);
    }

    // Reports a result the way a real engine would: through the handler of the last start.
    void emitResult(const QString& text, bool isFinal) { handler(text, isFinal); }
    // The service ends the session, as a cloud engine reports it.
    void endSession(const QString& reason)
    {
        // Cleared first, so the handler finds the engine already stopped. A handler must have been
        // set by then.
        transcribing = false;
        sessionEndHandler(reason);
    }

    quillorna::STTEngineType m_type;
    bool transcribing = false;
    int startCount = 0;
    int stopCount = 0;
    bool stoppedWhileStarting = false;
    QLocale lastLocale;
    quillorna::TranscriptionResultHandler handler;
    quillorna::SessionEndHandler sessionEndHandler;
    std::optional<QString> startError;
    // What the engine says when asked whether it can transcribe at all.
    std::optional<QString> unavailableReason;
    // Null means no delay. A gate once opened lets later starts straight through.
    std::unique_ptr<Gate> startGate;
    std::unique_ptr<Gate> stopGate;
    std::optional<QString> stopResult;
    // Breaks the promise that a stop never throws.
    std::optional<QString> stopError;
    std::optional<QString> finalResultDuringStop;
    std::vector<QLocale> preloadedLocales;
    std::optional<QString> preloadError;
};

class FakeWhisperEngine : public FakeEngine<quillorna::WhisperEngineProtocol>
{
public:
    FakeWhisperEngine()
        : FakeEngine(quillorna::STTEngineType::whisper)
    {
    }
    QCoro::Task<> loadModel(QString size) override
    {
        // Recorded before the error is thrown, so failed loads are listed too.
        loadedSizes.push_back(size);
        if (loadError) {
            throw platform::LocalizedError(*loadError);
        }
        co_return;
    }
    void unloadModel() override { ++unloadCount; }

    std::vector<QString> loadedSizes;
    std::optional<QString> loadError;
    int unloadCount = 0;
};

class FakeLocalModelEngine : public FakeEngine<quillorna::LocalModelEngineProtocol>
{
public:
    using FakeEngine::FakeEngine;
    QCoro::Task<> loadModel() override
    {
        ++loadCount;
        co_return;
    }
    void unloadModel() override { ++unloadCount; }

    int loadCount = 0;
    int unloadCount = 0;
};

using FakeHintedEngine = FakeEngine<quillorna::LanguageHintedEngine>;
using FakeTranslateEngine = FakeEngine<quillorna::TranslateEngineProtocol>;
using FakePlainEngine = FakeEngine<quillorna::STTEngineProtocol>;

}  // namespace testing_support
