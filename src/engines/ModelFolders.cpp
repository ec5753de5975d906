#include "engines/ModelFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillorna {
namespace {

// Where a model folder waits while it is removed: hidden, beside it, named after it.
QString removalPrefix(const QFileInfo& folder)
{
    return QStringLiteral(".removing-") + folder.fileName() + QLatin1Char('-');
}

// What earlier removals of the same folder could not finish; whatever still refuses stays.
void removeEarlierLeftovers(const QFileInfo& folder)
{
    const QDir parent(folder.absolutePath());
    const QStringList leftovers = parent.entryList({removalPrefix(folder) + QLatin1Char('*')},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : leftovers) {
        QDir(parent.filePath(name)).removeRecursively();
    }
}

}  // namespace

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
    removeEarlierLeftovers(info);
    QString aside;
    for (qint64 stamp = QDateTime::currentMSecsSinceEpoch(); aside.isEmpty() || QFileInfo::exists(aside); ++stamp) {
        aside = info.absolutePath() + QLatin1Char('/') + removalPrefix(info) + QString::number(stamp);
    }
    if (std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()) != 0) {
        return QStringLiteral("Could not remove %1: %2.").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!QDir(aside).removeRecursively()) {
        return QStringLiteral("Could not remove everything in %1; what is left of it is in %2.").arg(folder, aside);
    }
    return std::nullopt;
}

}  // namespace quillorna
