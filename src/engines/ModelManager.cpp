/*
 * Keeps an in-memory set of the Whisper sizes found on disk and publishes it together with the
 * state of a running download. The set is filled by a disk scan at construction, then adjusted by
 * downloads and deletes, so isDownloaded() answers without touching the disk. A download sets a
 * marker, which starts a timer that re-arms itself each second, and clears it on success or
 * failure. Changes to the four published fields are forwarded to one notification, so a view can
 * follow the whole manager. ModelFolderPlace reuses the static size helpers without needing a
 * manager.
 */
#include "engines/ModelManager.h"

#include "engines/ModelFolders.h"
#include "platform/Log.h"
#include "platform/WhisperRuntime.h"
#include "platform/modelhub/ModelFolderDownload.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace quillorna {
namespace {

using namespace std::chrono_literals;

// Joins a size name to its folder name in both directions: "base" becomes "openai_whisper-base"
// for the runtime, and the disk scan strips the prefix again.
const QString modelPrefix = QStringLiteral("openai_whisper-");
constexpr platform::Milliseconds tickInterval = 1s;

template <typename T> platform::Subscription forwardChanges(platform::Published<T>& field, ModelManager* manager)
{
    return field.subscribe([manager](const T&) { manager->sendChangeNotification(); });
}

}  // namespace

ModelManager::ModelManager(
    platform::WhisperRuntime& runtime, platform::Clock& clock, FolderRemoval removeFolder, QObject* parent)
    : QObject(parent)
    , m_runtime(runtime)
    , m_clock(clock)
    , m_removeFolder(removeFolder ? std::move(removeFolder) : FolderRemoval(removeModelFolder))
{
    // Subscribed before the first scan, so every later assignment, the scan's included, passes
    // through the forwarding.
    m_changeForwarding.push_back(forwardChanges(downloadedModels, this));
    m_changeForwarding.push_back(forwardChanges(downloadingModel, this));
    m_changeForwarding.push_back(forwardChanges(downloadStartTime, this));
    m_changeForwarding.push_back(forwardChanges(downloadElapsed, this));
    refreshDownloadedModels();
}

ModelManager::~ModelManager()
{
    stopElapsedTimer();
}

ModelManager& ModelManager::shared()
{
    // Never released: the settings window may hold it until the process ends.
    static auto* manager = new ModelManager(platform::WhisperRuntime::shared(), platform::Clock::system());
    return *manager;
}

QString ModelManager::modelName(WhisperModelSize size)
{
    return modelPrefix + rawValue(size);
}

QString ModelManager::modelFolder(WhisperModelSize size) const
{
    return m_runtime.modelFolder(modelName(size));
}

ModelFolderPlace ModelManager::modelFolderPlace(WhisperModelSize size) const
{
    return {.folder = modelFolder(size)};
}

bool ModelManager::isDownloaded(WhisperModelSize size) const
{
    // A folder added or removed by other means is not noticed until refreshDownloadedModels()
    // runs.
    return downloadedModels.value().contains(rawValue(size));
}

