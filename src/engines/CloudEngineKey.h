#pragma once

#include "platform/KeyStore.h"

#include <QString>

#include <optional>

namespace quillorna {

// The API key of a cloud speech engine, kept in the key store under the program's service
// and the engine's account. Reading and writing use no engine state, so the settings window
// can use them without an engine.
class CloudEngineKey
{
public:
    CloudEngineKey(platform::KeyStore& keys, QString account)
        : m_keys(keys)
        , m_account(std::move(account))
    {
    }

    // The key as stored, or nothing.
    std::optional<QString> load() const;
    // For a dictation: the key as stored, or nothing; throws platform::KeyringUnreachableError
    // when no keyring can be reached, so that the user is not told that no key exists.
    std::optional<QString> loadForDictation() const;

    // Replaces the stored key; nothing, or a key that is blank after trimming, removes it.
    // A key the store refuses (a line break pasted into it, a keyring that said no) leaves
    // the old key in place and says why.
    platform::KeySaveResult save(const std::optional<QString>& key);

private:
    platform::KeyStore& m_keys;
    QString m_account;
};

}  // namespace quillorna
