#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace quillorna {

// What the Ollama service at an address said when asked for its installed models.
struct OllamaStatus {
    // It answered as Ollama does.
    bool isRunning = false;
    // The names of the installed models, in the service's order ("llama3.1:latest").
    QStringList installedModels;
    // Why it is not running, in a few words ("Connection refused", "Not an Ollama answer"),
    // and as a sentence that names the address; both empty when it is running.
    QString reason;
    QString failure;
};

// How long the service on this machine may take to answer.
inline constexpr std::chrono::milliseconds ollamaProbeTimeout {3000};

// Asks `GET <endpoint>/api/tags` and reads the answer; never throws.
QCoro::Task<OllamaStatus> probeOllama(
    QNetworkAccessManager& network, QUrl endpoint, std::chrono::milliseconds timeout = ollamaProbeTimeout);

// The model names of an /api/tags answer ({"models": [{"name": ...}, ...]}); nothing when
// the body is not such an answer.
std::optional<QStringList> parseOllamaTags(const QByteArray& body);

}  // namespace quillorna
