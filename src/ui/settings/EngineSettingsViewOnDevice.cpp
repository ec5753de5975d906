// The engine page's sections of the on-device engines: for Whisper, Parakeet TDT and
// Parakeet Live, a model picker and a download section.

#include "ui/settings/EngineSettingsView.h"

#include "engines/ModelManager.h"
#include "platform/BackgroundWork.h"
#include "settings/AppSettings.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/ModelPicker.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WhisperDownloads.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

namespace {

// One row per variant, each starting and deleting through `downloads`.
template <typename Variant, typename Downloads>
std::vector<std::pair<Variant, ModelDownloadRow*>> downloadRows(Downloads& downloads, QWidget* parent)
{
    std::vector<std::pair<Variant, ModelDownloadRow*>> rows;
    for (const Variant variant : allCases<Variant>()) {
        const ModelChoice choice = modelChoice(variant);
        auto* row = new ModelDownloadRow(choice.label, choice.description, parent);
        QObject::connect(row, &ModelDownloadRow::downloadClicked, parent,
            [&downloads, variant] { downloads.startDownload(variant); });
        QObject::connect(
            row, &ModelDownloadRow::deleteClicked, parent, [&downloads, variant] { downloads.deleteModel(variant); });
        rows.emplace_back(variant, row);
    }
    return rows;
}

template <typename Variant>
QList<ModelDownloadRow*> widgets(const std::vector<std::pair<Variant, ModelDownloadRow*>>& rows)
{
    QList<ModelDownloadRow*> list;
    for (const auto& [variant, row] : rows) {
        list.append(row);
    }
    return list;
}

template <typename Variant>
const ModelDownloadRow::Parts& rowParts(const std::vector<std::pair<Variant, ModelDownloadRow*>>& rows, Variant wanted)
{
    for (const auto& [variant, row] : rows) {
        if (variant == wanted) {
            return row->parts();
        }
    }
    return rows.front().second->parts();
}

// The picker on the selected variant with a green check at every variant on disk.
template <typename Variant, typename Downloaded>
void showPicker(QComboBox* picker, QLabel* description, Variant selected, const Downloaded& isDownloaded)
{
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(picker->findData(rawValue(selected)));
    description->setText(modelChoice(selected).description);
    const QIcon check(symbolPixmap(u"checkmark.circle.fill", 11, standardColors::green(), picker->devicePixelRatioF()));
    for (int index = 0; index < picker->count(); ++index) {
        const auto variant = fromRawValue<Variant>(picker->itemData(index).toString());
        picker->setItemIcon(index, variant && isDownloaded(*variant) ? check : QIcon());
    }
}

template <typename Variant, typename Downloads>
void showRows(const std::vector<std::pair<Variant, ModelDownloadRow*>>& rows, const Downloads& downloads,
    const std::map<Variant, ModelFolderLook>& folders, bool canDownload, const QString& elapsed)
{
    for (const auto& [variant, row] : rows) {
        const ModelFolderLook& folder = folders.at(variant);
        const DownloadRowState state = downloads.state(variant, folder);
        row->setLook({state, state == DownloadRowState::ready ? readyLabelText(folder.sizeText) : QString(), elapsed,
            canDownload, downloads.error(variant)});
    }
}

// Every variant's folder, from the disk.
template <typename Variant, typename Downloads>
std::map<Variant, ModelFolderLook> lookAtEvery(const Downloads& downloads)
{
    std::map<Variant, ModelFolderLook> folders;
    for (const Variant variant : allCases<Variant>()) {
        folders.emplace(variant, downloads.lookAt(variant));
    }
    return folders;
}

}  // namespace

QWidget* EngineSettingsView::modelSection(const QString& title, STTEngineType engine, const QString& pickerTitle,
    QComboBox* picker, QLabel*& description, const QString& note)
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(engineHeader(title, engine, card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(pickerTitle, settingsFont(13), card));
    picker->setParent(card);
    row->addWidget(picker, 1);
    layout->addLayout(row);
    description = caption(QString(), card);
    layout->addWidget(description);
    if (!note.isEmpty()) {
        layout->addWidget(footer(note, card));
    }
    return card;
}

QWidget* EngineSettingsView::downloadSection(
    const QString& title, STTEngineType engine, const QList<ModelDownloadRow*>& rows, const QString& note)
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(4);
    layout->addWidget(sectionTitle(title, card));
    // Said before the rows: a download of up to a few gigabytes gains nothing here.
    if (const std::optional<QString> unusable = EngineSettingsModel::downloadsNote(engine)) {
        QLabel* warning = caption(*unusable, card);
        setTextColor(warning, standardColors::orange());
        m_downloadsNotes.append({engine, warning});
        layout->addWidget(warning);
    }
    for (ModelDownloadRow* row : rows) {
        row->setParent(card);
        layout->addWidget(row);
    }
    if (!note.isEmpty()) {
        layout->addWidget(footer(note, card));
    }
    return card;
}

