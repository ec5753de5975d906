// The engine page's on-device engines: Whisper, Parakeet TDT and Parakeet Live, each a pair
// of sections, shown from one look at the model folders of all three.

#include "ui/settings/EngineSettingsView.h"

#include "engines/ModelManager.h"
#include "platform/BackgroundWork.h"
#include "settings/AppSettings.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/WhisperDownloads.h"

#include <QLayout>

namespace quillorna {

namespace {

// Where every variant's model lies, asked on the main thread while the download objects
// are surely there.
template <typename Variant, typename Downloads>
std::map<Variant, ModelFolderPlace> placesOfEvery(const Downloads& downloads)
{
    std::map<Variant, ModelFolderPlace> places;
    for (const Variant variant : allCases<Variant>()) {
        places.emplace(variant, downloads.place(variant));
    }
    return places;
}

// What the disk holds at each place; needs nothing but the places.
template <typename Variant>
std::map<Variant, ModelFolderLook> lookAtEvery(const std::map<Variant, ModelFolderPlace>& places)
{
    std::map<Variant, ModelFolderLook> folders;
    for (const auto& [variant, place] : places) {
        folders.emplace(variant, lookAtFolder(place));
    }
    return folders;
}

}  // namespace

template <typename Sections> void EngineSettingsView::addOnDeviceSections(Sections* sections)
{
    addSection(sections);
    m_lowerSections->layout()->addWidget(sections->downloadsSection());
}

void EngineSettingsView::whisperSections()
{
    m_whisper = new WhisperSections(
        STTEngineType::whisper,
        {QStringLiteral("Whisper Model"), QStringLiteral("Model Size"),
            QStringLiteral("Whisper can auto-translate to English when the profile output language is set to English."),
            QStringLiteral("Model Downloads"), QString(), QStringLiteral("Whisper")},
        m_settings.selectedWhisperModel(),
        [this](WhisperModelSize model) { m_settings.setSelectedWhisperModel(model); }, m_whisperDownloads,
        m_lowerSections);
    addOnDeviceSections(m_whisper);
}

void EngineSettingsView::parakeetSections()
{
    m_parakeet = new ParakeetSections(
        STTEngineType::parakeet,
        {QStringLiteral("Parakeet Model"), QStringLiteral("Model Version"), QString(),
            QStringLiteral("Parakeet Download"),
            QStringLiteral("Parakeet transcribes in the spoken language. Use a profile with a different output "
                           "language to enable translation via DeepL or AI post-processing.")},
        m_settings.selectedParakeetModel(),
        [this](ParakeetModelVersion version) { m_settings.setSelectedParakeetModel(version); }, m_parakeetDownloads,
        m_lowerSections);
    addOnDeviceSections(m_parakeet);
}

void EngineSettingsView::parakeetRealtimeSections()
{
    m_parakeetRealtime = new ParakeetRealtimeSections(
        STTEngineType::parakeetRealtime,
        {QStringLiteral("Parakeet Live Model"), QStringLiteral("Chunk Size"), QString(),
            QStringLiteral("Parakeet Live Download"),
            QStringLiteral("English-only. ~240MB local model. Smaller and faster than Parakeet TDT v3. For "
                           "multilingual dictation, use Parakeet TDT v3 or Whisper."),
            QStringLiteral("Parakeet Live")},
        m_settings.selectedParakeetRealtimeChunkSize(),
        [this](ParakeetRealtimeChunkSize chunkSize) { m_settings.setSelectedParakeetRealtimeChunkSize(chunkSize); },
        m_parakeetDownloads, m_lowerSections);
    addOnDeviceSections(m_parakeetRealtime);
}

QLabel* EngineSettingsView::downloadsNote(STTEngineType engine) const
{
    switch (engine) {
    case STTEngineType::whisper:
        return m_whisper != nullptr ? m_whisper->unusableNote() : nullptr;
    case STTEngineType::parakeet:
        return m_parakeet != nullptr ? m_parakeet->unusableNote() : nullptr;
    case STTEngineType::parakeetRealtime:
        return m_parakeetRealtime != nullptr ? m_parakeetRealtime->unusableNote() : nullptr;
    default:
        return nullptr;
    }
}

QComboBox* EngineSettingsView::whisperPicker() const
{
    return m_whisper != nullptr ? m_whisper->picker() : nullptr;
}

QComboBox* EngineSettingsView::parakeetPicker() const
{
    return m_parakeet != nullptr ? m_parakeet->picker() : nullptr;
}

QComboBox* EngineSettingsView::parakeetLivePicker() const
{
    return m_parakeetRealtime != nullptr ? m_parakeetRealtime->picker() : nullptr;
}

const EngineSettingsView::DownloadRow& EngineSettingsView::whisperRow(WhisperModelSize size) const
{
    return m_whisper->row(size);
}

const EngineSettingsView::DownloadRow& EngineSettingsView::parakeetRow(ParakeetModelVersion version) const
{
    return m_parakeet->row(version);
}

const EngineSettingsView::DownloadRow& EngineSettingsView::parakeetLiveRow(ParakeetRealtimeChunkSize chunkSize) const
{
    return m_parakeetRealtime->row(chunkSize);
}

void EngineSettingsView::scheduleDownloadsRefresh()
{
    // The manager and the settings tell before they store: look once they have.
    if (!m_building && !m_downloadsRefreshPending) {
        m_downloadsRefreshPending = true;
        QMetaObject::invokeMethod(this, &EngineSettingsView::refreshOnDevice, Qt::QueuedConnection);
    }
}

void EngineSettingsView::refreshOnDevice()
{
    m_downloadsRefreshPending = false;
    // What memory says (the selection, the running download, its time) is shown at once;
    // the folders are tested and measured afresh off the main thread (another program may
    // have changed them, and a folder of thousands of files takes a while to measure).
    showOnDevice();
    lookAtFolders();
}

void EngineSettingsView::lookAtFolders()
{
    // Only the latest look counts: an earlier one may answer last.
    const int look = ++m_folderLooks;
    // The look owns what it reads: the page, the model manager and the runtimes may go
    // before it ends (a window closed, the program quitting).
    platform::startBackgroundWork<OnDeviceFolders>(
        this,
        [whisper = placesOfEvery<WhisperModelSize>(m_whisperDownloads),
            parakeet = placesOfEvery<ParakeetModelVersion>(m_parakeetDownloads),
            live = placesOfEvery<ParakeetRealtimeChunkSize>(m_parakeetDownloads)] {
            return OnDeviceFolders {lookAtEvery(whisper), lookAtEvery(parakeet), lookAtEvery(live)};
        },
        [this, look](OnDeviceFolders folders) {
            if (look != m_folderLooks) {
                return;
            }
            m_folders = std::move(folders);
            showOnDevice();
            showLowerSectionsWhenReady();
        });
}

void EngineSettingsView::showOnDevice()
{
    if (m_whisper == nullptr || m_parakeet == nullptr || m_parakeetRealtime == nullptr || !m_folders) {
        return;
    }
    // One on-device download at a time.
    const bool canDownload = !m_models.downloadingModel.value().has_value();
    const QString elapsed = elapsedLabelText(m_models.downloadElapsed.value());
    m_whisper->show(
        m_settings.selectedWhisperModel(), [this](WhisperModelSize size) { return m_models.isDownloaded(size); },
        m_folders->whisper, canDownload, elapsed);
    m_parakeet->show(
        m_settings.selectedParakeetModel(),
        [this](ParakeetModelVersion version) { return m_folders->parakeet.at(version).complete; }, m_folders->parakeet,
        canDownload, elapsed);
    m_parakeetRealtime->show(
        m_settings.selectedParakeetRealtimeChunkSize(),
        [this](ParakeetRealtimeChunkSize chunkSize) { return m_folders->live.at(chunkSize).complete; }, m_folders->live,
        canDownload, elapsed);
}

}  // namespace quillorna
