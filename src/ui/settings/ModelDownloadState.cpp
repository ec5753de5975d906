/*
 * Turns what is known of a model's folder and its download into the state and texts of a row,
 * keeping nothing between calls.
 */
#include "ui/settings/ModelDownloadState.h"

#include "engines/ModelManager.h"
#include "platform/Cancellation.h"

#include <QFileInfo>

namespace quillorna {

// The first true answer wins: a model on disk is ready even while its download is still marked as
// running.
DownloadRowState downloadRowState(bool downloaded, bool downloading, bool folderPresent)
{
    if (downloaded) {
        return DownloadRowState::ready;
    }
    if (downloading) {
        return DownloadRowState::downloading;
    }
    return folderPresent ? DownloadRowState::damaged : DownloadRowState::notDownloaded;
}

ModelFolderLook lookAtFolder(const ModelFolderPlace& place)
{
    const QFileInfo folder(place.folder);
    // exists() follows links, so a link whose target is gone needs the second test to count as
    // present.
    return {place.isComplete(), folder.exists() || folder.isSymLink(), place.sizeText()};
}

QString readyLabelText(const std::optional<QString>& sizeText)
{
    return sizeText ? QStringLiteral("Ready (%1)").arg(*sizeText) : QStringLiteral("Ready");
}

QString elapsedLabelText(double seconds)
{
    return QStringLiteral("Elapsed: ") + ModelManager::elapsedText(seconds);
}

// Rethrowing is how the stored exception's type is found; the pointer must not be null.
std::optional<QString> downloadErrorLine(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancelledError&) {
        return std::nullopt;
    } catch (...) {
        return platform::describeException(std::current_exception());
    }
}

}  // namespace quillorna
