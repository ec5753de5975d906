/*
 * Downloads one model folder from the hub into a staging folder and moves it into place when it is
 * whole. `run` drives the work on the main thread: it takes the listing from `fetchListing`,
 * checks it and the free space, has `fetchFile` stream the files one after another, then syncs the
 * folders and renames. The byte counters, the progress callback and `m_watch` are members that
 * `run` resets or begins, so one object serves one run at a time. Problems travel as exceptions;
 * unwinding then removes the staging folder.
 */
#include "platform/modelhub/ModelFolderDownload.h"

#include "platform/BackgroundWork.h"
#include "platform/BoundedReplyBody.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "platform/modelhub/RunningModelDownload.h"
#include "platform/modelhub/StagingFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// A stalled transfer is given up after this long without a byte arriving.
constexpr int transferTimeoutMs = 60'000;

QNetworkRequest hubRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects are followed, also to another host, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

int httpStatus(const QNetworkReply& reply)
{
    // Without an HTTP answer the attribute is unset and converts to 0, so callers can tell "no
    // answer" from any real status.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString megabytes(qint64 bytes)
{
    // Decimal megabytes with one digit: 12,345,678 bytes become "12.3".
    return QString::number(static_cast<double>(bytes) / 1'000'000.0, 'f', 1);
}

// Free space where `folder` lies, or nothing when the system does not say.
std::optional<qint64> freeBytes(const QString& folder)
{
    // `folder` has to exist for the system to find its volume, which is why `run` creates the
    // repository folder before it asks.
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() < 0) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

// Why a write into `folder` failed. A full disk shows as a short write without an error
// of its own, or as the error for a resource running out.
QString writeFailure(const QFile& output, const QString& folder)
{
    // An error of any other kind carries its own text. What remains is a short write with no error
    // or a ResourceError, and both are reported as a full disk, with the free space if it is
    // known.
    if (output.error() != QFileDevice::NoError && output.error() != QFileDevice::ResourceError) {
        return output.errorString();
    }
    const auto free = freeBytes(folder);
    return free ? QStringLiteral("the disk is full (%1 MB free in %2)").arg(megabytes(*free), folder)
                : QStringLiteral("the disk is full");
}

// Writes what the system still holds of a file or folder to the disk; the error text, or
// nothing.
std::optional<QString> syncToDisk(int descriptor)
{
    // fsync covers what the kernel already holds, not bytes still in a QFile's own buffer, so a
    // writer has to flush first.
    if (::fsync(descriptor) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return std::nullopt;
}

// A file's name is an entry in its folder, so syncing the file alone does not secure the name.
// Opening the folder read-only gives the descriptor that fsync needs; O_DIRECTORY makes the open
// fail on anything but a folder.
std::optional<QString> syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // The error text is taken before the close, which could overwrite errno.
    const auto failure = syncToDisk(descriptor);
    ::close(descriptor);
    return failure;
}

// `root` and every folder below it, so that the names of the files in them are on disk.
std::optional<QString> syncFolderTree(const QString& root)
{
    // The iterator yields what lies below `root` but not `root` itself, so the list starts with
    // it.
    QStringList folders {root};
    // Hidden folders are skipped unless asked for, and a model may list a file below a folder
    // whose name starts with a dot.
    QDirIterator below(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (below.hasNext()) {
        folders.append(below.next());
    }
    for (const QString& folder : folders) {
        if (const auto failure = syncFolder(folder)) {
            return failure;
        }
    }
    return std::nullopt;
}

using ReplyPointer = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;
ReplyPointer owned(QNetworkReply* reply)
{
    // Deleted on a later turn of the event loop, because the coroutine may be resumed, and drop
    // its reply, from within one of the reply's own signals.
    return ReplyPointer(reply, [](QNetworkReply* doomed) { doomed->deleteLater(); });
}

}  // namespace

// The network manager is held by reference, so it must outlive this object and any `run` still
// going on.
ModelFolderDownload::ModelFolderDownload(
    ModelHubLocation hub, QNetworkAccessManager& network, bool verbose, QString logTag, SlowDownloadLimit slowLimit)
    : m_hub(std::move(hub))
    , m_network(network)
    , m_verbose(verbose)
    , m_logTag(std::move(logTag))
    , m_watch(slowLimit)
{
}

// Looks at existence alone, not at content, and a component may be a file or a folder. An empty
// `components` list gives true.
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

// Counts bytes over the whole model, not per file, and reports when the whole percent rises. With
// 1000 bytes listed, 505 arrived give 50; at 509 nothing is reported, at 510 the callback gets
// 0.51. The count goes on without a callback too.
void ModelFolderDownload::addArrived(qint64 bytes)
{
    m_arrivedBytes += bytes;
    if (!m_progress) {
        return;
    }
    // A model of nothing but empty files has a total of 0, which must not become a divisor; its
    // progress stays at 0 until `finished` in `run` reports 1.
    const double fraction = m_totalBytes > 0
        ? std::min(1.0, static_cast<double>(m_arrivedBytes) / static_cast<double>(m_totalBytes))
        : 0.0;
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent > m_reportedPercent) {
        m_reportedPercent = percent;
        m_progress(fraction);
    }
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's temporaries would dangle after the first suspension. `fetchListing` and `fetchFile` may
// take references, since this frame holds the objects while it awaits them.
QCoro::Task<> ModelFolderDownload::run(
    QString modelName, QString repositoryFolder, QStringList requiredComponents, Progress progress)
{
    m_progress = std::move(progress);
    m_arrivedBytes = 0;
    // Below any real percent, so that the `addArrived(0)` ahead of the first file reports 0.
    m_reportedPercent = -1;
    const QString target = repositoryFolder + QLatin1Char('/') + modelName;
    // Registered before the first suspension, so that a cancel from the row finds it.
    const RunningModelDownload running(target);
    m_watch.begin(modelName, running.cancellation());
    // Covers the exits by exception. On the way to success `end` is called explicitly as well, so
    // it has to bear a second call.
    const auto stopWatching = qScopeGuard([this] { m_watch.end(); });
    const std::vector<ModelHubFile> files = co_await fetchListing(modelName);
    // A component may be listed as a file or as a folder with files in it. For the model "m" and
    // the component "enc", both "m/enc" and "m/enc/a.bin" count, while "m/enc2/a.bin" does not,
    // thanks to the added slash.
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

    m_totalBytes = 0;
    for (const ModelHubFile& file : files) {
        // Each size is at most maximumModelHubBytes, so the sum cannot overflow before this.
        m_totalBytes += file.size;
        if (m_totalBytes > maximumModelHubBytes) {
            throw LocalizedError(QStringLiteral("The model hub's list of files for %1 adds up to more bytes than any "
                                                "model has; nothing was downloaded.")
                                     .arg(modelName));
        }
    }

    if (!QDir().mkpath(repositoryFolder)) {
        throw LocalizedError(QStringLiteral("Could not create the model folder %1.").arg(repositoryFolder));
    }
    // If the free space is unknown the download goes ahead, and a full disk then shows up as a
    // write error in `fetchFile`.
    if (const auto free = freeBytes(repositoryFolder); free && *free < m_totalBytes) {
        throw LocalizedError(QStringLiteral("There is not enough free space on the disk for the model %1: it needs %2 "
                                            "MB, and %3 has %4 MB free.")
                                 .arg(modelName, megabytes(m_totalBytes), repositoryFolder, megabytes(*free)));
    }
    // Done before this download makes its own staging folder, which therefore cannot be among
    // those collected for removal.
    co_await removeAbandonedStagingFolders(modelName, repositoryFolder);
    // Lies inside the repository folder, so that the final step can be a rename rather than a
    // copy. Its destructor deletes it with its contents however `run` ends; after a successful
    // rename just the emptied shell is left to delete.
    QTemporaryDir stagingFolder(staging::folderTemplate(repositoryFolder, modelName));
    if (!stagingFolder.isValid()) {
        throw LocalizedError(QStringLiteral("Could not create a download folder in %1: %2.")
                                 .arg(repositoryFolder, stagingFolder.errorString()));
    }
    const staging::InUse stagingInUse(stagingFolder.path());

    // The base URL can come from the environment and carry a user name and password, which are
    // kept out of the log.
    logInfo(QStringLiteral("Fetching %1 from %2: %3 files, %4 MB")
                .arg(modelName, m_hub.baseUrl.toDisplayString(QUrl::RemoveUserInfo))
                .arg(files.size())
                .arg(megabytes(m_totalBytes)));
    addArrived(0);
    for (const ModelHubFile& file : files) {
        // `file.path` starts with the model's name, so the files land in a folder of that name
        // inside the staging folder, and that inner folder is what gets renamed. One transfer at a
        // time keeps the byte count and the watch simple.
        co_await fetchFile(file, stagingFolder.path() + QLatin1Char('/') + file.path, modelName);
    }
    m_watch.end();
    // The last point at which a stop takes effect. No suspension follows, so the check of the
    // target, its removal and the rename run in one turn of the main thread, with no other
    // coroutine of that thread in between.
    m_watch.throwIfStopped();

    const auto finished = [this] {
        // The last bytes usually brought the percent to 100 already; this keeps 1 from being
        // reported twice and supplies it where it is still due.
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
    // What lies here lacks a required component, and the rename does not replace an existing
    // target. `isDir` follows links, so a link is told apart and removed as a link, leaving the
    // folder it points to alone. A dangling link fails `exists`, hence the second `isSymLink`
    // below.
    if (existing.isDir() && !existing.isSymLink()) {
        QDir(target).removeRecursively();
    } else if (existing.exists() || existing.isSymLink()) {
        QFile::remove(target);
    }
    // Every file was written to disk as it completed; the folders that name them follow
    // before the rename, so that a folder under its final name never holds a file that a
    // power loss cut short or lost.
    if (const auto failure = syncFolderTree(stagingFolder.path())) {
        throw LocalizedError(QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, *failure));
    }
    // For a nested name such as "family/variant" the parent "family" may not exist yet, and a
    // rename does not create it.
    if (!QDir().mkpath(QFileInfo(target).path())
        || !QDir().rename(stagingFolder.path() + QLatin1Char('/') + modelName, target)) {
        throw LocalizedError(QStringLiteral("Could not move the downloaded model %1 into %2.").arg(modelName, target));
    }
    // The rename changes the entries of the target's parent folder, so that folder has to be
    // synced for the new name to last through a power loss.
    if (const auto failure = syncFolder(QFileInfo(target).path())) {
        throw LocalizedError(QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, *failure));
    }
    logInfo(QStringLiteral("%1 is complete in %2").arg(modelName, target));
    finished();
}

