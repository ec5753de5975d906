/*
 * Starts, cancels and deletes the models of two engines, and answers what their rows show. The
 * overloads differ only in the variant's type; both kinds of download go through start() and the
 * coroutine download(). The string from marker() ties the parts together: it is the manager's sign
 * of a running download and also the key of the variant's error. start() sets the manager's marker
 * and download() clears it at the end, whether the load succeeded or threw.
 */
#include "ui/settings/ParakeetDownloads.h"

#include "engines/ModelManager.h"
#include "engines/ParakeetEngine.h"
#include "engines/ParakeetRealtimeEngine.h"
#include "platform/LocalizedError.h"
#include "platform/Log.h"
#include "platform/modelhub/RunningModelDownload.h"
#include "settings/RawValueEnum.h"

#include <QPointer>

namespace quillorna {
namespace {

// The words of the failure log line: "[Murmelink] Parakeet v2 download failed: ...".
QString logName(ParakeetModelVersion version)
{
    return QStringLiteral("Parakeet ") + rawValue(version);
}

// For the raw value "160ms" the log says "Parakeet Live 160ms".
QString logName(ParakeetRealtimeChunkSize chunkSize)
{
    return QStringLiteral("Parakeet Live ") + rawValue(chunkSize);
}

}  // namespace

ParakeetDownloads::ParakeetDownloads(ModelManager& manager, Engines engines, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_engines(std::move(engines))
{
}

QString ParakeetDownloads::marker(ParakeetModelVersion version)
{
    return QStringLiteral("parakeet-") + rawValue(version);
}

// The longer prefix keeps these keys apart from the other engine's in the shared marker and in
// m_errors.
QString ParakeetDownloads::marker(ParakeetRealtimeChunkSize chunkSize)
{
    return QStringLiteral("parakeet-realtime-") + rawValue(chunkSize);
}

bool ParakeetDownloads::isDownloaded(ParakeetModelVersion version) const
{
    return ParakeetEngine::isModelDownloaded(version, m_engines.runtime);
}

bool ParakeetDownloads::isDownloaded(ParakeetRealtimeChunkSize chunkSize) const
{
    return ParakeetRealtimeEngine::isModelDownloaded(chunkSize, m_engines.runtime);
}

ModelFolderPlace ParakeetDownloads::place(ParakeetModelVersion version) const
{
    return ParakeetEngine::modelFolderPlace(version, m_engines.runtime);
}

ModelFolderPlace ParakeetDownloads::place(ParakeetRealtimeChunkSize chunkSize) const
{
    return ParakeetRealtimeEngine::modelFolderPlace(chunkSize, m_engines.runtime);
}

ModelFolderLook ParakeetDownloads::lookAt(ParakeetModelVersion version) const
{
    return lookAtFolder(place(version));
}

ModelFolderLook ParakeetDownloads::lookAt(ParakeetRealtimeChunkSize chunkSize) const
{
    return lookAtFolder(place(chunkSize));
}

// The marker is compared with this variant's own, so a download of another model does not make
// this row look busy.
DownloadRowState ParakeetDownloads::state(ParakeetModelVersion version, const ModelFolderLook& folder) const
{
    return downloadRowState(folder.complete, m_manager.downloadingModel.value() == marker(version), folder.present);
}

DownloadRowState ParakeetDownloads::state(ParakeetRealtimeChunkSize chunkSize, const ModelFolderLook& folder) const
{
    return downloadRowState(folder.complete, m_manager.downloadingModel.value() == marker(chunkSize), folder.present);
}

std::optional<QString> ParakeetDownloads::error(ParakeetModelVersion version) const
{
    return m_errors.of(marker(version));
}

std::optional<QString> ParakeetDownloads::error(ParakeetRealtimeChunkSize chunkSize) const
{
    return m_errors.of(marker(chunkSize));
}

bool ParakeetDownloads::startDownload(ParakeetModelVersion version)
{
    return start(version);
}

bool ParakeetDownloads::startDownload(ParakeetRealtimeChunkSize chunkSize)
{
    return start(chunkSize);
}

template <typename Variant> bool ParakeetDownloads::start(Variant variant)
{
    // The marker is tested first, so the disk is not asked while a download runs.
    if (m_manager.downloadingModel.value() || isDownloaded(variant)) {
        return false;
    }
    // A new attempt drops the old error before it begins, so the row does not show both.
    setError(marker(variant), std::nullopt);
    // Marked before the first suspension, so a second press finds the marker set.
    m_manager.beginDownloadMarker(marker(variant));
    // The variant's type picks the engine at compile time; each call makes a fresh engine, which
    // the coroutine then owns.
    if constexpr (std::is_same_v<Variant, ParakeetModelVersion>) {
        download(m_engines.makeBatch(), variant, logName(variant));
    } else {
        download(m_engines.makeLive(), variant, logName(variant));
    }
    // True means only that the download was started: the task is not awaited, and a later failure
    // arrives through errorsChanged().
    return true;
}

// The arguments are taken by value because they must live in the coroutine's frame across the
// suspension, after start() has returned.
template <typename Engine, typename Variant>
QCoro::Task<> ParakeetDownloads::download(std::unique_ptr<Engine> engine, Variant variant, QString logName)
{
    // Either object may be destroyed while the load is suspended, so each is checked by its own
    // pointer before it is used again. The log line needs neither and is written in any case.
    QPointer<ParakeetDownloads> self(this);
    QPointer<ModelManager> manager(&m_manager);
    std::optional<QString> failure;
    try {
        // The variant goes to the engine, never to the settings: the user's choice and the
        // dictation's loaded model stay as they are.
        co_await engine->loadModel(variant);
    } catch (...) {
        failure = downloadErrorLine(std::current_exception());
    }
    // The model was only loaded to be downloaded: what the load stored on disk stays.
    engine.reset();
    if (failure) {
        platform::logLine(QStringLiteral("[Murmelink] ") + logName + QStringLiteral(" download failed: ") + *failure);
    }
    if (self && failure) {
        // Stored before the marker is cleared, so a view redrawn by the marker's end already finds
        // the error.
        setError(marker(variant), failure);
    }
    if (manager) {
        manager->endDownloadMarker();
    }
}

void ParakeetDownloads::cancelDownload(ParakeetModelVersion version)
{
    // The running download is found by its model folder. The marker is not touched here;
    // download() clears it once the load has ended.
    platform::RunningModelDownload::cancel(m_engines.runtime.tdtModelFolder(ParakeetEngine::runtimeVersion(version)));
}

void ParakeetDownloads::cancelDownload(ParakeetRealtimeChunkSize chunkSize)
{
    platform::RunningModelDownload::cancel(
        m_engines.runtime.streamingModelFolder(ParakeetRealtimeEngine::runtimeChunk(chunkSize)));
}

void ParakeetDownloads::deleteModel(ParakeetModelVersion version)
{
    // The outcome replaces whatever error the variant had, so a delete that worked also clears an
    // old failure.
    setError(marker(version), ParakeetEngine::deleteModel(version, m_engines.runtime));
    // Sent after a failure too, since the views read the folder again either way.
    m_manager.sendChangeNotification();
}

void ParakeetDownloads::deleteModel(ParakeetRealtimeChunkSize chunkSize)
{
    setError(marker(chunkSize), ParakeetRealtimeEngine::deleteModel(chunkSize, m_engines.runtime));
    m_manager.sendChangeNotification();
}

void ParakeetDownloads::setError(const QString& marker, std::optional<QString> error)
{
    // The signal is sent only when set() returns true, which spares the views a redraw for
    // nothing.
    if (m_errors.set(marker, error)) {
        emit errorsChanged();
    }
}

}  // namespace quillorna
