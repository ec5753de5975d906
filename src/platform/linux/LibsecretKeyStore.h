#pragma once

#include "platform/KeyStore.h"

namespace platform {

// Keys in the desktop's Secret Service keyring (GNOME Keyring, KeePassXC, ...) through
// libsecret's synchronous calls, as items with two attributes, "service" and "account".
// The calls block until the keyring answers; the key service makes them on its own thread,
// and the store's end cancels one that still waits.
// Items are matched by those two attributes alone, so a key someone stored with the
// same attributes by other means (secret-tool, an older version) is found as well.
// Without a session bus nothing is asked: GLib would otherwise launch a bus of its own
// (dbus-launch) that outlives the program.
class LibsecretKeyStore : public KeyStore
{
public:
    LibsecretKeyStore();
    ~LibsecretKeyStore() override;

    KeyLookup lookup(const QString& service, const QString& account) const override;
    KeySaveResult remove(const QString& service, const QString& account) override;

protected:
    KeySaveResult store(const QString& service, const QString& account, const QString& key) override;

private:
    // A GCancellable, cancelled when the store ends.
    void* m_cancellable;
};

}  // namespace platform
