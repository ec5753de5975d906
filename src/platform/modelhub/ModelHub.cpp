#include "platform/modelhub/ModelHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

namespace platform {
namespace {

QString joinedPath(const QUrl& base, const QStringList& parts)
{
    QString path = base.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
    }
    return path;
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(),
        [](const QString& part) { return part.isEmpty() || part == u"." || part == u".."; });
}

}  // namespace

QString ModelHubLocation::whisperRepository()
{
    return QStringLiteral("quillorna/whisper-models");
}

QString ModelHubLocation::parakeetRepository()
{
    return QStringLiteral("quillorna/parakeet-models");
}

ModelHubLocation ModelHubLocation::standard(const QString& repository)
{
    ModelHubLocation location;
    location.baseUrl = QUrl(QStringLiteral("https://huggingface.co"));
    location.repository = repository;
    const QString override = qEnvironmentVariable("QUILLORNA_MODEL_HUB_URL");
    if (!override.isEmpty()) {
        location.baseUrl = QUrl(override);
    }
    return location;
}

QUrl ModelHubLocation::listingUrl(const QString& folder) const
{
    QUrl url = baseUrl;
    url.setPath(
        joinedPath(baseUrl, {QStringLiteral("api/models"), repository, QStringLiteral("tree"), revision, folder}),
        QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("recursive"), QStringLiteral("true"));
    url.setQuery(query);
    return url;
}

QUrl ModelHubLocation::fileUrl(const QString& path) const
{
    QUrl url = baseUrl;
    url.setPath(joinedPath(baseUrl, {repository, QStringLiteral("resolve"), revision, path}), QUrl::DecodedMode);
    return url;
}

std::variant<std::vector<ModelHubFile>, QString> parseModelHubListing(const QByteArray& json, const QString& folder)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return QStringLiteral("The model hub's list of files for %1 could not be read.").arg(folder);
    }
    const QString prefix = folder + QLatin1Char('/');
    std::vector<ModelHubFile> files;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("type")).toString() != u"file") {
            continue;
        }
        const QString path = object.value(QStringLiteral("path")).toString();
        if (!path.startsWith(prefix) || !isSafeRelativePath(path)) {
            return QStringLiteral("The model hub listed a file outside the folder %1 (\"%2\"); nothing was downloaded.")
                .arg(folder, path);
        }
        ModelHubFile file {path, std::nullopt};
        const QJsonValue size = object.value(QStringLiteral("size"));
        if (size.isDouble() && size.toDouble() >= 0) {
            file.size = static_cast<qint64>(size.toDouble());
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<QUrl> nextPageUrl(const QByteArray& linkHeader, const QUrl& current)
{
    for (const QByteArray& link : linkHeader.split(',')) {
        const qsizetype open = link.indexOf('<');
        const qsizetype close = link.indexOf('>', open + 1);
        if (open < 0 || close < 0) {
            continue;
        }
        const QByteArray parameters = link.mid(close + 1).replace(' ', "");
        if (parameters.contains("rel=\"next\"") || parameters.contains("rel=next")) {
            return current.resolved(QUrl(QString::fromUtf8(link.mid(open + 1, close - open - 1).trimmed())));
        }
    }
    return std::nullopt;
}

bool isSafeModelName(const QString& name)
{
    return isSafeRelativePath(name) && !name.contains(QLatin1Char('/'));
}

}  // namespace platform
