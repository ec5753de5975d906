#pragma once

#include "platform/modelhub/ModelHub.h"
#include "support/LocalHttpServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace testing_support {

// A model hub on a LocalHttpServer: serves model folders the way the program's hub
// client reads them (a recursive listing per folder, one GET per file).
class FakeModelHub
{
public:
    struct File {
        QString relativePath;  // inside the model folder
        QByteArray content;
    };

    static inline const QString repository = QStringLiteral("test/whisper");
    static inline const QString revision = QStringLiteral("main");

    explicit FakeModelHub(LocalHttpServer& server)
        : m_server(server)
    {
    }

    static QString listingPath(const QString& modelName)
    {
        return QStringLiteral("/api/models/%1/tree/%2/%3").arg(repository, revision, modelName);
    }
    static QString filePath(const QString& modelName, const QString& relativePath)
    {
        return QStringLiteral("/%1/resolve/%2/%3/%4").arg(repository, revision, modelName, relativePath);
    }

    // A small model in the usual layout, the presence component first.
    static std::vector<File> smallModel()
    {
        return {
            {QStringLiteral("MelSpectrogram.mlmodelc/coremldata.bin"), QByteArray(2'000, 'm')},
            {QStringLiteral("MelSpectrogram.mlmodelc/weights/weight.bin"), patterned(40'000)},
            {QStringLiteral("AudioEncoder.mlmodelc/weights/weight.bin"), patterned(300'000)},
            {QStringLiteral("TextDecoder.mlmodelc/weights/weight.bin"), patterned(120'000)},
            {QStringLiteral("config.json"), QByteArray(R"({"model_type": "whisper"})")},
        };
    }

    // A small Parakeet TDT model folder, its encoder first.
    static std::vector<File> parakeetTdtModel()
    {
        return {
            {QStringLiteral("Encoder.mlmodelc/weights/weight.bin"), patterned(250'000)},
            {QStringLiteral("Decoder.mlmodelc/weights/weight.bin"), patterned(100'000)},
            {QStringLiteral("JointDecision.mlmodelc/coremldata.bin"), patterned(20'000)},
            {QStringLiteral("parakeet_vocab.json"), QByteArray(R"({"0": "<unk>"})")},
        };
    }

    // A small streaming end-of-utterance model folder.
    static std::vector<File> parakeetStreamingModel()
    {
        return {
            {QStringLiteral("streaming_encoder.mlmodelc/weights/weight.bin"), patterned(200'000)},
            {QStringLiteral("decoder.mlmodelc/weights/weight.bin"), patterned(60'000)},
            {QStringLiteral("joint_decision.mlmodelc/coremldata.bin"), patterned(10'000)},
            {QStringLiteral("vocab.json"), QByteArray(R"({"0": "<unk>"})")},
        };
    }

    static QByteArray patterned(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        }
        return bytes;
    }

    // Serves the listing and every file of `modelName`.
    void serveModel(const QString& modelName, const std::vector<File>& files)
    {
        m_server.serve(listingPath(modelName), {200, listingJson(modelName, files), {}, std::nullopt});
        for (const File& file : files) {
            m_server.serve(filePath(modelName, file.relativePath), {200, file.content, {}, std::nullopt});
        }
    }

    // A file's entry as the hub gives it: its size and its digest, the SHA-256 of large-file
    // storage for the weights, the git blob's SHA-1 for the small files.
    static QJsonObject fileEntry(const QString& path, const QByteArray& content)
    {
        QJsonObject entry {{"type", "file"}, {"path", path}, {"size", content.size()}};
        if (content.size() >= 100'000) {
            entry.insert("oid", QString(40, QLatin1Char('0')));
            entry.insert("lfs",
                QJsonObject {
                    {"oid", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
                    {"size", content.size()}});
        } else {
            const QByteArray blob = "blob " + QByteArray::number(content.size()) + '\0' + content;
            entry.insert("oid", QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha1).toHex()));
        }
        return entry;
    }

    // The listing as the hub gives it: folders and files, with the files' sizes and digests.
    static QByteArray listingJson(const QString& modelName, const std::vector<File>& files)
    {
        QJsonArray entries;
        QSet<QString> folders;
        for (const File& file : files) {
            const QString path = modelName + QLatin1Char('/') + file.relativePath;
            for (qsizetype slash = path.indexOf(QLatin1Char('/'), modelName.size() + 1); slash >= 0;
                 slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
                if (!folders.contains(path.left(slash))) {
                    folders.insert(path.left(slash));
                    entries.append(QJsonObject {{"type", "directory"}, {"path", path.left(slash)}, {"size", 0}});
                }
            }
            entries.append(fileEntry(path, file.content));
        }
        return QJsonDocument(entries).toJson(QJsonDocument::Compact);
    }

private:
    LocalHttpServer& m_server;
};

// Where the model hub that `server` serves is, for a runtime to download from.
inline platform::ModelHubLocation localModelHub(const LocalHttpServer& server)
{
    return {server.baseUrl(), FakeModelHub::repository, FakeModelHub::revision};
}

// A local model hub and a model-hub runtime of type `Runtime` that keeps its models in a
// scratch folder.
template <typename Runtime> struct LocalModelHubRuntime {
    // Starts the hub and makes the runtime; false (with the reason reported) when the
    // folder or the hub could not be made.
    bool openHub()
    {
        if (!root.isValid()) {
            ADD_FAILURE() << "no scratch folder for the models";
            return false;
        }
        if (!server.listen()) {
            ADD_FAILURE() << "the local model hub does not listen";
            return false;
        }
        runtime = std::make_unique<Runtime>(localModelHub(server), root.path());
        return true;
    }

    QTemporaryDir root;
    LocalHttpServer server;
    FakeModelHub hub {server};
    std::unique_ptr<Runtime> runtime;
};

}  // namespace testing_support
