#pragma once

#include "pipeline/LLMProvider.h"

#include <QString>

namespace platform {
class KeyStore;
}

namespace quillorna {

// The key a request to the provider uses: its item under the program's service, else the
// item of older versions, else "" (no key: the relay serves the request). The language
// model and the OpenAI speech engines read the OpenAI key through this one function.
QString languageModelRequestKey(const platform::KeyStore& keys, LLMProvider provider);

}  // namespace quillorna
