/*
 * Stands in for the services around dictation, so that a test sets the answers beforehand and
 * afterwards reads what was asked. The fakes answer from public fields and record calls in
 * counters, lists or strings. Callbacks handed to the shortcut, overlay and translator are kept,
 * and the test fires them itself. The model and the translator answer as coroutines, but only the
 * model can be held up halfway, through its gate.
 */
#pragma once

#include "pipeline/DictationCollaborators.h"
#include "platform/LocalizedError.h"
#include "support/Gate.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support {

class FakeTextDelivery : public quillorna::TextDelivery
{
public:
    std::optional<platform::RunningApplication> lastTargetApp() const override { return target; }
    bool insertText(const QString& text, const std::optional<platform::RunningApplication>& into) override
    {
        // Both lists grow together: the text at index i went into the target at index i, and a
        // missing target is recorded too.
        inserted.append(text);
        insertedInto.push_back(into);
        return leaveOnClipboard;
    }
    void putOnClipboard(const QString& text) override { clipboard = text; }
    void rememberClipboard() override { ++clipboardLooks; }
    bool isProcessTrusted() const override { return trusted; }
    void promptForTrust() override { ++trustPrompts; }

    std::optional<platform::RunningApplication> target;
    // What insertText returns. It sets the answer alone; the clipboard field changes only through
    // putOnClipboard.
    bool leaveOnClipboard = false;
    bool trusted = true;
    int trustPrompts = 0;
    int clipboardLooks = 0;
    QStringList inserted;
    std::vector<std::optional<platform::RunningApplication>> insertedInto;
    QString clipboard;
};

class FakeProfileSource : public quillorna::ActiveProfileSource
{
public:
    void matchActiveProfile() override { ++matchCount; }
    std::optional<quillorna::Profile> activeProfile() const override { return profile; }

    std::optional<quillorna::Profile> profile;
    int matchCount = 0;
};

class FakeShortcut : public quillorna::DictationShortcut
{
public:
    void registerShortcut(
        std::function<void()> toggle, std::function<void()> startHold, std::function<void()> stopHold) override
    {
        // A second registration replaces the callbacks of the first, while registered stays as the
        // test set it.
        onToggle = std::move(toggle);
        onStartHold = std::move(startHold);
        onStopHold = std::move(stopHold);
        ++registrations;
    }

    std::optional<quillorna::RegisteredShortcut> registeredShortcut() const override { return registered; }

    std::function<void()> onToggle;
    std::function<void()> onStartHold;
    std::function<void()> onStopHold;
    int registrations = 0;
    // The shortcut it says works; none by default.
    std::optional<quillorna::RegisteredShortcut> registered;
};

// Records every call as a line such as "show Loading Built-in (PocketSphinx)... | Work | → German",
// "update Listening...", "finish Delivered delivered 0.8", "text hello".
class FakeOverlay : public quillorna::DictationOverlay
{
public:
    void show(const QString& status, const std::optional<QString>& profileName,
        const std::optional<QString>& languageInfo) override
    {
        calls.append(
            QStringLiteral("show %1 | %2 | %3")
                .arg(status, profileName.value_or(QStringLiteral("-")), languageInfo.value_or(QStringLiteral("-"))));
    }
    void update(const QString& status) override { calls.append(QStringLiteral("update ") + status); }
    void finish(const QString& status, quillorna::OverlayPhase phase, double delaySeconds) override
    {
        // Indexed by the value of the phase, so the names must keep the order of OverlayPhase; a
        // phase beyond the last name would read past the end.
        static const char* phaseNames[] = {"idle", "loading", "listening", "processing", "delivered", "error"};
        calls.append(QStringLiteral("finish %1 %2 %3").arg(status, phaseNames[int(phase)]).arg(delaySeconds));
    }
    void setTranscriptionText(const QString& text) override { calls.append(QStringLiteral("text ") + text); }
    void setOnStop(std::function<void()> stop) override { onStop = std::move(stop); }

    QStringList finishes() const { return calls.filter(QStringLiteral("finish ")); }

    QStringList calls;
    std::function<void()> onStop;
};

class FakeLanguageModel : public quillorna::LanguageModelProcessor
{
public:
    // Filled by position in process, so the fields must keep this order.
    struct Request {
        QString text, inputLanguage, outputLanguage, instruction;
        bool skipTranslation;
        QList<quillorna::GlossaryEntry> glossary;
    };

    bool hasUsableKey() const override { return usableKey; }
    QCoro::Task<QString> process(QString text, QString inputLanguage, QString outputLanguage, QString instruction,
        bool skipTranslation, QList<quillorna::GlossaryEntry> glossary) override
    {
        // Recorded before any wait, so a test can inspect the request while the gate still holds
        // the answer back.
        requests.push_back({text, inputLanguage, outputLanguage, instruction, skipTranslation, glossary});
        if (gate) {
            co_await gate->wait();
        }
        // Read after the wait, so a test can still choose the outcome while a request is pending.
        // An error wins over the reply.
        if (error) {
            throw platform::LocalizedError(*error);
        }
        co_return reply;
    }

    bool usableKey = true;
    QString reply = QStringLiteral("rewritten");
    std::optional<QString> error;
    // Null lets process answer without suspending. Once set, it must outlive the calls waiting on
    // it.
    std::unique_ptr<Gate> gate;
    std::vector<Request> requests;
};

class FakeTranslator : public quillorna::TextTranslator
{
public:
    QCoro::Task<std::optional<QString>> loadDeepLKey() override { co_return deepLKey; }
    bool knowsDeepLKey() const override { return deepLKey.has_value(); }
    void followDeepLKey(QObject* context, std::function<void()> changed) const override
    {
        // The QPointer turns null when the context is destroyed, so changeDeepLKey then passes
        // that follower over.
        followers.push_back({context, std::move(changed)});
    }
    // Stores or removes the key as another page would, and tells whoever follows it.
    void changeDeepLKey(std::optional<QString> key)
    {
        // Stored first, so that a follower calling knowsDeepLKey from its callback sees the new
        // state. A callback must not add a follower, as that would change the list being walked.
        deepLKey = std::move(key);
        for (const auto& [context, changed] : followers) {
            if (context) {
                changed();
            }
        }
    }
    QCoro::Task<std::optional<QString>> translateWithDeepL(
        QString text, QString source, QString target, QString key) override
    {
        // Text "hello" from "EN" to "DE" with key "k" is kept as "hello|EN|DE|k", before the
        // throw, so failed requests are listed too.
        deepLRequests.append(QStringList {text, source, target, key}.join(QStringLiteral("|")));
        if (deepLError) {
            throw platform::LocalizedError(*deepLError);
        }
        co_return deepLResult;
    }

    // Assigning it directly tells no follower; changeDeepLKey does.
    std::optional<QString> deepLKey;
    mutable std::vector<std::pair<QPointer<QObject>, std::function<void()>>> followers;
    std::optional<QString> deepLResult;
    // Breaks the promise to answer nothing on failure.
    std::optional<QString> deepLError;
    QStringList deepLRequests;
};

}  // namespace testing_support
