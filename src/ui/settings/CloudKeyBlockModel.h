#pragma once

#include "ui/settings/KeyEntryModel.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace quillorna {

// Where a cloud engine's key is checked: one GET of `url` with the key in `headerName`
// behind `valuePrefix`.
struct KeyCheckRequest {
    QUrl url;
    QByteArray headerName;
    QString valuePrefix;
};

// The key field, Save and Test of one cloud engine on the engine page. The stored key is
// the key's own model, shared with every other row of the same key (Connections); the
// typed text and the test are the page's. The typed text stays the page's until Save; Test
// checks the stored key before the typed one. The stored key is read off the main thread (a
// keyring may take seconds to answer) when the model is made and at each reload; until it
// is known nothing can be tested. The model belongs to the page but a check that ends after
// the page is gone changes nothing.
class CloudKeyBlockModel : public QObject
{
    Q_OBJECT

public:
    CloudKeyBlockModel(const KeychainProvider& key, KeyCheckRequest check, QObject* parent = nullptr);

    const QString& keyInput() const { return m_keyInput; }
    void setKeyInput(const QString& text);
    // The stored key as last read or saved, here or on another page.
    const std::optional<QString>& storedKey() const { return m_key->storedKey(); }
    bool hasStoredKey() const { return storedKey().has_value(); }
    bool isStoredKeyKnown() const { return m_key->isKnown(); }
    // Reads the stored key anew; `changed` follows once it is in. The first reading also
    // fills the field, unless the user has typed by then.
    void reload();

    // Counted untrimmed: a text of blanks may be saved (it removes the key).
    bool canSave() const { return !m_keyInput.isEmpty(); }
    bool canTest() const;
    bool isTesting() const { return m_testing; }
    // "✓ Key valid", "✗ Invalid key (HTTP n)", "✗ Network error: …", or why the key was
    // refused; nothing before the first test and after each Save. While the keyring does
    // not answer, and nothing else is to be said, "✗ The keyring does not answer".
    std::optional<QString> testStatus() const;

    // Stores the trimmed text (a blank one removes the key) once the keyring answers; a
    // refusal keeps the old key and shows the store's sentence.
    void save();
    // Checks the stored key, else the typed one; a blank key does nothing, and so does a
    // press before the stored key is known.
    void test();

signals:
    void changed();

private:
    QString testKey() const;
    void keyChanged();

    std::shared_ptr<KeyEntryModel> m_key;
    KeyCheckRequest m_check;
    QString m_keyInput;
    bool m_typed = false;
    bool m_filled = false;
    std::optional<QString> m_testStatus;
    bool m_testing = false;
};

}  // namespace quillorna