QWidget* EngineSettingsView::buildWhisperModel()
{
    m_whisperModel = modelPicker<WhisperModelSize>(
        m_settings.selectedWhisperModel(),
        [this](WhisperModelSize model) { m_settings.setSelectedWhisperModel(model); }, this);
    return modelSection(QStringLiteral("Whisper Model"), STTEngineType::whisper, QStringLiteral("Model Size"),
        m_whisperModel, m_whisperDescription,
        QStringLiteral("Whisper can auto-translate to English when the profile output language is set to English."));
}

QWidget* EngineSettingsView::buildWhisperDownloads()
{
    m_whisperRows = downloadRows<WhisperModelSize>(m_whisperDownloads, this);
    return downloadSection(
        QStringLiteral("Model Downloads"), STTEngineType::whisper, widgets(m_whisperRows), QString());
}

QWidget* EngineSettingsView::buildParakeetModel()
{
    m_parakeetModel = modelPicker<ParakeetModelVersion>(
        m_settings.selectedParakeetModel(),
        [this](ParakeetModelVersion version) { m_settings.setSelectedParakeetModel(version); }, this);
    return modelSection(QStringLiteral("Parakeet Model"), STTEngineType::parakeet, QStringLiteral("Model Version"),
        m_parakeetModel, m_parakeetDescription, QString());
}

QWidget* EngineSettingsView::buildParakeetDownloads()
{
    m_parakeetRows = downloadRows<ParakeetModelVersion>(m_parakeetDownloads, this);
    return downloadSection(QStringLiteral("Parakeet Download"), STTEngineType::parakeet, widgets(m_parakeetRows),
        QStringLiteral("Parakeet transcribes in the spoken language. Use a profile with a different output language "
                       "to enable translation via DeepL or AI post-processing."));
}

QWidget* EngineSettingsView::buildLiveModel()
{
    m_liveModel = modelPicker<ParakeetRealtimeChunkSize>(
        m_settings.selectedParakeetRealtimeChunkSize(),
        [this](ParakeetRealtimeChunkSize chunkSize) { m_settings.setSelectedParakeetRealtimeChunkSize(chunkSize); },
        this);
    return modelSection(QStringLiteral("Parakeet Live Model"), STTEngineType::parakeetRealtime,
        QStringLiteral("Chunk Size"), m_liveModel, m_liveDescription, QString());
}

QWidget* EngineSettingsView::buildLiveDownloads()
{
    m_liveRows = downloadRows<ParakeetRealtimeChunkSize>(m_parakeetDownloads, this);
    return downloadSection(QStringLiteral("Parakeet Live Download"), STTEngineType::parakeetRealtime,
        widgets(m_liveRows),
        QStringLiteral("English-only. ~240MB local model. Smaller and faster than Parakeet TDT v3. For multilingual "
                       "dictation, use Parakeet TDT v3 or Whisper."));
}

QLabel* EngineSettingsView::downloadsNote(STTEngineType engine) const
{
    for (const auto& [noteEngine, label] : m_downloadsNotes) {
        if (noteEngine == engine) {
            return label;
        }
    }
    return nullptr;
}

const EngineSettingsView::DownloadRow& EngineSettingsView::whisperRow(WhisperModelSize size) const
{
    return rowParts(m_whisperRows, size);
}

const EngineSettingsView::DownloadRow& EngineSettingsView::parakeetRow(ParakeetModelVersion version) const
{
    return rowParts(m_parakeetRows, version);
}

const EngineSettingsView::DownloadRow& EngineSettingsView::parakeetLiveRow(ParakeetRealtimeChunkSize chunkSize) const
{
    return rowParts(m_liveRows, chunkSize);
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
    platform::startBackgroundWork<OnDeviceFolders>(
        this,
        [&whisper = m_whisperDownloads, &parakeet = m_parakeetDownloads] {
            return OnDeviceFolders {lookAtEvery<WhisperModelSize>(whisper), lookAtEvery<ParakeetModelVersion>(parakeet),
                lookAtEvery<ParakeetRealtimeChunkSize>(parakeet)};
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
    if (m_whisperModel == nullptr || m_parakeetModel == nullptr || m_liveModel == nullptr || !m_folders) {
        return;
    }
    showPicker(m_whisperModel, m_whisperDescription, m_settings.selectedWhisperModel(),
        [this](WhisperModelSize size) { return m_models.isDownloaded(size); });
    showPicker(m_parakeetModel, m_parakeetDescription, m_settings.selectedParakeetModel(),
        [this](ParakeetModelVersion version) { return m_folders->parakeet.at(version).complete; });
    showPicker(m_liveModel, m_liveDescription, m_settings.selectedParakeetRealtimeChunkSize(),
        [this](ParakeetRealtimeChunkSize chunkSize) { return m_folders->live.at(chunkSize).complete; });

    // One on-device download at a time.
    const bool canDownload = !m_models.downloadingModel.value().has_value();
    const QString elapsed = elapsedLabelText(m_models.downloadElapsed.value());
    showRows(m_whisperRows, m_whisperDownloads, m_folders->whisper, canDownload, elapsed);
    showRows(m_parakeetRows, m_parakeetDownloads, m_folders->parakeet, canDownload, elapsed);
    showRows(m_liveRows, m_parakeetDownloads, m_folders->live, canDownload, elapsed);
}

}  // namespace quillorna
