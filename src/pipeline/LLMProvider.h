#pragma once

#include "settings/RawValueEnum.h"

#include <QList>
#include <QString>

class QUrl;

namespace quillorna {

struct ServiceEndpoints;

// The chat-completion services a user can choose for post-processing, in the order of the
// settings page and the model catalogue.
enum class LLMProvider { openAI, groq, gemini, openRouter, ollama, ollamaCloud };

template <> struct RawValueCases<LLMProvider> {
    // Only ever stored as its raw string under its own key.
    static constexpr bool hasJsonForm = false;
    static constexpr std::array table {
        std::pair {LLMProvider::openAI, std::string_view("openai")},
        std::pair {LLMProvider::groq, std::string_view("groq")},
        std::pair {LLMProvider::gemini, std::string_view("gemini")},
        std::pair {LLMProvider::openRouter, std::string_view("openrouter")},
        std::pair {LLMProvider::ollama, std::string_view("ollama")},
        std::pair {LLMProvider::ollamaCloud, std::string_view("ollama-cloud")},
    };
};

// One model a provider offers: the identifier sent in requests, its display name and a
// one-line description.
struct LLMModel {
    QString id;
    QString name;
    QString detail;

    friend bool operator==(const LLMModel&, const LLMModel&) = default;
};

QString displayName(LLMProvider provider);
QString defaultModel(LLMProvider provider);
// The symbol (by its symbol-table name) shown beside the provider's description.
QString providerSymbolName(LLMProvider provider);
// One line on what the provider is good for.
QString providerDescription(LLMProvider provider);
// Where the provider's chat-completion interface answers.
QString chatCompletionPath(LLMProvider provider);
// The origin of the provider among the endpoints.
const QUrl& origin(LLMProvider provider, const ServiceEndpoints& endpoints);

// The models offered for the provider, in order.
const QList<LLMModel>& modelCatalogue(LLMProvider provider);

}  // namespace quillorna