// Follows the listing from page to page and gathers the files of them all. It ends when no next
// page is named or when one comes round again, and the limits on pages and total bytes bound it if
// the hub keeps naming new ones.
QCoro::Task<std::vector<ModelHubFile>> ModelFolderDownload::fetchListing(const QString& modelName)
{
    using Parsed = std::variant<std::vector<ModelHubFile>, QString>;
    const QString tooLarge = QStringLiteral("The model hub's list of files for %1 is larger than any model's list; "
                                            "nothing was downloaded.")
                                 .arg(modelName);
    std::vector<ModelHubFile> files;
    QSet<QUrl> seen;
    qint64 listingBytes = 0;
    QUrl pageUrl = m_hub.listingUrl(modelName);
    for (int page = 0;; ++page) {
        // `page` counts from 0, so with a limit of 100 the pages 0 to 99 are fetched and a 101st
        // is refused before its request goes out.
        if (page == maximumListingPages) {
            throw LocalizedError(QStringLiteral("The model hub's list of files for %1 runs over more than %2 pages; "
                                                "nothing was downloaded.")
                                     .arg(modelName)
                                     .arg(maximumListingPages));
        }
        // Normalized, so that "a/./b" and "a/b" count as the same page.
        seen.insert(pageUrl.adjusted(QUrl::NormalizePathSegments));
        auto reply = owned(m_network.get(hubRequest(pageUrl)));
        // Read as it arrives, every page counting against what the whole listing may hold.
        BoundedReplyBody* body = BoundedReplyBody::attach(reply.get(), maximumListingBytes - listingBytes);
        m_watch.watch(reply.get());
        co_await reply.get();
        // Asked first after each wait: a stopped download should end as stopped, not as the
        // network error that an aborted reply carries.
        m_watch.throwIfStopped();
        const int status = httpStatus(*reply);
        if (status == 404) {
            throw LocalizedError(QStringLiteral("The model hub has no model named %1.").arg(modelName));
        }
        // Tested ahead of the reply's error, so that an oversized listing gets its own message
        // whatever error the reply has as well.
        if (body->isTooLarge()) {
            throw LocalizedError(tooLarge);
        }
        if (reply->error() != QNetworkReply::NoError) {
            throw LocalizedError(status > 0 ? QStringLiteral("The model hub answered the request for %1 with HTTP %2.")
                                                  .arg(modelName)
                                                  .arg(status)
                                            : QStringLiteral("Could not reach the model hub to download %1: %2.")
                                                  .arg(modelName, reply->errorString()));
        }
        QByteArray json = body->take();
        if (body->isTooLarge()) {
            throw LocalizedError(tooLarge);
        }
        listingBytes += json.size();
        // Parsed on a pool thread: the windows stay responsive however the listing is made.
        auto parsed = std::make_shared<Parsed>();
        // Named, as are all temporaries of a co_await here: g++ 12 destroys them twice.
        std::function<void()> parse
            = [parsed, json = std::move(json), modelName] { *parsed = parseModelHubListing(json, modelName); };
        // The job owns the JSON and a copy of the name and shares ownership of the result, so it
        // holds no reference into this frame that could dangle if the coroutine were destroyed
        // while the job runs.
        co_await runInBackground(std::move(parse));
        m_watch.throwIfStopped();
        if (const auto* error = std::get_if<QString>(parsed.get())) {
            throw LocalizedError(*error);
        }
        auto& pageFiles = std::get<std::vector<ModelHubFile>>(*parsed);
        files.insert(files.end(), std::make_move_iterator(pageFiles.begin()), std::make_move_iterator(pageFiles.end()));
        // A relative link is resolved against the URL that answered, which after a redirect is not
        // the one requested.
        const auto next = nextPageUrl(reply->rawHeader("Link"), reply->url());
        if (!next || seen.contains(next->adjusted(QUrl::NormalizePathSegments))) {
            // A page named again would only repeat what came.
            break;
        }
        // Checked before the request, so a listing cannot send the program to another server for
        // its next page.
        if (!m_hub.isOnHub(*next)) {
            throw LocalizedError(QStringLiteral("The model hub's list of files for %1 goes on at %2, which is not on "
                                                "the model hub; nothing was downloaded.")
                                     .arg(modelName, next->toDisplayString(QUrl::RemoveUserInfo)));
        }
        pageUrl = *next;
    }
    // Also reached when the listing holds nothing but directories, since the parser drops those.
    if (files.empty()) {
        throw LocalizedError(QStringLiteral("The model hub has no files for the model %1.").arg(modelName));
    }
    co_return files;
}

