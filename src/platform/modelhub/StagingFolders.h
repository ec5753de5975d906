#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace platform {

// The hidden folders model downloads gather their files in, beside the model's final folder.
// Each is named as the settings file's temporary copies are: hidden, the model's name, the
// program's name and six random letters and digits
// (".openai_whisper-base.quillorna-download-Ab3xYz"). No person names a folder so, and no
// other program makes one, so a sweep for what downloads left behind removes nothing else.
namespace staging {

// A download under way writes to its folder at least once a minute, or it is given up; a
// folder untouched for this long belongs to no download, in this copy of the program or in
// another one that shares the folder (two machines with one network home).
constexpr std::chrono::hours abandonedAfter {1};

// The QTemporaryDir template of a staging folder for `modelName` in `repositoryFolder`.
QString folderTemplate(const QString& repositoryFolder, const QString& modelName);

// The staging folders in `repositoryFolder` that no download of this process uses, for
// `modelName` or for any model, by absolute path: real folders only, never a link to one
// (its removal would empty the folder it points to). Lists names only; on the main thread.
QStringList unusedFoldersIn(const QString& repositoryFolder, const std::optional<QString>& modelName);

// Removes those of `folders` that are still real folders in which nothing has changed for
// abandonedAfter; returns them. Reads and writes the disk: off the main thread.
QStringList removeAbandoned(const QStringList& folders);

// Marks a staging folder as used by a download of this process for as long as it lives. At
// the program's quit (which ends the downloads where they are) the folders in use go too.
class InUse
{
public:
    explicit InUse(QString folder);
    ~InUse();
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    QString m_folder;
};

}  // namespace staging
}  // namespace platform
