#include "ui/ai-profiles/ProviderPresentation.h"

namespace quillorna {
std::optional<KeyHint> providerKeyHint(LLMProvider provider)
{
    switch (provider) {
    case LLMProvider::openAI:
        return KeyHint {QStringLiteral("Get your key at"), QStringLiteral("https://platform.openai.com/api-keys"), {}};
    case LLMProvider::groq:
        return KeyHint {QStringLiteral("Get your free key at"), QStringLiteral("https://console.groq.com/keys"), {}};
    case LLMProvider::gemini:
        return KeyHint {
            QStringLiteral("Get your free key at"), QStringLiteral("https://aistudio.google.com/apikey"), {}};
    case LLMProvider::openRouter:
        return KeyHint {QStringLiteral("Get your key at"), QStringLiteral("https://openrouter.ai/keys"),
            QStringLiteral(" — access 200+ models with one key")};
    case LLMProvider::ollama:
        return std::nullopt;
    case LLMProvider::ollamaCloud:
        return KeyHint {QStringLiteral("Sign in at"), ollamaWebsite(),
            QStringLiteral(" — Free, Pro ($20/mo), or Max ($100/mo). Uses your Ollama account auth.")};
    }
    return std::nullopt;
}

QString ollamaWebsite()
{
    return QStringLiteral("https://ollama.com");
}

}  // namespace quillorna
