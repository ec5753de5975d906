#pragma once

#include <QString>

namespace quillorna {

// Where each API key lives in the key store. Every reader and writer of a key uses these,
// so a key saved in the settings window is the key the services and engines use.
namespace apiKeys {

// The service under which the program keeps all its keys.
inline QString appService()
{
    return QStringLiteral("com.murmelink.app");
}

// Language-model keys of older versions: account = the provider's raw value alone. Read
// as a fallback and removed with the current key, never written.
inline QString olderLanguageModelService()
{
    return QStringLiteral("com.murmelink.openai-api-key");
}

// "llm-" followed by the provider's raw value.
inline QString languageModelAccount(const QString& providerRawValue)
{
    return QStringLiteral("llm-") + providerRawValue;
}

inline QString deepLAccount()
{
    return QStringLiteral("deepl-api-key");
}

inline QString deepgramAccount()
{
    return QStringLiteral("deepgram");
}

inline QString elevenLabsAccount()
{
    return QStringLiteral("elevenlabs");
}

}  // namespace apiKeys
}  // namespace quillorna
