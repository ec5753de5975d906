#pragma once

#include "ui/settings/KeychainProvider.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quillorna {

// The one model of a stored key: the key as stored, whether there is one and how it shows
// masked, whether the keyring answers, the test under way and its outcome, and what Save
// and Remove do. Every row that shows the same key (the OpenAI key of the speech engines, of
// the post-processing, of the AI & Language page and of the engine page) holds the same
// model, so a key saved, removed or tested through one of them changes all of them at once.
// The keyring is never waited for: readings and writes end later, and `changed` says so; a
// change made elsewhere in the program (the setup, an engine page) shows as well.
class KeyEntryModel : public QObject
{
    Q_OBJECT

public:
    using TestOutcome = KeychainProvider::TestOutcome;

    // The model of the provider's key, made when no row holds it yet; it lives while any
    // does. A new model knows nothing until it is read.
    static std::shared_ptr<KeyEntryModel> of(const KeychainProvider& provider);

    // The entry the model was made for; any entry that shares its key stores and tests alike.
    const KeychainProvider& provider() const { return m_provider; }
    // Whether the keyring has told the key, or it was written, since the model was made.
    bool isKnown() const { return m_known; }
    // What is stored is not known: no reading has ended yet, nor any write, or a reading
    // asked for since has gone unanswered for longer than a moment (the key shown before
    // may have changed meanwhile, in another program).
    bool awaitsAnswer() const { return !m_heardFrom || m_readingOverdue; }
    // How long a new reading may take before the last answer stops standing for the key:
    // a keyring that answers at once shows no reading state in between.
    static constexpr std::chrono::milliseconds readingGrace {250};
    // The key exactly as stored (an empty one included), as last read or written.
    const std::optional<QString>& storedKey() const { return m_storedKey; }
    std::optional<QString> maskedKey() const;
    // A non-empty key is stored.
    bool hasKey() const { return maskedKey().has_value(); }
    // A key that is not blank is stored: one a request can use.
    bool hasUsableKey() const;
    // The last reading got no answer from the keyring in time: a key may well be stored.
    bool keyringSilent() const { return m_keyringSilent; }
    // The last reading found no keyring to ask at all: a key typed now cannot be stored.
    bool keyringUnreachable() const { return m_keyringUnreachable; }
    // What to show in place of the key while the keyring does not answer; nothing otherwise.
    std::optional<QString> keyringStatus() const;
    // Why the last save or removal was not done, until the next one; the key shown is the
    // one still stored.
    const std::optional<QString>& writeFailure() const { return m_writeFailure; }
    bool isWriting() const { return m_writes > 0; }
    bool isTesting() const { return m_isTesting; }
    // The outcome of the last test, until the next test, save or removal.
    const std::optional<TestOutcome>& testResult() const { return m_testResult; }

    // Reads the stored key anew from the keyring; `changed` follows once it is in. A
    // reading or write made meanwhile wins.
    void reload();
    // Stores the key (the registry trims it; a blank one removes it); a key the store
    // refuses leaves the old one. The result also stays in writeFailure().
    QCoro::Task<platform::KeySaveResult> save(QString key);
    // Removes the key; a removal the keyring did not make leaves the key shown as stored.
    QCoro::Task<platform::KeySaveResult> remove();
    // Tests the stored key; one test at a time. Its outcome outlives a removal under way.
    void test();

signals:
    void changed();

private:
    explicit KeyEntryModel(const KeychainProvider& provider);
    // Takes what the key service knows (reading the keyring only when it knows nothing).
    void read(bool again);
    void show(const platform::KeyLookup& found);
    QCoro::Task<platform::KeySaveResult> write(std::optional<QString> key);

    KeychainProvider m_provider;
    std::optional<QString> m_storedKey;
    bool m_known = false;
    bool m_heardFrom = false;
    bool m_keyringSilent = false;
    bool m_keyringUnreachable = false;
    bool m_readingOverdue = false;
    // Only the latest reading counts: an earlier one may answer last.
    int m_readings = 0;
    // The latest reading the keyring has answered: its answer stands, however late the
    // grace for it ends.
    int m_answeredReading = 0;
    int m_writes = 0;
    std::optional<QString> m_writeFailure;
    bool m_isTesting = false;
    std::optional<TestOutcome> m_testResult;
};

}  // namespace quillorna
