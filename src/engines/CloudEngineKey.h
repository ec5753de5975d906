#pragma once

#include "platform/KeyStore.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class KeyService;
}

namespace quillorna {

// The API key of a cloud speech engine, kept in the key store under the program's service
// and the engine's account. Reading and writing use no engine state, so the settings window
// can use them without an engine. Every operation waits for the keyring without holding up
// the main thread; the object may go before the operations it started end.
class CloudEngineKey
{
public:
    CloudEngineKey(platform::KeyStore& keys, QString account);

    // The key as stored, or nothing, with whether the keyring answered; `again` reads it
    // anew from the keyring.
    QCoro::Task<platform::KeyLookup> load(bool again = false) const;
    // The key as last read, or nothing when none is stored or the keyring did not answer.
    QCoro::Task<std::optional<QString>> storedKey() const;
    // For a dictation: the key as stored, or "" when none is; throws
    // platform::KeyringUnreachableError when no keyring can be reached and
    // platform::KeyringSilentError when it does not answer in time, so that the user is not
    // told that no key exists.
    QCoro::Task<QString> loadForDictation() const;

    // Replaces the stored key; nothing, or a key that is blank after trimming, removes it.
    // A key the store refuses (a line break pasted into it, a keyring that said no) leaves
    // the old key in place and says why; so does a removal the keyring did not make.
    QCoro::Task<platform::KeySaveResult> save(const std::optional<QString>& key);

private:
    platform::KeyService& m_keys;
    QString m_account;
};

}  // namespace quillorna