QCoro::Task<> ModelManager::downloadModel(WhisperModelSize size)
{
    const QString sizeName = rawValue(size);
    const QString name = modelName(size);
    platform::logLine(QStringLiteral("[Murmelink] Downloading model: ") + name);
    // Set before the first suspension, so the download already shows as running when the caller
    // gets control back.
    beginDownloadMarker(sizeName);

    QPointer<ModelManager> self(this);
    std::shared_ptr<platform::WhisperRecognizer> recognizer;
    try {
        recognizer = co_await m_runtime.makeRecognizer(name, {.downloadAllowed = true, .verbose = true});
    } catch (...) {
        // The manager may have been destroyed during the wait; the error still reaches the caller,
        // but the marker is touched only if there is a manager left.
        if (self) {
            endDownloadMarker();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    // The set is read after the wait, not before, so a delete or rescan made during the download
    // is not undone. It is listed before the marker goes, so views never see the size as neither
    // downloading nor present.
    QSet<QString> models = downloadedModels.value();
    models.insert(sizeName);
    downloadedModels.assign(std::move(models));
    endDownloadMarker();
    platform::logLine(QStringLiteral("[Murmelink] Model ready: ") + name);
    // The settings window only needs the folder; the model is not kept in memory.
    recognizer.reset();
}

std::optional<QString> ModelManager::deleteModel(WhisperModelSize size)
{
    const QString folder = modelFolder(size);
    // Nothing there is nothing to remove: the size is simply forgotten.
    const QFileInfo found(folder);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
    // otherwise such a link would be left behind.
    const std::optional<QString> failure
        = found.exists() || found.isSymLink() ? m_removeFolder(folder) : std::optional<QString>();
    // What a refused delete left is tested as a download is: a model that is still whole
    // stays listed, anything less is no model to use.
    if (failure && platform::WhisperRuntime::isCompleteModelFolder(folder)) {
        platform::logLine(
            QStringLiteral("[Murmelink] Failed to delete model: ") + rawValue(size) + QStringLiteral(": ") + *failure);
        return failure;
    }
    QSet<QString> models = downloadedModels.value();
    models.remove(rawValue(size));
    downloadedModels.assign(std::move(models));
    // Also what stays beside it, when the folder itself is gone, is worth saying.
    if (failure) {
        platform::logLine(
            QStringLiteral("[Murmelink] Failed to delete model: ") + rawValue(size) + QStringLiteral(": ") + *failure);
        return failure;
    }
    platform::logLine(QStringLiteral("[Murmelink] Deleted model: ") + rawValue(size));
    return std::nullopt;
}

std::optional<QString> ModelManager::modelSizeText(WhisperModelSize size) const
{
    return modelFolderPlace(size).sizeText();
}

void ModelManager::refreshDownloadedModels()
{
    const QDir repository(m_runtime.repositoryFolder());
    QSet<QString> models;
    const auto entries = repository.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        // The name alone is not enough: an interrupted download can leave a folder with the right
        // prefix, so its contents must be complete too.
        if (entry.startsWith(modelPrefix)
            && platform::WhisperRuntime::isCompleteModelFolder(repository.filePath(entry))) {
            models.insert(QString(entry).remove(modelPrefix));
        }
    }
    // Replaces the whole set, which also drops sizes whose folders have gone.
    downloadedModels.assign(std::move(models));
}

void ModelManager::beginDownloadMarker(const QString& marker)
{
    // There is one marker for all downloads, so a second begin replaces the first one's name,
    // start time and readout.
    downloadingModel.assign(marker);
    downloadStartTime.assign(m_clock.now());
    downloadElapsed.assign(0.0);
    startElapsedTimer();
}

void ModelManager::endDownloadMarker()
{
    stopElapsedTimer();
    downloadingModel.assign(std::nullopt);
}

void ModelManager::startElapsedTimer()
{
    // Cancelling first keeps a single chain of ticks when a new marker begins before the old one
    // has ended.
    stopElapsedTimer();
    m_timer = m_clock.schedule(tickInterval, this, [this] { tick(); });
}

void ModelManager::stopElapsedTimer()
{
    m_timer.cancel();
}

void ModelManager::tick()
{
    // Each schedule fires once, so the next tick is armed here, before the readout changes. If an
    // observer of that change ends the marker, its cancel then reaches the new timer; arming
    // afterwards would set the ticks going again.
    m_timer = m_clock.schedule(tickInterval, this, [this] { tick(); });
    if (const auto& start = downloadStartTime.value()) {
        // A wall clock set back during the download must not show a negative time.
        downloadElapsed.assign(std::max(0.0, static_cast<double>(start->msecsTo(m_clock.now())) / 1000.0));
    }
}

QString ModelManager::elapsedText(double seconds)
{
    // NaN, infinite and negative values become 0, since converting a non-finite double to an
    // integer is undefined. Fractions are cut, not rounded: 59.9 gives "59s" and 125.7 gives "2m
    // 5s".
    const auto whole = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(seconds) : qint64(0);
    if (whole < 60) {
        return QStringLiteral("%1s").arg(whole);
    }
    return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
}

QString ModelManager::sizeText(qint64 bytes)
{
    // asprintf formats numbers without the user's locale, so the point stays a point.
    if (bytes > 1'000'000'000) {
        // Exactly 1,000,000,000 bytes is not above the limit and reads "1000 MB"; 1,500,000,000
        // reads "1.5 GB".
        return QString::asprintf("%.1f GB", static_cast<double>(bytes) / 1'000'000'000.0);
    }
    return QString::asprintf("%.0f MB", static_cast<double>(bytes) / 1'000'000.0);
}

qint64 ModelManager::folderBytes(const QString& folder, HiddenFiles hidden)
{
    qint64 total = 0;
    // Links are left out, so a file reached through one adds nothing to the total.
    QDir::Filters filters = QDir::Files | QDir::System | QDir::NoSymLinks;
    if (hidden == HiddenFiles::counted) {
        filters |= QDir::Hidden;
    }
    QDirIterator files(folder, filters, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

bool ModelFolderPlace::isComplete() const
{
    // Without components the test stops before the dereference and the disk is not read.
    return components && platform::ModelFolderDownload::hasComponents(folder, *components);
}

std::optional<QString> ModelFolderPlace::sizeText() const
{
    // Separates a missing folder from an empty one, for which folderBytes() returns 0 and the text
    // is "0 MB".
    if (!QFileInfo::exists(folder)) {
        return std::nullopt;
    }
    return ModelManager::sizeText(ModelManager::folderBytes(folder, hiddenFiles));
}

}  // namespace quillorna
