#include "ui/settings/ModelDownloadState.h"

#include "engines/ModelManager.h"

namespace quillorna {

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

QString readyLabelText(const std::optional<QString>& sizeText)
{
    return sizeText ? QStringLiteral("Ready (%1)").arg(*sizeText) : QStringLiteral("Ready");
}

QString elapsedLabelText(double seconds)
{
    return QStringLiteral("Elapsed: ") + ModelManager::elapsedText(seconds);
}

}  // namespace quillorna
