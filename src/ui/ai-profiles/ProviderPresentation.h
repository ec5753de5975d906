#pragma once

#include "pipeline/LLMProvider.h"

#include <QString>

#include <optional>

namespace quillorna {

// Where to get a provider's key: a lead-in, the address (shown as a link) and an optional
// tail, e.g. "Get your key at" + address.
struct KeyHint {
    QString lead;
    QString address;
    QString tail;
};

// Nothing for the local Ollama service, which takes no key.
std::optional<KeyHint> providerKeyHint(LLMProvider provider);
// Where Ollama is downloaded and where its cloud account is made.
QString ollamaWebsite();

}  // namespace quillorna
