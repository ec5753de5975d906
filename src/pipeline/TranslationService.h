#pragma once

#include "pipeline/DictationCollaborators.h"
#include "pipeline/KeyCheck.h"
#include "pipeline/ServiceEndpoints.h"
#include "platform/KeyService.h"

#include <QObject>

class QNetworkAccessManager;

namespace quillorna {

// Translates a finished transcript without a language model, through DeepL with the
// user's key, and keeps that key. This desktop has no on-device translation, so the
// system translation is reported unavailable and the road delivers the source text.
// Lives on the main thread; no operation throws.
class TranslationService : public QObject, public TextTranslator
{
    Q_OBJECT

public:
    TranslationService(platform::KeyStore& keys, QNetworkAccessManager& network, ServiceEndpoints endpoints);

    // The program's instance: the desktop's keyring and DeepL's public hosts.
    static TranslationService& shared();

    // The key-store account of the DeepL key.
    const QString keychainAccount;

    QCoro::Task<std::optional<QString>> loadDeepLKey() override;
    bool knowsDeepLKey() const override;
    void followDeepLKey(QObject* context, std::function<void()> changed) const override;
    // The stored key, with whether the keyring answered; `again` reads it anew.
    QCoro::Task<platform::KeyLookup> storedDeepLKey(bool again = false);
    // Stores the key (trimmed) in place of the one before; when the store refuses, the
    // old key stays.
    QCoro::Task<platform::KeySaveResult> saveDeepLKey(QString key);
    // Removes the key; the result says when it is still stored.
    QCoro::Task<platform::KeySaveResult> deleteDeepLKey();

    // DeepL's target code: the first two letters upper-cased, English as "EN-US",
    // Portuguese as "PT-BR", Chinese as "ZH-HANS".
    static QString deepLLanguageCode(const QString& code);
    // DeepL's source code: the first two letters upper-cased, without a region.
    static QString deepLSourceCode(const QString& code);

    // Nothing when DeepL gives no usable translation (logged, except for malformed bodies).
    QCoro::Task<std::optional<QString>> translateWithDeepL(
        QString text, QString sourceLanguage, QString targetLanguage, QString key) override;

    // DeepL's usage request (GET /v2/usage), which tells whether DeepL takes the key: on
    // the free-tier host for a key ending in ":fx" (exactly), else on the paid host.
    QCoro::Task<KeyCheckAnswer> requestDeepLUsage(std::optional<QString> key);

signals:
    // What is known of the DeepL key changed: stored, removed, or read.
    void deepLKeyChanged();

private:
    platform::KeyService& m_keys;
    QNetworkAccessManager& m_network;
    ServiceEndpoints m_endpoints;
};

}  // namespace quillorna
