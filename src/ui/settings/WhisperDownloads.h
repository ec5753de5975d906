#pragma once

#include "settings/EngineChoices.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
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
    enum class RowState { ready, downloading, notDownloaded };

    // The one belonging to `manager`, made on first use.
    static WhisperDownloads& of(ModelManager& manager);

    RowState state(WhisperModelSize size) const;
    // "Ready (734 MB)", or "Ready" when the folder is gone; the folder is measured on every call.
    QString readyText(WhisperModelSize size) const;
    // "Elapsed: 1m 2s" for the running download.
    QString elapsedLine() const;
    // False while any on-device download runs.
    bool canStartDownload() const;
    // The description of the last failed download of the size, cleared by the next start.
    std::optional<QString> error(WhisperModelSize size) const;

    // Starts the download of `size`; refused (false) while another download runs.
    bool startDownload(WhisperModelSize size);
    void deleteModel(WhisperModelSize size);

signals:
    void errorsChanged();

private:
    explicit WhisperDownloads(ModelManager& manager);
    QCoro::Task<> download(WhisperModelSize size);

    ModelManager& m_manager;
    std::map<WhisperModelSize, QString> m_errors;
};

}  // namespace quillorna
