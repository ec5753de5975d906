#include "ui/settings/ModelDownloadState.h"

#include "engines/ModelManager.h"

namespace quillorna {

QString readyLabelText(const std::optional<QString>& sizeText)
{
    return sizeText ? QStringLiteral("Ready (%1)").arg(*sizeText) : QStringLiteral("Ready");
}

QString elapsedLabelText(double seconds)
{
    return QStringLiteral("Elapsed: ") + ModelManager::elapsedText(seconds);
}

}  // namespace quillorna