// Streams one file to `destination`, hashing and counting as it goes, and returns once the bytes
// match the listed size and digest and are synced. On a throw the partial file stays behind for
// the staging folder's removal.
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
    m_watch.watch(reply.get());
    const QString folder = QFileInfo(destination).path();
    QString writeError;
    bool isOverSize = false;
    qint64 written = 0;
    QCryptographicHash hash(file.digest && file.digest->kind == ModelHubDigest::Kind::sha256
            ? QCryptographicHash::Sha256
            : QCryptographicHash::Sha1);
    // Git hashes a blob with a header in front of the bytes. A 5-byte file is hashed as "blob 5",
    // a zero byte, then its content, so the header has to go in before the first chunk.
    if (file.digest && file.digest->kind == ModelHubDigest::Kind::gitBlobSha1) {
        hash.addData(QByteArrayLiteral("blob ") + QByteArray::number(file.size) + '\0');
    }
    // Not from inside its own signal: the download ends on a later turn.
    const auto abortTransfer
        = [&] { QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection); };
    // Large files go to disk as they arrive instead of piling up in memory, and no more of
    // a file than the hub listed is ever written.
    const auto drain = [&] {
        // The abort is queued, so more data may be signalled before it lands; nothing is written
        // after the first failure.
        if (!writeError.isEmpty() || isOverSize) {
            return;
        }
        // Read before the status is looked at, so that the body of an error page is discarded
        // instead of gathering in the reply's buffer.
        const QByteArray chunk = reply->readAll();
        if (httpStatus(*reply) != 200) {
            // An error page is no part of the file; its status says what went wrong.
            return;
        }
        // `written` never exceeds `file.size`, so the difference is not negative. With 10 bytes
        // listed and 8 written, a chunk of 3 is over the remaining 2 and is dropped whole.
        if (chunk.size() > file.size - written) {
            isOverSize = true;
            abortTransfer();
            return;
        }
        addArrived(chunk.size());
        hash.addData(chunk);
        written += chunk.size();
        if (output.write(chunk) != chunk.size()) {
            writeError = writeFailure(output, folder);
            abortTransfer();
        }
    };
    const auto connection = QObject::connect(reply.get(), &QNetworkReply::readyRead, drain);
    // `drain` refers to locals of this frame. This guard is declared after them and so is
    // destroyed before them, which cuts the connection while they still exist.
    const auto disconnect = qScopeGuard([connection] { QObject::disconnect(connection); });
    co_await reply.get();
    m_watch.throwIfStopped();

    const int status = httpStatus(*reply);
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        // Bytes may still sit in the reply when it finishes, without a further readyRead. A chunk
        // that fails here sets the same flags, which are tested next.
        drain();
    }
    // This failure and the oversize one come before the reply's own error, because the abort they
    // cause would otherwise be reported as the reason.
    if (!writeError.isEmpty()) {
        throw LocalizedError(QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, writeError));
    }
    if (isOverSize) {
        // The file by its whole path, quoted: the folder's name alone ends in a word that
        // would otherwise run into the sentence.
        throw LocalizedError(QStringLiteral("The model hub sent more than the %2 bytes it listed for the file \"%1\"; "
                                            "the download of %3 was stopped.")
                                 .arg(file.path)
                                 .arg(file.size)
                                 .arg(modelName));
    }
    // Catches the hub's refusals, and also answers that succeed without being the file, such as a
    // 204. A connection that broke in the middle of a 200 falls through to the next check.
    if (status >= 400 || (reply->error() == QNetworkReply::NoError && status != 200)) {
        throw LocalizedError(
            QStringLiteral("The model hub answered the download of %1 with HTTP %2.").arg(file.path).arg(status));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw LocalizedError(QStringLiteral("The download of %1 stopped before every file arrived (%2: %3).")
                                 .arg(modelName, file.path, reply->errorString()));
    }
    // Writes are buffered, so a full disk may first show here. The flush also hands the last bytes
    // to the kernel, where the later sync can reach them.
    if (!output.flush()) {
        throw LocalizedError(
            QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, writeFailure(output, folder)));
    }
    // Just a shortfall can be left here, as an excess was thrown above. An empty file passes with
    // 0 of 0 bytes.
    if (written != file.size) {
        throw LocalizedError(
            QStringLiteral("The download of %1 stopped before every file arrived (%2: %3 of %4 bytes).")
                .arg(modelName, file.path)
                .arg(written)
                .arg(file.size));
    }
    // `toHex` yields lower-case digits, the same form in which the listing's digest is stored, so
    // a plain comparison is enough.
    if (file.digest && hash.result().toHex() != file.digest->hex) {
        throw LocalizedError(QStringLiteral("The download of %1 arrived damaged: %2 does not match the model hub's "
                                            "checksum.")
                                 .arg(modelName, file.path));
    }
    // Needs the open descriptor, so it comes before the close.
    if (const auto failure = syncToDisk(output.handle())) {
        throw LocalizedError(QStringLiteral("Could not write the model %1 to disk: %2.").arg(modelName, *failure));
    }
    output.close();
}

