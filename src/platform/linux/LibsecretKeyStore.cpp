// libsecret comes first: GLib's headers use "signals" as a name, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/linux/LibsecretKeyStore.h"

#include "platform/Log.h"

#include <QFileInfo>

#include <memory>

namespace platform {
namespace {

const SecretSchema* keySchema()
{
    static const SecretSchema schema = {
        "com.murmelink.app.ApiKey",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};
using PasswordPointer = std::unique_ptr<gchar, PasswordFree>;

// The bus or the Secret Service itself cannot be reached, as opposed to a keyring that
// answered and refused.
bool meansNoKeyring(const GError* error)
{
    return error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR;
}

// A session bus that GLib finds without launching one: the address in the environment,
// or the per-user bus of the session manager under XDG_RUNTIME_DIR.
bool sessionBusExists()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

GCancellable* asCancellable(void* cancellable)
{
    return static_cast<GCancellable*>(cancellable);
}

}  // namespace

LibsecretKeyStore::LibsecretKeyStore()
    : m_cancellable(g_cancellable_new())
{
}

LibsecretKeyStore::~LibsecretKeyStore()
{
    // A call still waiting for a keyring that does not answer returns at once.
    g_cancellable_cancel(asCancellable(m_cancellable));
    finishService();
    g_object_unref(m_cancellable);
}

KeyLookup LibsecretKeyStore::lookup(const QString& service, const QString& account) const
{
    if (!sessionBusExists()) {
        return {std::nullopt, true};
    }
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError* rawError = nullptr;
    PasswordPointer password(secret_password_lookup_sync(keySchema(), asCancellable(m_cancellable), &rawError,
        "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr));
    ErrorPointer error(rawError);
    if (error) {
        return {std::nullopt, meansNoKeyring(error.get())};
    }
    if (!password) {
        return {};
    }
    return {QString::fromUtf8(password.get()), false};
}

KeySaveResult LibsecretKeyStore::store(const QString& service, const QString& account, const QString& key)
{
    if (!sessionBusExists()) {
        logLine(QStringLiteral("[Quillorna] Keyring: the key for %1 was not stored: no session bus").arg(account));
        return KeySaveResult::failure(keyringNeededMessage());
    }
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = QStringLiteral("Quillorna API key (%1)").arg(account).toUtf8();
    const QByteArray secret = key.toUtf8();
    GError* rawError = nullptr;
    // The Secret Service replaces an item with the same attributes in one step, so the
    // old key stays in place when this fails.
    const gboolean stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
        secret.constData(), asCancellable(m_cancellable), &rawError, "service", serviceUtf8.constData(), "account",
        accountUtf8.constData(), nullptr);
    ErrorPointer error(rawError);
    if (stored) {
        return KeySaveResult::success();
    }
    const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("the keyring may be locked");
    logLine(QStringLiteral("[Quillorna] Keyring: the key for %1 was not stored: %2").arg(account, detail));
    if (error && meansNoKeyring(error.get())) {
        return KeySaveResult::failure(keyringNeededMessage());
    }
    return KeySaveResult::failure(keyringRefusedMessage(detail));
}

KeySaveResult LibsecretKeyStore::remove(const QString& service, const QString& account)
{
    if (!sessionBusExists()) {
        logLine(QStringLiteral("[Quillorna] Keyring: the key for %1 was not removed: no session bus").arg(account));
        return KeySaveResult::failure(keyringNeededToRemoveMessage());
    }
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    GError* rawError = nullptr;
    // False without an error: there was no such item, which is what a removal asks for.
    secret_password_clear_sync(keySchema(), asCancellable(m_cancellable), &rawError, "service", serviceUtf8.constData(),
        "account", accountUtf8.constData(), nullptr);
    ErrorPointer error(rawError);
    if (!error) {
        return KeySaveResult::success();
    }
    const QString detail = QString::fromUtf8(error->message);
    logLine(QStringLiteral("[Quillorna] Keyring: the key for %1 was not removed: %2").arg(account, detail));
    if (meansNoKeyring(error.get())) {
        return KeySaveResult::failure(keyringNeededToRemoveMessage());
    }
    return KeySaveResult::failure(keyringKeptMessage(detail));
}

}  // namespace platform
