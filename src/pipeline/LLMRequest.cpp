/*
 * Builds the body of a chat-completion request and picks the road it takes. routeFor() settles the
 * route from provider and key, and requestBody() needs that route: it writes model and messages,
 * lets addFamilyLimits() add the limits of the chosen model's family, and on the relay route
 * replaces model and limits with those of the relay's model.
 */
#include "pipeline/LLMRequest.h"

#include <QJsonArray>

namespace quillorna {
namespace {

constexpr int completionTokenLimit = 2048;

// The reasoning families take a completion-token limit and an effort in place of a temperature.
void addFamilyLimits(QJsonObject& body, LLMProvider provider, QString model)
{
    // The string is a copy, so the prefix is dropped for the family test only: "openai/gpt-5-mini"
    // is matched as "gpt-5-mini", while the body keeps the full identifier.
    if (model.startsWith(u"openai/")) {
        model.remove(0, 7);
    }
    if (model.startsWith(u"gpt-5")) {
        body[QStringLiteral("max_completion_tokens")] = completionTokenLimit;
        body[QStringLiteral("reasoning_effort")] = QStringLiteral("minimal");
    } else if (model.startsWith(u"o1") || model.startsWith(u"o3") || model.startsWith(u"o4")) {
        body[QStringLiteral("max_completion_tokens")] = completionTokenLimit;
        body[QStringLiteral("reasoning_effort")] = QStringLiteral("low");
    } else {
        body[QStringLiteral("temperature")] = 0.3;
        // Gemini's compatible interface refuses a token limit.
        if (provider != LLMProvider::gemini) {
            body[QStringLiteral("max_tokens")] = completionTokenLimit;
        }
    }
}

}  // namespace

LLMRoute routeFor(LLMProvider provider, const QString& key)
{
    if (provider == LLMProvider::ollama || provider == LLMProvider::ollamaCloud || !key.isEmpty()) {
        return LLMRoute::direct;
    }
    return LLMRoute::relay;
}

QJsonObject requestBody(
    LLMProvider provider, const QString& model, const QString& system, const QString& user, LLMRoute route)
{
    QJsonObject body;
    body[QStringLiteral("model")] = model;
    body[QStringLiteral("messages")] = QJsonArray {
        QJsonObject {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
        QJsonObject {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}},
    };
    addFamilyLimits(body, provider, model);
    // Has to follow the family limits, since it undoes them: an "o3" model arrives here with
    // effort "low" and leaves with "minimal", and a temperature or max_tokens is taken out.
    if (route == LLMRoute::relay) {
        body[QStringLiteral("model")] = QString::fromLatin1(relayModel);
        body.remove(QStringLiteral("temperature"));
        body.remove(QStringLiteral("max_tokens"));
        body[QStringLiteral("max_completion_tokens")] = completionTokenLimit;
        body[QStringLiteral("reasoning_effort")] = QStringLiteral("minimal");
    }
    return body;
}

}  // namespace quillorna