// The candidates are collected on the calling thread while the job is being built; just the
// deletion, which may be slow, runs in the background. The paths come back through the shared
// list, so logging happens after the wait and not on the worker.
QCoro::Task<> ModelFolderDownload::removeAbandonedStagingFolders(QString modelName, QString repositoryFolder) const
{
    auto removed = std::make_shared<QStringList>();
    // Named, as are all temporaries of a co_await here: g++ 12 destroys them twice.
    std::function<void()> removal = [removed, unused = staging::unusedFoldersIn(repositoryFolder, modelName)] {
        *removed = staging::removeAbandoned(unused);
    };
    co_await runInBackground(std::move(removal));
    for (const QString& path : std::as_const(*removed)) {
        logInfo(QStringLiteral("Removed an unfinished download: %1").arg(path));
    }
}

void ModelFolderDownload::removeAbandonedDownloads(const QStringList& repositoryFolders)
{
    // Listed here, so that a download this process starts meanwhile keeps its own folder.
    QStringList unused;
    for (const QString& repositoryFolder : repositoryFolders) {
        // No model name is passed, whereas `removeAbandonedStagingFolders` limits its search to
        // one model.
        unused += staging::unusedFoldersIn(repositoryFolder, std::nullopt);
    }
    if (unused.isEmpty()) {
        return;
    }
    // The job has its own copy of the list and nothing waits for it; the empty second callback
    // means that the result is not reported.
    startBackgroundWork([unused] { staging::removeAbandoned(unused); }, [] {});
}

}  // namespace platform
