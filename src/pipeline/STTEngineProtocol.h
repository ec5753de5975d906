#pragma once

#include "settings/EngineChoices.h"

#include <QLocale>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillorna {

// Receives the whole text of the dictation so far and whether it is final. Engines may
// call it on any thread, also while their stop is under way.
using TranscriptionResultHandler = std::function<void(const QString& text, bool isFinal)>;

// Receives why the service ended a running session by itself (it refused the key, closed the
// connection or reported a fatal error), as a sentence for the status. The engine has let go
// of the microphone by then and keeps the text so far for the stop. Engines may call it on
// any thread.
using SessionEndHandler = std::function<void(const QString& reason)>;

// What every speech engine offers the dictation manager. Both operations run on the
// caller's thread between their suspension points and never block it.
class STTEngineProtocol
{
public:
    virtual ~STTEngineProtocol() = default;

    virtual STTEngineType engineType() const = 0;
    virtual bool isTranscribing() const = 0;

    // Why this engine can never transcribe in this build, as a sentence for the user, or
    // none when it can. Answered without loading or downloading anything.
    virtual std::optional<QString> transcriptionUnavailableReason() const { return std::nullopt; }

    // Returns once the engine listens. Throws platform::LocalizedError when the dictation
    // could not start; whatever was set up stays with the engine until its next start.
    virtual QCoro::Task<> startTranscription(QLocale locale, TranscriptionResultHandler onResult) = 0;

    // Ends capture, completes the session within the engine's own bounded wait and returns
    // the final text trimmed, or nothing. Never throws; without a session it returns at once.
    virtual QCoro::Task<std::optional<QString>> stopTranscription() = 0;

    // Loads the model the engine needs for `locale` ahead of its first start, so that the
    // first dictation starts at once. Engines with nothing to load return at once. Throws
    // platform::LocalizedError when the model cannot be loaded.
    virtual QCoro::Task<> preloadModel(QLocale locale)
    {
        static_cast<void>(locale);
        co_return;
    }

    // The handler for the sessions of the following starts. Only engines whose service can
    // end a session keep it.
    virtual void setSessionEndHandler(SessionEndHandler onSessionEnded) { static_cast<void>(onSessionEnded); }
};

// An engine that takes the spoken language of the dictation as a hint ("auto" or empty
// means none); each derives its own language parameter from it.
class LanguageHintedEngine : public STTEngineProtocol
{
public:
    std::optional<QString> inputLanguageHint;
};

// The on-device Whisper engine as the manager drives it.
class WhisperEngineProtocol : public LanguageHintedEngine
{
public:
    // Decode with the translate-to-English task instead of transcribing.
    bool useTranslateTask = false;

    // Loads "openai_whisper-" + size, downloading it first when missing. Returns at once
    // while a load runs or when that model is loaded; throws platform::LocalizedError.
    virtual QCoro::Task<> loadModel(QString size) = 0;
    virtual void unloadModel() = 0;
};

// The Parakeet engines load the model of their own setting.
class LocalModelEngineProtocol : public STTEngineProtocol
{
public:
    virtual QCoro::Task<> loadModel() = 0;
    virtual void unloadModel() = 0;
};

// The live translation engine: speech in, translated text out.
class TranslateEngineProtocol : public LanguageHintedEngine
{
public:
    // The language the speech is translated into (two letters).
    QString targetLanguage = QStringLiteral("en");
};

}  // namespace quillorna
