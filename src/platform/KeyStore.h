#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <optional>

namespace platform {

// The outcome of storing a key. A key that was not stored comes with a sentence that tells
// the user why and what to do.
struct KeySaveResult {
    bool saved = false;
    QString failureMessage;

    static KeySaveResult success() { return {true, QString()}; }
    static KeySaveResult failure(QString message) { return {false, std::move(message)}; }
};

// What a key lookup found: the key, or none; and when none, whether that is because no
// keyring could be reached at all (so a key may well be stored).
struct KeyLookup {
    std::optional<QString> key;
    bool keyringUnreachable = false;
};

// Where API keys live: the desktop's keyring, one secret per service and account. Keys are
// never written anywhere else, so a store that cannot reach a keyring stores nothing.
// The operations are synchronous: a keyring may take long to answer, or wait for the user
// to unlock it, so what a window waits for is read off the main thread.
class KeyStore
{
public:
    virtual ~KeyStore() = default;

    // The key stored for the account of the service, or nothing when there is none or the
    // keyring cannot be read.
    std::optional<QString> read(const QString& service, const QString& account) const
    {
        return lookup(service, account).key;
    }
    // Like read(), and tells "no keyring answered" apart from "no key stored".
    virtual KeyLookup lookup(const QString& service, const QString& account) const = 0;

    // Stores the key, trimmed of white space and line breaks, in place of the account's
    // key before. A key that is empty after trimming or holds a control character (a
    // pasted line break inside it would break the request header it ends up in) is
    // refused. When the keyring refuses the new key the old one stays.
    KeySaveResult save(const QString& service, const QString& account, const QString& key);

    // Removes the account's key; nothing happens when there is none or no keyring answers.
    virtual void remove(const QString& service, const QString& account) = 0;

    // What a save reports when no keyring can be reached.
    static QString keyringNeededMessage();
    // What a dictation reports when it needs a key and no keyring can be reached.
    static QString keyringUnreachableMessage();
    // What a save reports when the keyring answered and did not store the key.
    static QString keyringRefusedMessage(const QString& reason);

    // The desktop's keyring.
    static KeyStore& shared();

protected:
    // Stores a key that has passed the checks of save().
    virtual KeySaveResult store(const QString& service, const QString& account, const QString& key) = 0;
};

// A key was needed and no keyring could be reached to read it.
class KeyringUnreachableError : public LocalizedError
{
public:
    KeyringUnreachableError()
        : LocalizedError(KeyStore::keyringUnreachableMessage())
    {
    }
};

// The key the user typed or pasted, ready to store: trimmed of white space and line breaks.
QString trimmedKey(const QString& typed);

// Why the (trimmed) key cannot be stored, or nothing when it can.
std::optional<QString> keyRefusal(const QString& trimmed);

}  // namespace platform
