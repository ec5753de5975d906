/*
 * Checks keys before they reach a keyring backend, owns the asynchronous service in front of the
 * store, and holds the sentences a user sees when a keyring fails. A save trims the key, stops at
 * a refusal, and only then calls the backend's store(). The service is made on first request and
 * refers back to its store, so a backend has to end it through finishService() while its own
 * members still exist.
 */
#include "platform/KeyStore.h"

#include "platform/KeyService.h"
#include "platform/linux/LibsecretKeyStore.h"

#include <algorithm>

namespace platform {
namespace {

bool breaksAHeader(QChar character)
{
    // Tabs and null characters are controls too, so they are refused inside a key, while an
    // ordinary space passes.
    switch (character.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString trimmedKey(const QString& typed)
{
    return typed.trimmed();
}

std::optional<QString> keyRefusal(const QString& trimmed)
{
    // Expects text that is already trimmed: a lone space is not empty and would pass both checks.
    if (trimmed.isEmpty()) {
        return QStringLiteral("The key is empty.");
    }
    if (std::any_of(trimmed.begin(), trimmed.end(), breaksAHeader)) {
        return QStringLiteral("The key contains a line break or another control character. Paste the key alone, "
                              "on one line.");
    }
    return std::nullopt;
}

KeyStore::KeyStore() = default;

KeyStore::~KeyStore() = default;

KeyService& KeyStore::service()
{
    // Created without a lock, so call this on the main thread, where the service lives.
    if (!m_service) {
        m_service = std::make_unique<KeyService>(*this);
    }
    return *m_service;
}

void KeyStore::finishService()
{
    // Finished while it is still this store's service, so that a caller that asks for the
    // service meanwhile gets the same one.
    if (m_service) {
        m_service->finishWork();
    }
    // Ended here and not with the base class's members, because by then the derived part of the
    // store is already destroyed.
    m_service.reset();
}

KeySaveResult KeyStore::save(const QString& service, const QString& account, const QString& key)
{
    const QString trimmed = trimmedKey(key);
    // For example, " abc" with a trailing line break is stored as "abc", while a line break
    // between "ab" and "cd" survives trimming and is refused without asking the keyring.
    if (const auto refusal = keyRefusal(trimmed)) {
        return KeySaveResult::failure(*refusal);
    }
    return store(service, account, trimmed);
}

QString KeyStore::keyringNeededMessage()
{
    return QStringLiteral("A keyring is needed to store API keys, and none is running. Quillorna keeps keys only in "
                          "a Secret Service keyring such as GNOME Keyring or KeePassXC; start one and save the key "
                          "again.");
}

QString KeyStore::keyringUnreachableMessage()
{
    return QStringLiteral("No keyring could be reached to read the API key. Quillorna keeps keys only in a Secret "
                          "Service keyring such as GNOME Keyring or KeePassXC; start or unlock it and try again.");
}

QString KeyStore::keyringRefusedMessage(const QString& reason)
{
    // The reason lands inside the parentheses, so it reads best as a fragment without a full stop.
    return QStringLiteral("The keyring did not store the key (%1).").arg(reason);
}

QString KeyStore::keyringNeededToRemoveMessage()
{
    return QStringLiteral("No keyring could be reached, so the key was not removed. Start or unlock your keyring "
                          "(GNOME Keyring, KeePassXC) and remove the key again.");
}

QString KeyStore::keyringKeptMessage(const QString& reason)
{
    return QStringLiteral("The keyring did not remove the key (%1).").arg(reason);
}

QString KeyStore::keyringSilentStatus()
{
    return QStringLiteral("The keyring does not answer");
}

QString KeyStore::keyringSilentWriteMessage()
{
    return QStringLiteral(
        "The keyring does not answer, so the key may not have changed. Unlock or restart your keyring "
        "(GNOME Keyring, KeePassXC) and try again.");
}

QString KeyStore::keyringSilentMessage()
{
    return QStringLiteral("The keyring does not answer, so the API key cannot be read. Unlock or restart your "
                          "keyring (GNOME Keyring, KeePassXC) and try again.");
}

KeyStore& KeyStore::shared()
{
    // Never deleted: an operation stuck in a keyring that does not answer must not hold up
    // the end of the program.
    static KeyStore* const store = new LibsecretKeyStore;
    return *store;
}

}  // namespace platform
