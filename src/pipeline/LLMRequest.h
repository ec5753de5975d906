#pragma once

#include "pipeline/LLMProvider.h"

#include <QJsonObject>
#include <QString>

namespace quillorna {

// Direct to the provider, or through the relay for users without a key of their own.
enum class LLMRoute { direct, relay };

// The relay always answers with this model.
inline constexpr char relayModel[] = "gpt-5-mini";

// The two Ollama services are always asked directly; any other provider goes through the
// relay when no key is stored for it.
LLMRoute routeFor(LLMProvider provider, const QString& key);

// The chat-completion body: the model, the two messages and the limits of the model's
// family, rewritten for the relay on that route.
QJsonObject requestBody(
    LLMProvider provider, const QString& model, const QString& system, const QString& user, LLMRoute route);

}  // namespace quillorna
