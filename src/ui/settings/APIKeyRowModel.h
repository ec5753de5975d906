#pragma once

#include "ui/settings/KeyEntryModel.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/StatusBadge.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillorna {

// The state of one API key row and of its key editor: what the row shows, which buttons
// it offers, and what each action does with the registry. The stored key and its test are
// the key's own model, shared with every other row of the same key; the editor is the
// row's. The row widget only draws it.
class APIKeyRowModel : public QObject
{
    Q_OBJECT

public:
    // reading: no reading of the key has ended yet; keyringSilent: the keyring does not
    // answer. In both, whether a key is stored is not known.
    enum class KeyState { noKey, keyPresent, keyless, reading, keyringSilent };

    APIKeyRowModel(
        KeychainProvider provider, std::optional<QString> nameOverride = std::nullopt, QObject* parent = nullptr);

    const KeychainProvider& provider() const { return m_provider; }
    QString name() const;
    KeyState keyState() const;
    // The line under the name: the masked key, "— not configured —", "Reading the keyring…",
    // "The keyring does not answer", the fixed line of the system translation, or what the
    // Ollama service on this machine answered.
    QString statusLine() const;
    bool statusLineIsMaskedKey() const { return keyState() == KeyState::keyPresent; }
    // The badge of an entry without a key, in place of buttons; Ollama's follows its answer.
    struct Badge {
        StatusBadge::Status status;
        QString label;
    };
    std::optional<Badge> fixedBadge() const;
    // Why the last removal failed, else the outcome of the last test, as a badge; until the
    // next test, save or removal.
    std::optional<Badge> testBadge() const;

    std::optional<QString> maskedKey() const { return m_key->maskedKey(); }
    bool isTesting() const { return m_key->isTesting(); }
    const std::optional<KeychainProvider::TestOutcome>& testResult() const { return m_key->testResult(); }
    const KeyEntryModel& key() const { return *m_key; }
    int refreshTrigger() const { return m_refreshTrigger; }

    // The key editor.
    bool isEditing() const { return m_isEditing; }
    QString editorKey() const { return m_editorKey; }
    bool showKey() const { return m_showKey; }
    // Not while a save is under way.
    bool canSave() const;
    bool isSaving() const { return m_isSaving; }
    // Why the last save did not store the key; shown in the editor until the next edit.
    std::optional<QString> saveError() const { return m_saveError; }
    QString editorTitle() const;
    // Where the key typed in the editor goes; nothing while that would not be true: the
    // save was refused, or no keyring is there to keep it.
    std::optional<QString> storageNote() const;
    QString keyHint() const { return m_provider.keyHint(); }

    // Reads the masked key again, and asks Ollama again whether it runs; the row does it
    // each time it is shown.
    void refresh();
    void addKey();
    void test();
    void remove();
    void setEditorKey(const QString& text);
    void toggleShowKey();
    // Stores the key as typed (the registry trims it) and, once the keyring took it, closes
    // the editor and says saved(); a key the store refuses keeps the editor open with the
    // reason, and the old key stays.
    void save();
    void cancel();
    // The editor went away, whichever way.
    void editorClosed();

signals:
    void changed();
    // A key typed in the editor was stored; the editor has closed.
    void saved();

private:
    KeychainProvider m_provider;
    std::shared_ptr<KeyEntryModel> m_key;
    std::optional<QString> m_nameOverride;
    bool m_isEditing = false;
    QString m_editorKey;
    bool m_showKey = false;
    int m_refreshTrigger = 0;
    std::optional<QString> m_saveError;
    bool m_isSaving = false;
    // The last answer of the Ollama service, and whether a question is under way.
    std::optional<OllamaStatus> m_serviceAnswer;
    bool m_isAskingService = false;
};

}  // namespace quillorna
