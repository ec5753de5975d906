/*
 * Builds the hub's URLs and checks and converts what the hub answers, without doing any network
 * work itself. `ModelFolderDownload` requests `listingUrl`, hands the body to
 * `parseModelHubListing` and the Link header to `nextPageUrl`, tests the result with `isOnHub`,
 * and later asks `fileUrl` for the accepted paths. The parsing functions keep no shared state,
 * which lets a listing be parsed on a pool thread. Unusable input comes back as an error text or
 * an empty optional, not as an exception.
 */
#include "platform/modelhub/ModelHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

namespace platform {
namespace {

// Keeps the base's own path, so a mirror may live below one: "/hub/" with the part "a" gives
// "/hub/a". The path is handled decoded and callers set it in DecodedMode, so a "?" or "#" in a
// file name is encoded rather than ending the path.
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
    // An absolute path, a doubled slash and a trailing slash each show as an empty part: "/a"
    // splits into "" and "a". Names that merely contain dots, such as "a..b", pass.
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(),
        [](const QString& part) { return part.isEmpty() || part == u"." || part == u".."; });
}

// A size as the hub gives it: a whole number of bytes within what the program can count.
std::optional<qint64> validSize(const QJsonValue& value)
{
    // A fraction, or a number beyond what a 64-bit integer holds, converts to the default.
    const qint64 size = value.toInteger(-1);
    // A missing size or one given as a string also arrives here as -1. Zero is valid, since a
    // model may contain empty files.
    if (size < 0 || size > maximumModelHubBytes) {
        return std::nullopt;
    }
    return size;
}

// A digest in lower-case hex of `length` characters, or nothing.
std::optional<QByteArray> hexDigest(const QJsonValue& value, qsizetype length)
{
    // A value that is not a string becomes empty and fails the length test. Lower case matters
    // because the download compares this text with the output of `toHex`.
    const QByteArray hex = value.toString().toLatin1().toLower();
    const bool isHex
        = std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (hex.size() != length || !isHex) {
        return std::nullopt;
    }
    return hex;
}

std::optional<ModelHubDigest> listedDigest(const QJsonObject& entry)
{
    const QJsonValue lfs = entry.value(QStringLiteral("lfs"));
    if (lfs.isObject()) {
        // The entry's own oid is that of the pointer file, not of these bytes.
        if (const auto hex = hexDigest(lfs.toObject().value(QStringLiteral("oid")), 64)) {
            return ModelHubDigest {ModelHubDigest::Kind::sha256, *hex};
        }
        // A broken digest in "lfs" does not fall back to the entry's own oid: that one belongs to
        // the pointer file, and the downloaded bytes could not match it.
        return std::nullopt;
    }
    if (const auto hex = hexDigest(entry.value(QStringLiteral("oid")), 40)) {
        return ModelHubDigest {ModelHubDigest::Kind::gitBlobSha1, *hex};
    }
    return std::nullopt;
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
    // A variable set to nothing counts as not set.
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

bool ModelHubLocation::isOnHub(const QUrl& url) const
{
    const int defaultPort = baseUrl.scheme() == u"https" ? 443 : 80;
    return url.isValid() && !url.host().isEmpty() && url.scheme() == baseUrl.scheme() && url.host() == baseUrl.host()
        && url.port(defaultPort) == baseUrl.port(defaultPort);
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
        // Directories are skipped because the download creates folders from the file paths. An
        // entry that is not an object has no type and is skipped as well.
        if (object.value(QStringLiteral("type")).toString() != u"file") {
            continue;
        }
        const QString path = object.value(QStringLiteral("path")).toString();
        // Both tests are needed. For the folder "m", "m2/x" fails the prefix with its slash, while
        // "m/../x" passes it and fails the second test. One bad entry discards the files already
        // gathered.
        if (!path.startsWith(prefix) || !isSafeRelativePath(path)) {
            return QStringLiteral("The model hub listed a file outside the folder %1 (\"%2\"); nothing was downloaded.")
                .arg(folder, path);
        }
        const std::optional<qint64> size = validSize(object.value(QStringLiteral("size")));
        if (!size) {
            return QStringLiteral("The model hub's list of files for %1 gives no valid size for \"%2\"; nothing was "
                                  "downloaded.")
                .arg(folder, path);
        }
        const std::optional<ModelHubDigest> digest = listedDigest(object);
        if (!digest) {
            return QStringLiteral(
                "The model hub's list of files for %1 gives no valid checksum for \"%2\"; nothing was "
                "downloaded.")
                .arg(folder, path);
        }
        files.push_back(ModelHubFile {path, *size, digest});
    }
    return files;
}

// A header may hold several links, separated by commas, each with its URL in angle brackets and
// its parameters after them. An empty header yields one empty piece without brackets, and so no
// next page.
std::optional<QUrl> nextPageUrl(const QByteArray& linkHeader, const QUrl& current)
{
    for (const QByteArray& link : linkHeader.split(',')) {
        const qsizetype open = link.indexOf('<');
        const qsizetype close = link.indexOf('>', open + 1);
        if (open < 0 || close < 0) {
            continue;
        }
        // Spaces are dropped so that `rel = "next"` matches too.
        const QByteArray parameters = link.mid(close + 1).replace(' ', "");
        if (parameters.contains("rel=\"next\"") || parameters.contains("rel=next")) {
            return current.resolved(QUrl(QString::fromUtf8(link.mid(open + 1, close - open - 1).trimmed())));
        }
    }
    return std::nullopt;
}

// Stricter than what `ModelFolderDownload::run` accepts: a nested name such as "family/variant"
// gives false here.
bool isSafeModelName(const QString& name)
{
    return isSafeRelativePath(name) && !name.contains(QLatin1Char('/'));
}

}  // namespace platform
