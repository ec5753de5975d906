#include "platform/modelhub/ModelFolderDownload.h"

#include "platform/LocalizedError.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace platform {
namespace {

// A stalled transfer is given up after this long without a byte arriving.
constexpr int transferTimeoutMs = 60'000;
// A listing that keeps naming further pages is not followed forever.
constexpr int maximumListingPages = 100;

QString stagingPrefix(const QString& modelName)
{
    // A nested model folder gets one flat staging folder beside the family's folder.
    return QStringLiteral(".download-") + QString(modelName).replace(QLatin1Char('/'), QLatin1Char('_'))
        + QLatin1Char('-');
}
constexpr qsizetype stagingSuffixLength = 6;  // QTemporaryDir's XXXXXX

// The staging folders of the downloads running in this process; all on the main thread.
QSet<QString>& activeStagingFolders()
{
    static QSet<QString> folders;
    return folders;
}

QNetworkRequest hubRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

int httpStatus(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1'000'000.0, 'f', 1);
}

using ReplyPointer = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;
ReplyPointer owned(QNetworkReply* reply)
{
    return ReplyPointer(reply, [](QNetworkReply* doomed) { doomed->deleteLater(); });
}

}  // namespace

ModelFolderDownload::ModelFolderDownload(
    ModelHubLocation hub, QNetworkAccessManager& network, bool verbose, QString logTag)
    : m_hub(std::move(hub))
    , m_network(network)
    , m_verbose(verbose)
    , m_logTag(std::move(logTag))
{
}

bool ModelFolderDownload::hasComponents(const QString& folder, const QStringList& components)
{
    return std::all_of(components.begin(), components.end(),
        [&](const QString& component) { return QFileInfo::exists(folder + QLatin1Char('/') + component); });
}

void ModelFolderDownload::logInfo(const QString& text) const
{
    if (m_verbose) {
        logLine(QStringLiteral("[Quillorna][") + m_logTag + QStringLiteral("] ") + text);
    }
}

void ModelFolderDownload::addArrived(qint64 bytes)
{
    m_arrivedBytes += bytes;
    if (!m_progress) {
        return;
    }
    const double fraction
        = m_totalBytes > 0 ? std::min(1.0, static_cast<double>(m_arrivedBytes) / static_cast<double>(m_totalBytes)) : 0.0;
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent > m_reportedPercent) {
        m_reportedPercent = percent;
        m_progress(fraction);
    }
}

QCoro::Task<> ModelFolderDownload::run(
    QString modelName, QString repositoryFolder, QStringList requiredComponents, Progress progress)
{
    m_progress = std::move(progress);
    m_arrivedBytes = 0;
    m_reportedPercent = -1;
    const std::vector<ModelHubFile> files = co_await fetchListing(modelName);
    for (const QString& required : requiredComponents) {
        const QString component = modelName + QLatin1Char('/') + required;
        const bool listed = std::any_of(files.begin(), files.end(), [&](const ModelHubFile& file) {
            return file.path == component || file.path.startsWith(component + QLatin1Char('/'));
        });
        if (!listed) {
            throw LocalizedError(QStringLiteral("The model hub's folder %1 has no %2, so it is not a usable model; "
                                                "nothing was downloaded.")
                                     .arg(modelName, required));
        }
    }

    if (!QDir().mkpath(repositoryFolder)) {
        throw LocalizedError(QStringLiteral("Could not create the model folder %1.").arg(repositoryFolder));
    }
    removeAbandonedStagingFolders(modelName, repositoryFolder);
    QTemporaryDir staging(repositoryFolder + QLatin1Char('/') + stagingPrefix(modelName) + QStringLiteral("XXXXXX"));
    if (!staging.isValid()) {
        throw LocalizedError(QStringLiteral("Could not create a download folder in %1: %2.")
                                 .arg(repositoryFolder, staging.errorString()));
    }
    const QString stagingPath = QFileInfo(staging.path()).absoluteFilePath();
    activeStagingFolders().insert(stagingPath);
    const auto forgetStaging = qScopeGuard([stagingPath] { activeStagingFolders().remove(stagingPath); });

    m_totalBytes = 0;
    for (const ModelHubFile& file : files) {
        m_totalBytes += file.size.value_or(0);
    }
    logInfo(QStringLiteral("Fetching %1 from %2: %3 files, %4 MB")
                .arg(modelName, m_hub.baseUrl.toDisplayString(QUrl::RemoveUserInfo))
                .arg(files.size())
                .arg(megabytes(m_totalBytes)));
    addArrived(0);
    for (const ModelHubFile& file : files) {
        co_await fetchFile(file, staging.path() + QLatin1Char('/') + file.path, modelName);
    }

    const QString target = repositoryFolder + QLatin1Char('/') + modelName;
    const auto finished = [this] {
        if (m_progress && m_reportedPercent < 100) {
            m_reportedPercent = 100;
            m_progress(1.0);
        }
    };
    if (hasComponents(target, requiredComponents)) {
        // Another download of the same model finished first; its folder serves.
        finished();
        co_return;
    }
    const QFileInfo existing(target);
    if (existing.isDir() && !existing.isSymLink()) {
        QDir(target).removeRecursively();
    } else if (existing.exists() || existing.isSymLink()) {
        QFile::remove(target);
    }
    if (!QDir().mkpath(QFileInfo(target).path())
        || !QDir().rename(staging.path() + QLatin1Char('/') + modelName, target)) {
        throw LocalizedError(QStringLiteral("Could not move the downloaded model %1 into %2.").arg(modelName, target));
    }
    logInfo(QStringLiteral("%1 is complete in %2").arg(modelName, target));
    finished();
}

