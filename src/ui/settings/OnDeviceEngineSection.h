#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/EngineSection.h"
#include "ui/settings/ModelDownloadRow.h"
#include "ui/settings/ModelDownloadState.h"

#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;

namespace quillorna {

class ParakeetDownloads;
class WhisperDownloads;

// An on-device engine's pair of sections on the engine page: this, the model section, where
// the user picks the variant the engine loads, and its download section, one row per
// variant with its state on disk, started and deleted through `Downloads`, which the page
// places right under it. What the disk holds is looked at by the page (once for every
// engine) and handed to show().
template <typename Variant, typename Downloads> class OnDeviceEngineSection : public EngineSection
{
public:
    struct Texts {
        QString modelTitle;
        QString pickerTitle;
        // Under the model section's description; none when empty.
        QString modelNote;
        QString downloadsTitle;
        // After the download rows; none when empty.
        QString downloadsNote;
        // Put before a variant's label where the label alone does not say whose model it is
        // ("Whisper" for "Small"), so that each row's buttons name the model they act on.
        QString modelFamily;
    };

    OnDeviceEngineSection(STTEngineType engine, const Texts& texts, Variant selected,
        std::function<void(Variant)> choose, Downloads& downloads, QWidget* parent);

    SettingsCard* downloadsSection() const { return m_downloadsSection; }
    QComboBox* picker() const { return m_picker; }
    // Before the rows: that this build cannot use the models; none when it can.
    QLabel* unusableNote() const { return m_unusable; }
    const ModelDownloadRow::Parts& row(Variant variant) const;

    // The picker on `selected` with a green check at every variant `isDownloaded` names, and
    // each row as `folders` found its variant; `canDownload` while no on-device download runs.
    void show(Variant selected, const std::function<bool(Variant)>& isDownloaded,
        const std::map<Variant, ModelFolderLook>& folders, bool canDownload, const QString& elapsed);

private:
    Downloads& m_downloads;
    SettingsCard* m_downloadsSection = nullptr;
    QComboBox* m_picker = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_unusable = nullptr;
    std::vector<std::pair<Variant, ModelDownloadRow*>> m_rows;
};

extern template class OnDeviceEngineSection<WhisperModelSize, WhisperDownloads>;
extern template class OnDeviceEngineSection<ParakeetModelVersion, ParakeetDownloads>;
extern template class OnDeviceEngineSection<ParakeetRealtimeChunkSize, ParakeetDownloads>;

using WhisperSections = OnDeviceEngineSection<WhisperModelSize, WhisperDownloads>;
using ParakeetSections = OnDeviceEngineSection<ParakeetModelVersion, ParakeetDownloads>;
using ParakeetRealtimeSections = OnDeviceEngineSection<ParakeetRealtimeChunkSize, ParakeetDownloads>;

}  // namespace quillorna
