#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/ModelDownloadState.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillorna {

class ModelManager;

// What the engine page's Whisper download rows show, and the downloads they start. It lives
// beside the model manager (as its child) so a download and its error outlive the page,
// which is rebuilt at every tab switch. Only one on-device download runs at a time.
class WhisperDownloads : public QObject
{
    Q_OBJECT

public:
    using RowState = DownloadRowState;

    // The one belonging to `manager`, made on first use.
    static WhisperDownloads& of(ModelManager& manager);

    // Where the size's model lies; what looks there needs nothing of this object. Whether
    // the size counts as downloaded is the manager's to say, not the look's.
    ModelFolderPlace place(WhisperModelSize size) const;
    // What the disk holds of the size's folder now.
    ModelFolderLook lookAt(WhisperModelSize size) const;
    // The row's state with the folder as `folder` found it.
    RowState state(WhisperModelSize size, const ModelFolderLook& folder) const;
    // The same with a fresh look at the disk.
    RowState state(WhisperModelSize size) const { return state(size, lookAt(size)); }
    // "Ready (734 MB)", or "Ready" when the folder is gone; the folder is measured on every call.
    QString readyText(WhisperModelSize size) const { return readyLabelText(lookAt(size).sizeText); }
    // False while any on-device download runs.
    bool canStartDownload() const;
    // Why the last download or delete of the size failed, cleared by the next attempt.
    std::optional<QString> error(WhisperModelSize size) const;

    // Starts the download of `size`; refused (false) while another download runs.
    bool startDownload(WhisperModelSize size);
    // Stops the running download of `size`: its row offers the download again, without an
    // error line, and nothing of it stays on disk.
    void cancelDownload(WhisperModelSize size);
    // A delete the file system refuses shows why; the row stays Ready only while the
    // model's folder is still complete.
    void deleteModel(WhisperModelSize size);

signals:
    void errorsChanged();

private:
    explicit WhisperDownloads(ModelManager& manager);
    QCoro::Task<> download(WhisperModelSize size);
    void setError(WhisperModelSize size, std::optional<QString> error);

    ModelManager& m_manager;
    DownloadErrors<WhisperModelSize> m_errors;
};

}  // namespace quillorna
