#pragma once

#include "ui/settings/KeychainProvider.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillorna {

// The one model of a stored key: whether a key is stored and how it shows masked, the test
// under way and its outcome, and what Save and Remove do. Every row that shows the same key
// (the OpenAI key of the speech engines and of the post-processing) holds the same model, so
// a key saved, removed or tested through one of them changes all of them at once.
class KeyEntryModel : public QObject
{
    Q_OBJECT

public:
    using TestOutcome = KeychainProvider::TestOutcome;

    // The model of the provider's key, made when no row holds it yet; it lives while any does.
    static std::shared_ptr<KeyEntryModel> of(const KeychainProvider& provider);

    // The entry the model was made for; any entry that shares its key stores and tests alike.
    const KeychainProvider& provider() const { return m_provider; }
    const std::optional<QString>& maskedKey() const { return m_maskedKey; }
    bool hasKey() const { return m_maskedKey.has_value(); }
    bool isTesting() const { return m_isTesting; }
    // The outcome of the last test, until the next test, save or removal.
    const std::optional<TestOutcome>& testResult() const { return m_testResult; }

    // Reads the stored key again.
    void reload();
    // Stores the key (the registry trims it); a key the store refuses leaves the old one.
    platform::KeySaveResult save(const QString& key);
    void remove();
    // Tests the stored key; one test at a time. Its outcome outlives a removal under way.
    void test();

signals:
    void changed();

private:
    explicit KeyEntryModel(const KeychainProvider& provider);

    KeychainProvider m_provider;
    std::optional<QString> m_maskedKey;
    bool m_isTesting = false;
    std::optional<TestOutcome> m_testResult;
};

}  // namespace quillorna
