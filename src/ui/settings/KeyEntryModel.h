#pragma once

#include "ui/settings/KeychainProvider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillorna {

// The one model of a stored key: the key as stored, whether there is one and how it shows
// masked, the test under way and its outcome, and what Save and Remove do. Every row that
// shows the same key (the OpenAI key of the speech engines, of the post-processing, of the
// AI & Language page and of the engine page) holds the same model, so a key saved, removed
// or tested through one of them changes all of them at once.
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
    // Whether the key has been read or written since the model was made.
    bool isKnown() const { return m_known; }
    // The key exactly as stored (an empty one included), as last read or written.
    const std::optional<QString>& storedKey() const { return m_storedKey; }
    std::optional<QString> maskedKey() const;
    // A non-empty key is stored.
    bool hasKey() const { return maskedKey().has_value(); }
    // A key that is not blank is stored: one a request can use.
    bool hasUsableKey() const;
    bool isTesting() const { return m_isTesting; }
    // The outcome of the last test, until the next test, save or removal.
    const std::optional<TestOutcome>& testResult() const { return m_testResult; }

    // Reads the stored key again.
    void reload();
    // Reads the stored key again off the main thread (a keyring may take seconds to answer);
    // `changed` follows once it is in. A reading or write made meanwhile wins.
    void reloadInBackground();
    // Stores the key (the registry trims it; a blank one removes it); a key the store
    // refuses leaves the old one.
    platform::KeySaveResult save(const QString& key);
    void remove();
    // Tests the stored key; one test at a time. Its outcome outlives a removal under way.
    void test();

signals:
    void changed();

private:
    explicit KeyEntryModel(const KeychainProvider& provider);
    void show(std::optional<QString> key);

    KeychainProvider m_provider;
    std::optional<QString> m_storedKey;
    bool m_known = false;
    // Only the latest reading counts: an earlier one may answer last.
    int m_readings = 0;
    bool m_isTesting = false;
    std::optional<TestOutcome> m_testResult;
};

}  // namespace quillorna
