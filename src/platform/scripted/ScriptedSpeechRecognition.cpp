/*
 * Hands out speech recognizers whose availability, model loading and results are set by fields of
 * ScriptedSpeechRecognition. Starting a recognition creates a session holding the request and the
 * handler, which the owner records so that a test can deliver results through it. The returned
 * task shares that session and marks it released when destroyed. Recognizers refer back to their
 * owner, which must outlive them.
 */
#include "platform/scripted/ScriptedSpeechRecognition.h"

#include "platform/MainThread.h"

namespace platform {
namespace {

class ScriptedTask final : public SpeechRecognitionTask
{
public:
    explicit ScriptedTask(std::shared_ptr<ScriptedRecognitionSession> session)
        : m_session(std::move(session))
    {
    }
    ~ScriptedTask() override { m_session->isReleased = true; }

private:
    std::shared_ptr<ScriptedRecognitionSession> m_session;
};

class ScriptedRecognizer final : public SpeechRecognizer
{
public:
    ScriptedRecognizer(ScriptedSpeechRecognition& owner, QLocale locale)
        : m_owner(owner)
        , m_locale(std::move(locale))
    {
    }

    QLocale locale() const override { return m_locale; }
    bool isAvailable() const override { return m_owner.isAvailable; }
    bool supportsOnDeviceRecognition() const override { return m_owner.supportsOnDevice; }

    QCoro::Task<bool> loadModel() override
    {
        // A refused load leaves no trace in loadedModels, which lists successful loads.
        if (!m_owner.modelLoads || !isAvailable()) {
            co_return false;
        }
        m_owner.loadedModels.push_back(m_locale);
        co_return true;
    }

    std::unique_ptr<SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<SpeechAudioBufferRecognitionRequest> request, SpeechRecognitionResultHandler handler) override
    {
        auto session = std::make_shared<ScriptedRecognitionSession>();
        session->request = request;
        session->handler = std::move(handler);
        session->locale = m_locale;
        if (m_owner.finalTextOnEndAudio) {
            // The session owns the request and the request owns this callback, so a strong pointer
            // to either here would form a cycle and leak both.
            std::weak_ptr<ScriptedRecognitionSession> weakSession = session;
            request->setOnChange([weakSession, request = request.get(), text = *m_owner.finalTextOnEndAudio] {
                if (request->isAudioEnded()) {
                    // Posted rather than delivered on the spot, so the final result does not reach
                    // the handler from inside the call that ended the audio.
                    postToMain(nullptr, [weakSession, text] {
                        if (auto alive = weakSession.lock()) {
                            alive->deliverResult(text, true);
                        }
                    });
                }
            });
        }
        m_owner.sessions.push_back(session);
        return std::make_unique<ScriptedTask>(session);
    }

private:
    ScriptedSpeechRecognition& m_owner;
    QLocale m_locale;
};

}  // namespace

QCoro::Task<SpeechAuthorizationStatus> ScriptedSpeechRecognition::requestAuthorization()
{
    ++authorizationRequests;
    co_return authorization;
}

std::shared_ptr<SpeechRecognizer> ScriptedSpeechRecognition::makeRecognizer(const QLocale& locale)
{
    // Matches by language alone: "en_US" is looked up as "en", while the recognizer keeps the full
    // locale. An unlisted language gives null.
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    if (!languages.contains(language)) {
        return nullptr;
    }
    return std::make_shared<ScriptedRecognizer>(*this, locale);
}

std::shared_ptr<SpeechRecognizer> ScriptedSpeechRecognition::makeDefaultRecognizer()
{
    return makeRecognizer(defaultLocale);
}

}  // namespace platform
