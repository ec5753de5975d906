#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/ModelDownloadRow.h"

#include "platform/Published.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillorna {

class CloudKeyBlockModel;
class CloudKeyBlock;
class KeychainProvider;
class ModelManager;
class ParakeetDownloads;
class WhisperDownloads;

// The microphone, the default engine with its banner, the on-device engines' models and
// downloads, the cloud engines' models and keys, and a comparison of the engines. Showing
// the page writes no setting.
//
// The first screen (microphone, banner, default engine) is built with the page; the
// sections below it are built once the page is first shown, a few in each turn of the event
// loop, and appear together with what the disk says of the on-device models. Their
// accessors are for after lowerSectionsShown().
//
// The page does not scroll by itself: the page that holds it scrolls it, with its own
// sections, under one scroll bar.
class EngineSettingsView : public QWidget
{
    Q_OBJECT

public:
    struct Services {
        EngineSettingsModel::DeviceLister listDevices;
        const KeychainProvider& openAIKey;
        CloudKeyBlockModel* deepgramKey;
        CloudKeyBlockModel* scribeKey;
        ModelManager& models;
        // Outlives the page, like the model manager.
        ParakeetDownloads& parakeet;
    };

    using DownloadRow = ModelDownloadRow::Parts;

    // Takes the two key models over.
    EngineSettingsView(AppSettings& settings, Services services, QWidget* parent = nullptr);
    ~EngineSettingsView() override;

    const EngineSettingsModel& model() const { return m_model; }
    QComboBox* devicePicker() const { return m_devicePicker; }
    QButtonGroup* engineGroup() const { return m_engineGroup; }
    QLabel* bannerEngineLabel() const { return m_bannerEngine; }
    // Why the active engine cannot transcribe; hidden when it can.
    QLabel* bannerProblemLabel() const { return m_bannerProblem; }
    // The badge of each engine that has a section, by engine.
    QLabel* badge(STTEngineType engine) const;
    QLabel* openAIKeyLineLabel() const { return m_openAIKeyLine; }
    CloudKeyBlock* deepgramKeyBlock() const { return m_deepgramBlock; }
    CloudKeyBlock* scribeKeyBlock() const { return m_scribeBlock; }
    // What the download section of an on-device engine says when this build cannot use its
    // models; none when it can.
    QLabel* downloadsNote(STTEngineType engine) const;
    QComboBox* whisperPicker() const { return m_whisperModel; }
    const DownloadRow& whisperRow(WhisperModelSize size) const;
    QComboBox* parakeetPicker() const { return m_parakeetModel; }
    const DownloadRow& parakeetRow(ParakeetModelVersion version) const;
    QComboBox* parakeetLivePicker() const { return m_liveModel; }
    const DownloadRow& parakeetLiveRow(ParakeetRealtimeChunkSize chunkSize) const;

    // Whether the sections below the first screen are built, filled and shown.
    bool lowerSectionsShown() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMicrophone();
    QWidget* buildBanner();
    QWidget* buildDefaultEngine();
    // The on-device engines' pairs of sections: the model, then its downloads.
    QWidget* buildWhisperModel();
    QWidget* buildWhisperDownloads();
    QWidget* buildParakeetModel();
    QWidget* buildParakeetDownloads();
    QWidget* buildLiveModel();
    QWidget* buildLiveDownloads();
    QWidget* modelSection(const QString& title, STTEngineType engine, const QString& pickerTitle, QComboBox* picker,
        QLabel*& description, const QString& note);
    QWidget* downloadSection(
        const QString& title, STTEngineType engine, const QList<ModelDownloadRow*>& rows, const QString& note);
    // Shows the on-device sections from memory at once and looks at the folders anew.
    void refreshOnDevice();
    void lookAtFolders();
    // The on-device sections as the latest look at the folders found them.
    void showOnDevice();
    void refreshBadges();
    QWidget* buildOpenAI();
    QWidget* buildDeepgram(CloudKeyBlockModel* key);
    QWidget* buildScribe(CloudKeyBlockModel* key);
    QWidget* buildComparison();
    // Builds the next group of the lower sections; the last one shows them.
    void buildLowerSections();
    void showLowerSectionsWhenReady();
    QWidget* engineHeader(const QString& title, STTEngineType engine, QWidget* parent);
    void fillDevices();
    void showDevices();
    void showOpenAIKeyLine();
    void scheduleRefresh();
    void scheduleDownloadsRefresh();

    AppSettings& m_settings;
    EngineSettingsModel m_model;
    static constexpr int lowerGroups = 7;
    QWidget* m_lowerSections = nullptr;
    int m_lowerGroupsBuilt = 0;
    bool m_lowerSectionsStarted = false;
    // The key models wait here for their blocks.
    CloudKeyBlockModel* m_deepgramKey = nullptr;
    CloudKeyBlockModel* m_scribeKey = nullptr;
    QComboBox* m_devicePicker = nullptr;
    QLabel* m_bannerSeal = nullptr;
    QLabel* m_bannerEngine = nullptr;
    QLabel* m_bannerProblem = nullptr;
    QButtonGroup* m_engineGroup = nullptr;
    QList<std::pair<STTEngineType, QLabel*>> m_badges;
    ModelManager& m_models;
    WhisperDownloads& m_whisperDownloads;
    ParakeetDownloads& m_parakeetDownloads;
    QComboBox* m_whisperModel = nullptr;
    QLabel* m_whisperDescription = nullptr;
    QList<std::pair<STTEngineType, QLabel*>> m_downloadsNotes;
    std::vector<std::pair<WhisperModelSize, ModelDownloadRow*>> m_whisperRows;
    QComboBox* m_parakeetModel = nullptr;
    QLabel* m_parakeetDescription = nullptr;
    std::vector<std::pair<ParakeetModelVersion, ModelDownloadRow*>> m_parakeetRows;
    QComboBox* m_liveModel = nullptr;
    QLabel* m_liveDescription = nullptr;
    std::vector<std::pair<ParakeetRealtimeChunkSize, ModelDownloadRow*>> m_liveRows;
    QComboBox* m_openAIModel = nullptr;
    QLabel* m_openAIDescription = nullptr;
    QLabel* m_openAIKeyLine = nullptr;
    QLabel* m_openAIKeyIcon = nullptr;
    QComboBox* m_deepgramModel = nullptr;
    QLabel* m_deepgramDescription = nullptr;
    CloudKeyBlock* m_deepgramBlock = nullptr;
    CloudKeyBlock* m_scribeBlock = nullptr;
    // What the disk held of every on-device variant at the latest look that arrived.
    struct OnDeviceFolders {
        std::map<WhisperModelSize, ModelFolderLook> whisper;
        std::map<ParakeetModelVersion, ModelFolderLook> parakeet;
        std::map<ParakeetRealtimeChunkSize, ModelFolderLook> live;
    };
    std::optional<OnDeviceFolders> m_folders;
    int m_folderLooks = 0;
    bool m_building = true;
    bool m_refreshPending = false;
    bool m_downloadsRefreshPending = false;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
