#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/ModelDownloadState.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ParakeetRuntime;
}

namespace quillorna {

class ModelManager;
class ParakeetEngine;
class ParakeetRealtimeEngine;

// What the engine page's Parakeet TDT and Parakeet Live download rows show, and the
// downloads they start. Each download loads its variant on an engine object made for it
// alone, so the user's selection is never written and the dictation's own engines keep
// their models. It outlives the page, which is rebuilt at every tab switch: a download runs
// to its end and clears the marker. Shares the model manager's marker, so only one
// on-device download runs at a time.
class ParakeetDownloads : public QObject
{
    Q_OBJECT

public:
    struct Engines {
        platform::ParakeetRuntime& runtime;
        std::function<std::unique_ptr<ParakeetEngine>()> makeBatch;
        std::function<std::unique_ptr<ParakeetRealtimeEngine>()> makeLive;
    };

    ParakeetDownloads(ModelManager& manager, Engines engines, QObject* parent = nullptr);

    // The model manager's marker while the variant downloads: "parakeet-v2",
    // "parakeet-realtime-160ms".
    static QString marker(ParakeetModelVersion version);
    static QString marker(ParakeetRealtimeChunkSize chunkSize);

    // Every folder test and size is read from the disk on each call.
    bool isDownloaded(ParakeetModelVersion version) const;
    bool isDownloaded(ParakeetRealtimeChunkSize chunkSize) const;
    // Where the variant's model lies; what looks there needs nothing of this object.
    ModelFolderPlace place(ParakeetModelVersion version) const;
    ModelFolderPlace place(ParakeetRealtimeChunkSize chunkSize) const;
    // What the disk holds of the variant's folder now.
    ModelFolderLook lookAt(ParakeetModelVersion version) const;
    ModelFolderLook lookAt(ParakeetRealtimeChunkSize chunkSize) const;
    // The row's state with the folder as `folder` found it.
    DownloadRowState state(ParakeetModelVersion version, const ModelFolderLook& folder) const;
    DownloadRowState state(ParakeetRealtimeChunkSize chunkSize, const ModelFolderLook& folder) const;
    // The same with a fresh look at the disk.
    DownloadRowState state(ParakeetModelVersion version) const { return state(version, lookAt(version)); }
    DownloadRowState state(ParakeetRealtimeChunkSize chunkSize) const { return state(chunkSize, lookAt(chunkSize)); }
    QString readyText(ParakeetModelVersion version) const { return readyLabelText(lookAt(version).sizeText); }
    QString readyText(ParakeetRealtimeChunkSize chunkSize) const { return readyLabelText(lookAt(chunkSize).sizeText); }
    // Why the last download or delete of the variant failed, cleared by the next attempt.
    std::optional<QString> error(ParakeetModelVersion version) const;
    std::optional<QString> error(ParakeetRealtimeChunkSize chunkSize) const;

    // Refused (false) while any on-device download runs or the variant is on disk.
    bool startDownload(ParakeetModelVersion version);
    bool startDownload(ParakeetRealtimeChunkSize chunkSize);
    // Stops the running download of the variant: its row offers the download again, without
    // an error line, and nothing of it stays on disk.
    void cancelDownload(ParakeetModelVersion version);
    void cancelDownload(ParakeetRealtimeChunkSize chunkSize);
    // Removes the variant's folder (the engine logs the outcome), keeps why it failed, and
    // redraws the manager's views; the selection and any loaded model stay.
    void deleteModel(ParakeetModelVersion version);
    void deleteModel(ParakeetRealtimeChunkSize chunkSize);

signals:
    void errorsChanged();

private:
    template <typename Variant> bool start(Variant variant);
    template <typename Engine, typename Variant>
    QCoro::Task<> download(std::unique_ptr<Engine> engine, Variant variant, QString logName);
    void setError(const QString& marker, std::optional<QString> error);

    ModelManager& m_manager;
    Engines m_engines;
    // By marker.
    DownloadErrors<QString> m_errors;
};

}  // namespace quillorna
