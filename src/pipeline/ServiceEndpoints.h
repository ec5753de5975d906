#pragma once

#include <QByteArray>
#include <QUrl>

namespace quillorna {

// The network services the pipeline and the engines talk to, as scheme, host and port; each request adds
// its own path. Kept in one place so that tests can point every service at a local server.
struct ServiceEndpoints {
    // Chat-completion services of the language-model providers.
    QUrl openAI;
    QUrl groq;
    QUrl gemini;
    QUrl openRouter;
    // The Ollama service on this machine: plain HTTP on the loopback interface.
    QUrl ollama;
    QUrl ollamaCloud;

    // The relay that answers language-model requests for users without a key of their
    // own, and the one credential header it takes in place of an Authorization header.
    QUrl relay;
    QByteArray relayCredentialHeader;
    QByteArray relayCredentialValue;

    // DeepL's free-tier host (keys ending in ":fx") and its paid host.
    QUrl deepLFree;
    QUrl deepLPaid;

    // The streaming speech services, as WebSocket origins ("wss://host").
    QUrl deepgramStreaming;
    QUrl elevenLabsStreaming;

    // The same speech services' REST interfaces ("https://host"), where keys are checked.
    QUrl deepgramRest;
    QUrl elevenLabsRest;

    // The public services the program uses.
    static const ServiceEndpoints& standard();
};

}  // namespace quillorna
