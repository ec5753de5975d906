#include "pipeline/ServiceEndpoints.h"

namespace quillorna {

const ServiceEndpoints& ServiceEndpoints::standard()
{
    static const ServiceEndpoints endpoints {
        QUrl(QStringLiteral("https://api.openai.com")),
        QUrl(QStringLiteral("https://api.groq.com")),
        QUrl(QStringLiteral("https://generativelanguage.googleapis.com")),
        QUrl(QStringLiteral("https://openrouter.ai")),
        QUrl(QStringLiteral("http://127.0.0.1:11434")),
        QUrl(QStringLiteral("https://ollama.com")),
        // No relay is operated for this program. The name is reserved never to resolve,
        // so a request that needs the relay fails at once and the road keeps the text.
        QUrl(QStringLiteral("https://relay.quillorna.invalid")),
        QByteArrayLiteral("X-Quillorna-Client"),
        QByteArrayLiteral("quillorna-desktop"),
        QUrl(QStringLiteral("https://api-free.deepl.com")),
        QUrl(QStringLiteral("https://api.deepl.com")),
        QUrl(QStringLiteral("wss://api.deepgram.com")),
        QUrl(QStringLiteral("wss://api.elevenlabs.io")),
        QUrl(QStringLiteral("https://api.deepgram.com")),
        QUrl(QStringLiteral("https://api.elevenlabs.io")),
    };
    return endpoints;
}

}  // namespace quillorna
