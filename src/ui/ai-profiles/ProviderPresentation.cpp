#include "ui/ai-profiles/ProviderPresentation.h"

namespace quillorna {
namespace {

struct ProviderLook {
    const char* symbol;
    const char* description;
};

constexpr ProviderLook lookTable[] = {
    {"brain", "Best quality. Pay-per-use with your own API key."},
    {"bolt.fill", "Ultra-fast inference. Generous free tier with open-source models."},
    {"sparkle", "Google's models. Free tier with 15 RPM / 1M tokens per day."},
    {"globe", "200+ models, one API key. Access Claude, GPT, Llama, and more. Free models available."},
    {"desktopcomputer", "Fully local and private. No internet needed. Runs on your computer's hardware."},
    {"cloud", "Run large models on Ollama's cloud GPUs. Free tier available, Pro $20/mo, Max $100/mo."},
};

const ProviderLook& lookOf(LLMProvider provider)
{
    return lookTable[static_cast<int>(provider)];
}

}  // namespace

QString providerSymbolName(LLMProvider provider)
{
    return QString::fromLatin1(lookOf(provider).symbol);
}

QString providerDescription(LLMProvider provider)
{
    return QString::fromUtf8(lookOf(provider).description);
}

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
