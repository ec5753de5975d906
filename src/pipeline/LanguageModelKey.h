#pragma once

#include "pipeline/LLMProvider.h"
#include "platform/KeyStore.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {
class KeyService;
}

namespace quillorna {

// The provider's stored key: its item under the program's service, else the item of older
// versions; when neither holds one, nothing, with whether the keyring answered. The
// language model, the Connections page and the OpenAI speech engines read the OpenAI key
// through this one function. `again` reads the items anew from the keyring.
QCoro::Task<platform::KeyLookup> languageModelKey(platform::KeyService& keys, LLMProvider provider, bool again = false);

// The key a request to the provider uses: the stored one, or "" when the keyring answered
// that none is stored or no keyring runs at all (the relay then serves the request). Throws
// platform::KeyringSilentError when the keyring does not answer in time: a key may well be
// stored, and the user who chose their own provider did not choose the relay.
QCoro::Task<QString> languageModelRequestKey(platform::KeyService& keys, LLMProvider provider);

}  // namespace quillorna