QCoro::Task<std::vector<ModelHubFile>> ModelFolderDownload::fetchListing(const QString& modelName)
{
    std::vector<ModelHubFile> files;
    QUrl pageUrl = m_hub.listingUrl(modelName);
    for (int page = 0; page < maximumListingPages; ++page) {
        auto reply = owned(m_network.get(hubRequest(pageUrl)));
        co_await reply.get();
        const int status = httpStatus(*reply);
        if (status == 404) {
            throw LocalizedError(QStringLiteral("The model hub has no model named %1.").arg(modelName));
        }
        if (reply->error() != QNetworkReply::NoError) {
            throw LocalizedError(status > 0 ? QStringLiteral("The model hub answered the request for %1 with HTTP %2.")
                                                  .arg(modelName)
                                                  .arg(status)
                                            : QStringLiteral("Could not reach the model hub to download %1: %2.")
                                                  .arg(modelName, reply->errorString()));
        }
        auto parsed = parseModelHubListing(reply->readAll(), modelName);
        if (const auto* error = std::get_if<QString>(&parsed)) {
            throw LocalizedError(*error);
        }
        auto& pageFiles = std::get<std::vector<ModelHubFile>>(parsed);
        files.insert(files.end(), std::make_move_iterator(pageFiles.begin()), std::make_move_iterator(pageFiles.end()));
        const auto next = nextPageUrl(reply->rawHeader("Link"), reply->url());
        if (!next) {
            break;
        }
        pageUrl = *next;
    }
    if (files.empty()) {
        throw LocalizedError(QStringLiteral("The model hub has no files for the model %1.").arg(modelName));
    }
    co_return files;
}

QCoro::Task<> ModelFolderDownload::fetchFile(const ModelHubFile& file, QString destination, QString modelName)
{
    if (!QDir().mkpath(QFileInfo(destination).path())) {
        throw LocalizedError(QStringLiteral("Could not create a folder for %1.").arg(destination));
    }
    QFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        throw LocalizedError(
            QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, output.errorString()));
    }

    auto reply = owned(m_network.get(hubRequest(m_hub.fileUrl(file.path))));
    QString writeError;
    // Large files go to disk as they arrive instead of piling up in memory.
    const auto drain = [&] {
        if (!writeError.isEmpty()) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        addArrived(chunk.size());
        if (output.write(chunk) != chunk.size()) {
            writeError = output.errorString();
            // Not from inside its own signal: the download ends on a later turn.
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    const auto connection = QObject::connect(reply.get(), &QNetworkReply::readyRead, drain);
    const auto disconnect = qScopeGuard([connection] { QObject::disconnect(connection); });
    co_await reply.get();

    const int status = httpStatus(*reply);
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        drain();
    }
    if (!writeError.isEmpty()) {
        throw LocalizedError(QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, writeError));
    }
    if (status >= 400 || (reply->error() == QNetworkReply::NoError && status != 200)) {
        throw LocalizedError(
            QStringLiteral("The model hub answered the download of %1 with HTTP %2.").arg(file.path).arg(status));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw LocalizedError(QStringLiteral("The download of %1 stopped before every file arrived (%2: %3).")
                                 .arg(modelName, file.path, reply->errorString()));
    }
    if (!output.flush()) {
        throw LocalizedError(
            QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, output.errorString()));
    }
    if (file.size && output.size() != *file.size) {
        throw LocalizedError(
            QStringLiteral("The download of %1 stopped before every file arrived (%2: %3 of %4 bytes).")
                .arg(modelName, file.path)
                .arg(output.size())
                .arg(*file.size));
    }
    output.close();
}

void ModelFolderDownload::removeAbandonedStagingFolders(const QString& modelName, const QString& repositoryFolder) const
{
    const QString prefix = stagingPrefix(modelName);
    const QDir repository(repositoryFolder);
    const QStringList candidates
        = repository.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : candidates) {
        const QString path = QFileInfo(repository.filePath(name)).absoluteFilePath();
        if (name.size() != prefix.size() + stagingSuffixLength || activeStagingFolders().contains(path)) {
            continue;
        }
        QDir(path).removeRecursively();
        logInfo(QStringLiteral("Removed an unfinished download: %1").arg(path));
    }
}

}  // namespace platform
