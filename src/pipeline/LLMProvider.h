#pragma once

#include <QList>
#include <QString>

#include <optional>

class QUrl;

namespace quillorna {

struct ServiceEndpoints;

// The chat-completion services a user can choose for post-processing, in the order of the
// settings page and the model catalogue.
enum class LLMProvider { openAI, groq, gemini, openRouter, ollama, ollamaCloud };

// One model a provider offers: the identifier sent in requests, its display name and a
// one-line description.
struct LLMModel {
    QString id;
    QString name;
    QString detail;

    friend bool operator==(const LLMModel&, const LLMModel&) = default;
};

const QList<LLMProvider>& allLLMProviders();

QString rawValue(LLMProvider provider);
// Exact, case-sensitive match; nothing for any other text.
std::optional<LLMProvider> llmProviderFromRawValue(const QString& raw);

QString displayName(LLMProvider provider);
QString defaultModel(LLMProvider provider);
// Where the provider's chat-completion interface answers.
QString chatCompletionPath(LLMProvider provider);
// The origin of the provider among the endpoints.
const QUrl& origin(LLMProvider provider, const ServiceEndpoints& endpoints);

// The models offered for the provider, in order.
const QList<LLMModel>& modelCatalogue(LLMProvider provider);

}  // namespace quillorna
