#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/ModelDownloadRow.h"
#include "ui/settings/OnDeviceEngineSection.h"

#include "platform/Published.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;

namespace quillorna {

class ActiveEngineBanner;
class CloudKeyBlockModel;
class CloudKeyBlock;
class DeepgramEngineSection;
class DefaultEngineChoice;
class EngineSection;
class KeychainProvider;
class MicrophoneSection;
class ModelManager;
class OpenAIEngineSection;
class ScribeEngineSection;

// The microphone, the default engine with its banner, one section for each engine that has
// settings (the on-device engines' models and downloads, the cloud engines' models and
// keys), and a comparison of the engines. Showing the page writes no setting. The page
// builds the sections, tells them what changed and looks at the on-device model folders
// for all of them at once.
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
    QComboBox* devicePicker() const;
    QButtonGroup* engineGroup() const;
    QLabel* bannerEngineLabel() const;
    // Why the active engine cannot transcribe; hidden when it can.
    QLabel* bannerProblemLabel() const;
    // The badge of each engine that has a section, by engine.
    QLabel* badge(STTEngineType engine) const;
    QLabel* openAIKeyLineLabel() const;
    CloudKeyBlock* deepgramKeyBlock() const;
    CloudKeyBlock* scribeKeyBlock() const;
    // What the download section of an on-device engine says when this build cannot use its
    // models; none when it can.
    QLabel* downloadsNote(STTEngineType engine) const;
    QComboBox* whisperPicker() const;
    const DownloadRow& whisperRow(WhisperModelSize size) const;
    QComboBox* parakeetPicker() const;
    const DownloadRow& parakeetRow(ParakeetModelVersion version) const;
    QComboBox* parakeetLivePicker() const;
    const DownloadRow& parakeetLiveRow(ParakeetRealtimeChunkSize chunkSize) const;

    // Whether the sections below the first screen are built, filled and shown.
    bool lowerSectionsShown() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Build and place the on-device engines' pairs of sections: the model, then its downloads.
    void whisperSections();
    void parakeetSections();
    void parakeetRealtimeSections();
    template <typename Sections> void addOnDeviceSections(Sections* sections);
    // Shows the on-device sections from memory at once and looks at the folders anew.
    void refreshOnDevice();
    void lookAtFolders();
    // The on-device sections as the latest look at the folders found them.
    void showOnDevice();
    void refreshBadges();
    // Builds the next group of the lower sections; the last one shows them.
    void buildLowerSections();
    void showLowerSectionsWhenReady();
    // Places the section built next at the bottom of the lower column.
    void addSection(EngineSection* section);
    void showOpenAIKeyLine();
    void scheduleRefresh();
    void scheduleDownloadsRefresh();

    AppSettings& m_settings;
    EngineSettingsModel m_model;
    static constexpr int lowerGroups = 7;
    QWidget* m_lowerSections = nullptr;
    int m_lowerGroupsBuilt = 0;
    bool m_lowerSectionsStarted = false;
    bool m_lowerSectionsMeasured = false;
    // The key models wait here for their sections.
    CloudKeyBlockModel* m_deepgramKey = nullptr;
    CloudKeyBlockModel* m_scribeKey = nullptr;
    MicrophoneSection* m_microphone = nullptr;
    ActiveEngineBanner* m_banner = nullptr;
    DefaultEngineChoice* m_defaultEngine = nullptr;
    ModelManager& m_models;
    WhisperDownloads& m_whisperDownloads;
    ParakeetDownloads& m_parakeetDownloads;
    // The engines' sections, in the page's order, as they are built.
    QList<EngineSection*> m_sections;
    WhisperSections* m_whisper = nullptr;
    ParakeetSections* m_parakeet = nullptr;
    ParakeetRealtimeSections* m_parakeetRealtime = nullptr;
    OpenAIEngineSection* m_openAI = nullptr;
    DeepgramEngineSection* m_deepgram = nullptr;
    ScribeEngineSection* m_scribe = nullptr;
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
