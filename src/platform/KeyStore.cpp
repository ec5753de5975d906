#include "platform/KeyStore.h"

#include "platform/linux/LibsecretKeyStore.h"

#include <algorithm>

namespace platform {
namespace {

bool breaksAHeader(QChar character)
{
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
    if (trimmed.isEmpty()) {
        return QStringLiteral("The key is empty.");
    }
    if (std::any_of(trimmed.begin(), trimmed.end(), breaksAHeader)) {
        return QStringLiteral("The key contains a line break or another control character. Paste the key alone, "
                              "on one line.");
    }
    return std::nullopt;
}

KeySaveResult KeyStore::save(const QString& service, const QString& account, const QString& key)
{
    const QString trimmed = trimmedKey(key);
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
    return QStringLiteral("The keyring did not store the key (%1).").arg(reason);
}

KeyStore& KeyStore::shared()
{
    static LibsecretKeyStore store;
    return store;
}

}  // namespace platform
