#pragma once

#include "pipeline/DictationCollaborators.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillorna {

class AppSettings;
class DictationFeedback;
class DictationStats;
class LastDictationStore;

// The road a final text takes: clean-up, then the language model or a translation, then
// delivery into the application that was in front when the dictation started, with its
// outcome in the status, the overlay, the statistics and the stored last dictation.
class DeliveryRoute : public QObject
{
    Q_OBJECT

public:
    struct Services {
        AppSettings& settings;
        TextDelivery& delivery;
        LanguageModelProcessor& languageModel;
        TextTranslator& translator;
        DictationStats& stats;
        LastDictationStore& lastDictation;
    };

    // `afterDelivery` runs once a text went out (pasted or left on the clipboard).
    DeliveryRoute(
        Services services, DictationFeedback& feedback, std::function<void()> afterDelivery, QObject* parent = nullptr);

    // The application the next delivery goes to, frozen when a dictation starts.
    void setSessionTargetApp(std::optional<platform::RunningApplication> target)
    {
        m_sessionTargetApp = std::move(target);
    }

    // The style instruction the profile gives the language model.
    QString aiInstruction(const std::optional<Profile>& profile) const;

    // Cleans, post-processes or translates, and delivers one final text. Returns whether
    // anything was delivered. `whisperTranslatedToEnglish`: the engine already wrote English.
    QCoro::Task<bool> processAndDeliver(QString text, std::optional<Profile> profile, QString output,
        bool realtimeTranslated, bool whisperTranslatedToEnglish);

private:
    QCoro::Task<QString> translateOrKeep(QString cleaned, std::optional<Profile> profile, QString output,
        bool realtimeTranslated, bool whisperTranslatedToEnglish);
    void deliver(const QString& text, bool aiProcessed);

    Services m_services;
    DictationFeedback& m_feedback;
    std::function<void()> m_afterDelivery;
    std::optional<platform::RunningApplication> m_sessionTargetApp;
};

}  // namespace quillorna
