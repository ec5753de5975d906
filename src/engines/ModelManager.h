#pragma once

#include "platform/Clock.h"
#include "platform/Published.h"
#include "settings/EngineChoices.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform {
class WhisperRuntime;
}

namespace quillorna {

struct ModelFolderPlace;

// Keeps the on-device Whisper models on disk in view for the settings window: which sizes
// are present, the download of one size with its elapsed time, a model's size on disk and
// its removal. Lives on the main thread; views bind to the published fields.
class ModelManager : public QObject
{
    Q_OBJECT

public:
    // Removes a model folder with everything in it; returns why it failed, or none.
    using FolderRemoval = std::function<std::optional<QString>(const QString& folder)>;

    // `removeFolder` is how a delete removes a folder (removeModelFolder unless a test says
    // otherwise).
    ModelManager(platform::WhisperRuntime& runtime, platform::Clock& clock, FolderRemoval removeFolder = {},
        QObject* parent = nullptr);
    ~ModelManager() override;

    // The one instance, made on first use with the program's runtime and clock.
    static ModelManager& shared();

    // The size names ("base", "large-v3_turbo", ...) whose model is on disk.
    platform::Published<QSet<QString>> downloadedModels;
    // The marker of the download the settings page shows as running: a Whisper size name,
    // or the page's own marker of another on-device download.
    platform::Published<std::optional<QString>> downloadingModel;
    // When the latest download began; kept after it ends.
    platform::Published<std::optional<QDateTime>> downloadStartTime;
    // Seconds from downloadStartTime to the latest tick of the 1 s timer; kept after the end.
    platform::Published<double> downloadElapsed {0.0};

    static QString modelName(WhisperModelSize size);
    QString modelFolder(WhisperModelSize size) const;
    // The size's folder, with no components: whether the model is there is the manager's
    // to say, from memory.
    ModelFolderPlace modelFolderPlace(WhisperModelSize size) const;

    // From memory only, so views may ask on every redraw.
    bool isDownloaded(WhisperModelSize size) const;

    // Returns once the model is on disk and usable; throws the runtime's error unchanged.
    QCoro::Task<> downloadModel(WhisperModelSize size);

    // Removes the model's folder and forgets the size. When the folder cannot be removed, the
    // reason is returned, and the size stays listed only while its folder is still complete.
    std::optional<QString> deleteModel(WhisperModelSize size);

    // The model folder's size on disk ("734 MB", "1.5 GB"), or none without a folder.
    // Walks the folder on every call.
    std::optional<QString> modelSizeText(WhisperModelSize size) const;

    // Rebuilds downloadedModels from the disk; runs when the manager is made.
    void refreshDownloadedModels();

    // Shows `marker` as the running download with a fresh elapsed readout ticking every
    // second, until endDownloadMarker(). Also used for the settings page's other downloads.
    void beginDownloadMarker(const QString& marker);
    void endDownloadMarker();

    // Redraws every view of the manager, e.g. after a change it cannot see.
    void sendChangeNotification() { emit objectWillChange(); }

    // "59s", "1m 0s", "62m 5s": whole seconds, no hour unit.
    static QString elapsedText(double seconds);
    // Decimal units: "%.0f MB" up to 1,000,000,000 bytes, "%.1f GB" above.
    static QString sizeText(qint64 bytes);
    // The sum of the sizes of the regular files anywhere under `folder`, hidden ones too
    // unless they are skipped (then also everything in hidden folders).
    enum class HiddenFiles { counted, skipped };
    static qint64 folderBytes(const QString& folder, HiddenFiles hidden = HiddenFiles::counted);

signals:
    // Sent before any published field takes a new value, and on request.
    void objectWillChange();

private:
    void startElapsedTimer();
    void stopElapsedTimer();
    void tick();

    platform::WhisperRuntime& m_runtime;
    platform::Clock& m_clock;
    FolderRemoval m_removeFolder;
    platform::ScheduledWork m_timer;
    std::vector<platform::Subscription> m_changeForwarding;
};

// One on-device model's folder and how it is judged, as plain values: a look at it needs
// nothing else, so it may run on a pool thread while the engines, their runtimes and the
// model manager go.
struct ModelFolderPlace {
    QString folder;
    // What a whole model's folder holds; none where another says whether the model is there.
    std::optional<QStringList> components;
    // Whether hidden files (and everything in hidden folders) count towards its size.
    ModelManager::HiddenFiles hiddenFiles = ModelManager::HiddenFiles::counted;

    // Whether the folder holds every component (never, without components); reads the disk.
    bool isComplete() const;
    // The folder's size on disk ("734 MB"), or none without a folder; walks the folder.
    std::optional<QString> sizeText() const;
};

}  // namespace quillorna
