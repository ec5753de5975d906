#pragma once

#include "platform/LocalizedError.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

class KeyService;

// The outcome of a write to the keyring: storing a key, or removing one. A write that was
// not done comes with a sentence that tells the user why and what to do.
struct KeySaveResult {
    bool saved = false;
    QString failureMessage;

    static KeySaveResult success() { return {true, QString()}; }
    static KeySaveResult failure(QString message) { return {false, std::move(message)}; }
};

// What a key lookup found: the key, or none; and when none, whether that is because no
// keyring could be reached at all or the keyring did not answer in time (so a key may well
// be stored).
struct KeyLookup {
    std::optional<QString> key;
    bool keyringUnreachable = false;
    bool keyringSilent = false;

    // The keyring answered, with a key or without one.
    bool answered() const { return !keyringUnreachable && !keyringSilent; }
    friend bool operator==(const KeyLookup&, const KeyLookup&) = default;
};

// Where API keys live: the desktop's keyring, one secret per service and account. Keys are
// never written anywhere else, so a store that cannot reach a keyring stores nothing.
// The operations here block until the keyring answers, which may be never: the program
// reaches keys only through service(), which runs them on a thread of their own.
class KeyStore
{
public:
    KeyStore();
    virtual ~KeyStore();
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    // The one way the program reads and writes keys: asynchronous, bounded in time, and
    // telling every reader when a key changes. Lives on the main thread.
    KeyService& service();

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

    // Removes the account's key; none stored counts as removed. A key the keyring could not
    // remove (none reached, or it refused) stays, and the result says why.
    virtual KeySaveResult remove(const QString& service, const QString& account) = 0;

    // What a save reports when no keyring can be reached.
    static QString keyringNeededMessage();
    // What a dictation reports when it needs a key and no keyring can be reached.
    static QString keyringUnreachableMessage();
    // What a save reports when the keyring answered and did not store the key.
    static QString keyringRefusedMessage(const QString& reason);
    // What a removal reports when no keyring can be reached.
    static QString keyringNeededToRemoveMessage();
    // What a removal reports when the keyring answered and kept the key.
    static QString keyringKeptMessage(const QString& reason);
    // What a key's row shows while the keyring does not answer.
    static QString keyringSilentStatus();
    // What a save or removal reports when the keyring does not answer in time.
    static QString keyringSilentWriteMessage();
    // What a dictation reports when it needs a key and the keyring does not answer.
    static QString keyringSilentMessage();

    // The desktop's keyring.
    static KeyStore& shared();

protected:
    // Stores a key that has passed the checks of save().
    virtual KeySaveResult store(const QString& service, const QString& account, const QString& key) = 0;
    // Waits for the operations the service has under way and ends it. Each backend calls
    // this first in its destructor, while what those operations use is still there.
    void finishService();

private:
    std::unique_ptr<KeyService> m_service;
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

// A key was needed and the keyring did not answer in time to read it.
class KeyringSilentError : public LocalizedError
{
public:
    KeyringSilentError()
        : LocalizedError(KeyStore::keyringSilentMessage())
    {
    }
};

// The key the user typed or pasted, ready to store: trimmed of white space and line breaks.
QString trimmedKey(const QString& typed);

// Why the (trimmed) key cannot be stored, or nothing when it can.
std::optional<QString> keyRefusal(const QString& trimmed);

}  // namespace platform
