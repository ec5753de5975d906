#include "engines/ModelFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillorna {

std::optional<QString> removeModelFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        QFile link(folder);
        if (!link.remove()) {
            return QStringLiteral("Could not remove %1: %2.").arg(folder, link.errorString());
        }
        return std::nullopt;
    }
    if (!info.exists()) {
        // QDir::removeRecursively() reports success for a folder that is not there.
        return QStringLiteral("The folder %1 does not exist.").arg(folder);
    }
    if (!QDir(folder).removeRecursively()) {
        return QStringLiteral("Could not remove everything in %1.").arg(folder);
    }
    return std::nullopt;
}

}  // namespace quillorna
