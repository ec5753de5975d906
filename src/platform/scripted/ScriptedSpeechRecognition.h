#pragma once

#include "platform/SpeechRecognition.h"

#include <QStringList>

#include <vector>

namespace platform {

// One recognition a scripted recognizer was asked for. The test plays the recognizer:
// results go to the handler at once, also after the task was released (as a system
// recognizer's late results may).
class ScriptedRecognitionSession
{
public:
    std::shared_ptr<SpeechAudioBufferRecognitionRequest> request;
    SpeechRecognitionResultHandler handler;
    QLocale locale;
    bool isReleased = false;

    void deliverResult(const QString& text, bool isFinal) { handler(SpeechRecognitionResult {text, isFinal}, {}); }
    void deliverError(const QString& description) { handler(std::nullopt, description); }
};

// Recognizers for a chosen set of languages, with the permission answer on cue.
class ScriptedSpeechRecognition final : public SpeechRecognition
{
public:
    QCoro::Task<SpeechAuthorizationStatus> requestAuthorization() override;
    std::shared_ptr<SpeechRecognizer> makeRecognizer(const QLocale& locale) override;
    std::shared_ptr<SpeechRecognizer> makeDefaultRecognizer() override;

    std::shared_ptr<ScriptedRecognitionSession> lastSession() const
    {
        return sessions.empty() ? nullptr : sessions.back();
    }

    SpeechAuthorizationStatus authorization = SpeechAuthorizationStatus::authorized;
    int authorizationRequests = 0;
    // Two-letter language codes that have a recognizer.
    QStringList languages {QStringLiteral("en")};
    QLocale defaultLocale {QLocale::English, QLocale::UnitedStates};
    bool isAvailable = true;
    bool supportsOnDevice = true;
    // Whether a recognizer's model loads, and the locales of the recognizers that loaded it.
    bool modelLoads = true;
    std::vector<QLocale> loadedModels;
    // When set, the end of a request's audio brings this final result on the next turn of
    // the main loop, as a recognizer finishing its work would.
    std::optional<QString> finalTextOnEndAudio;

    std::vector<std::shared_ptr<ScriptedRecognitionSession>> sessions;
};

}  // namespace platform
