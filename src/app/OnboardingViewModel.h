#pragma once

#include "platform/Published.h"
#include "settings/EngineChoices.h"
#include "ui/settings/KeychainProvider.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quillorna {

class AppSettings;
class KeyEntryModel;

// The state of the first-run setup window: the step shown, the engine chosen, the key
// typed for a cloud engine and the outcome of its last test. Nothing reaches the settings
// or the keyring before finish(), except what the shortcut step writes itself.
class OnboardingViewModel : public QObject
{
    Q_OBJECT

public:
    // The raw value is the step number the header shows.
    enum class Step { engine = 1, key = 2, shortcut = 3, done = 4 };
    static constexpr std::array allSteps {Step::engine, Step::key, Step::shortcut, Step::done};

    struct KeyTestResult {
        enum class Kind { idle, ok, failed };
        Kind kind = Kind::idle;
        // The failure's message; empty for the other kinds.
        QString message;

        static KeyTestResult idle() { return {}; }
        static KeyTestResult ok() { return {Kind::ok, QString()}; }
        static KeyTestResult failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const KeyTestResult&, const KeyTestResult&) = default;
    };

    // `shortcutError` says why the shortcut service could not register the shortcut; the
    // shortcut step does not go on while it says so.
    OnboardingViewModel(AppSettings& settings, const KeyServices& keys,
        std::function<std::optional<QString>()> shortcutError = {}, QObject* parent = nullptr);

    platform::Published<Step> currentStep {Step::engine};
    platform::Published<STTEngineType> selectedEngine {STTEngineType::appleSpeech};
    platform::Published<QString> enteredKey;
    platform::Published<KeyTestResult> keyTestResult;

    // Forward and back along the steps; the key step only for an engine that needs a key.
    // A typed key the keyring would refuse keeps the key step, with the reason as the
    // test's failure; a shortcut that is not registered keeps the shortcut step. Neither
    // touches the typed key.
    void next();
    void back();
    // "Skip — I'll do this later" on the key step: goes on with no key, so none is stored.
    // The typed key and its outcome are kept aside, and Back to the key step brings both
    // again; a test still running for it reports nothing.
    void skipKey();
    // Stores the typed key of a cloud engine (when it is not blank), then writes the
    // engine, the completion flag and the what's-new version, and returns true. Tests still running
    // change nothing afterwards. When the keyring does not take the key (none is
    // running, say), the setup is not finished: it returns false and is back on the key
    // step with the keyring's sentence as the test's failure, the key still typed, and
    // nothing written to the settings. Waits for the keyring without holding up the main
    // thread; while it waits, a second finish returns false at once.
    QCoro::Task<bool> finish();
    bool isFinished() const { return m_finished; }

    // Why the shortcut service could not register the shortcut; nothing while it holds it
    // or when no service was given.
    std::optional<QString> shortcutError() const;

    // Tests the typed key as it stands, without storing it, against the service of the
    // chosen engine; the outcome becomes keyTestResult unless a later test was started, a
    // later outcome was set or the setup finished in the meantime. Ends with the test.
    QCoro::Task<> testKey();

    // The cloud engines, for which the key step is shown and a key stored.
    static bool requiresKey(STTEngineType engine);
    // Where the key of a cloud engine is kept (the OpenAI key for every other engine).
    static KeychainProvider::Entry keyEntry(STTEngineType engine);
    // The service the chosen engine's key is for ("Deepgram"): the only place it is sent.
    QString keyServiceName() const { return keyProvider().displayName(); }
    // The model of the key stored for the chosen engine, as every settings page shows it.
    std::shared_ptr<KeyEntryModel> storedKey() const;

private:
    KeychainProvider keyProvider() const;

    AppSettings& m_settings;
    const KeyServices& m_keys;
    std::function<std::optional<QString>()> m_shortcutError;
    // Counts the tests and the outcomes set otherwise, so a late outcome knows it is stale.
    int m_keyOutcomeGeneration = 0;
    bool m_finished = false;
    bool m_finishing = false;
    struct SkippedKey {
        QString key;
        KeyTestResult outcome;
    };
    std::optional<SkippedKey> m_skippedKey;
};

}  // namespace quillorna
