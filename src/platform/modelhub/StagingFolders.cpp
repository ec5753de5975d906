#include "platform/modelhub/StagingFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace platform::staging {
namespace {

const QString nameMiddle = QStringLiteral(".quillorna-download-");
constexpr auto randomPart = "XXXXXX";

// A nested model folder ("family/variant") gets one flat staging folder beside the family's.
QString flatModelName(const QString& modelName)
{
    return QString(modelName).replace(QLatin1Char('/'), QLatin1Char('_'));
}

// Exactly the names a download gives its staging folder, of the model or of any model.
QRegularExpression stagingNames(const std::optional<QString>& modelName)
{
    const QString model = modelName ? QRegularExpression::escape(flatModelName(*modelName)) : QStringLiteral(".+");
    return QRegularExpression(
        QStringLiteral("^\\.%1%2[A-Za-z0-9]{6}$").arg(model, QRegularExpression::escape(nameMiddle)));
}

std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// The latest modification of `folder` or of anything below it, in seconds since the epoch;
// links are not followed.
qint64 latestChange(const QString& folder, qint64 folderChange)
{
    qint64 latest = folderChange;
    QDirIterator below(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (below.hasNext()) {
        if (const auto status = linkStatus(below.next())) {
            latest = std::max<qint64>(latest, status->st_mtime);
        }
    }
    return latest;
}

// The staging folders of the downloads running in this process; all on the main thread.
QSet<QString>& foldersInUse()
{
    static QSet<QString> folders;
    static const bool removedAtQuit = [] {
        if (auto* application = QCoreApplication::instance()) {
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] {
                for (const QString& folder : std::as_const(folders)) {
                    QDir(folder).removeRecursively();
                }
                folders.clear();
            });
        }
        return true;
    }();
    Q_UNUSED(removedAtQuit);
    return folders;
}

}  // namespace

QString folderTemplate(const QString& repositoryFolder, const QString& modelName)
{
    return repositoryFolder + QStringLiteral("/.") + flatModelName(modelName) + nameMiddle + QLatin1String(randomPart);
}

QStringList unusedFoldersIn(const QString& repositoryFolder, const std::optional<QString>& modelName)
{
    const QRegularExpression names = stagingNames(modelName);
    const QDir repository(repositoryFolder);
    QStringList found;
    for (const QString& name :
        repository.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = QFileInfo(repository.filePath(name)).absoluteFilePath();
        if (names.match(name).hasMatch() && !foldersInUse().contains(path)) {
            found.append(path);
        }
    }
    return found;
}

QStringList removeAbandoned(const QStringList& folders)
{
    const qint64 oldest
        = QDateTime::currentSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::seconds>(abandonedAfter).count();
    QStringList removed;
    for (const QString& folder : folders) {
        // Looked at afresh: the name may lead elsewhere by now.
        const auto status = linkStatus(folder);
        if (!status || !S_ISDIR(status->st_mode) || latestChange(folder, status->st_mtime) > oldest) {
            continue;
        }
        QDir(folder).removeRecursively();
        removed.append(folder);
    }
    return removed;
}

InUse::InUse(QString folder)
    : m_folder(QFileInfo(folder).absoluteFilePath())
{
    foldersInUse().insert(m_folder);
}

InUse::~InUse()
{
    foldersInUse().remove(m_folder);
}

}  // namespace platform::staging
