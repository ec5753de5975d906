/*
 * Keeps a download error per model size and leaves the models themselves to the ModelManager,
 * whose child object it is. of() finds that child by its object name or creates it, so callers
 * share one set of errors. A start clears the old error and runs the manager's download as a
 * coroutine, which stores a new line if it throws.
 */
#include "ui/settings/WhisperDownloads.h"

#include "engines/ModelManager.h"
#include "platform/LocalizedError.h"
#include "platform/modelhub/RunningModelDownload.h"
#include "settings/RawValueEnum.h"

#include <QPointer>

namespace quillorna {

WhisperDownloads::WhisperDownloads(ModelManager& manager)
    : QObject(&manager)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("whisperDownloads"));
}

WhisperDownloads& WhisperDownloads::of(ModelManager& manager)
{
    auto* existing
        = manager.findChild<WhisperDownloads*>(QStringLiteral("whisperDownloads"), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new WhisperDownloads(manager);
}

ModelFolderPlace WhisperDownloads::place(WhisperModelSize size) const
{
    return m_manager.modelFolderPlace(size);
}

ModelFolderLook WhisperDownloads::lookAt(WhisperModelSize size) const
{
    return lookAtFolder(place(size));
}

WhisperDownloads::RowState WhisperDownloads::state(WhisperModelSize size, const ModelFolderLook& folder) const
{
    return downloadRowState(
        m_manager.isDownloaded(size), m_manager.downloadingModel.value() == rawValue(size), folder.present);
}

bool WhisperDownloads::canStartDownload() const
{
    return !m_manager.downloadingModel.value().has_value();
}

std::optional<QString> WhisperDownloads::error(WhisperModelSize size) const
{
    return m_errors.of(size);
}

// False means nothing was started, because some download is already running or this model is
// present; an earlier error then stays in place.
bool WhisperDownloads::startDownload(WhisperModelSize size)
{
    if (!canStartDownload() || m_manager.isDownloaded(size)) {
        return false;
    }
    setError(size, std::nullopt);
    // The task marks the download before its first suspension and keeps itself alive.
    download(size);
    return true;
}

QCoro::Task<> WhisperDownloads::download(WhisperModelSize size)
{
    // This object may be destroyed while the download is suspended, so after the co_await no
    // member is touched until the guarded pointer has been tested.
    QPointer<WhisperDownloads> self(this);
    std::optional<QString> failure;
    try {
        co_await m_manager.downloadModel(size);
    } catch (...) {
        failure = downloadErrorLine(std::current_exception());
    }
    if (self && failure) {
        setError(size, failure);
    }
}

void WhisperDownloads::cancelDownload(WhisperModelSize size)
{
    platform::RunningModelDownload::cancel(m_manager.modelFolder(size));
}

// The result replaces the stored error, so a deletion that returns none also clears the line left
// by a failed download.
void WhisperDownloads::deleteModel(WhisperModelSize size)
{
    setError(size, m_manager.deleteModel(size));
}

void WhisperDownloads::setError(WhisperModelSize size, std::optional<QString> error)
{
    if (m_errors.set(size, error)) {
        emit errorsChanged();
    }
}

}  // namespace quillorna
