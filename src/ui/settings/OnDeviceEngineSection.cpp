/*
 * Builds the two cards of an on-device engine, the variant picker and the download rows, and
 * redraws both from what the caller hands in. A choice in the picker goes out through `choose`,
 * while a row's buttons act on `Downloads` directly. Neither path updates the description, the
 * checks or the rows here: that happens on the next show(), which takes the selection and the
 * folder looks from its caller and asks `Downloads` for each row's state and error.
 */
#include "ui/settings/OnDeviceEngineSection.h"

#include "settings/RawValueEnum.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/ModelPicker.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WhisperDownloads.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

// The download card is a child of `parent`, not of this section, since the page places it as a
// section of its own. `downloads` is kept by reference and used by the rows' buttons, so it must
// outlive the section.
template <typename Variant, typename Downloads>
OnDeviceEngineSection<Variant, Downloads>::OnDeviceEngineSection(STTEngineType engine, const Texts& texts,
    Variant selected, std::function<void(Variant)> choose, Downloads& downloads, QWidget* parent)
    : EngineSection(engine, texts.modelTitle, 6, parent)
    , m_downloads(downloads)
    , m_downloadsSection(new SettingsCard(nullptr, parent))
{
    m_picker = modelPicker<Variant>(selected, std::move(choose), this);
    addPickerRow(texts.pickerTitle, m_picker);
    m_description = caption(QString(), this);
    contentLayout()->addWidget(m_description);
    if (!texts.modelNote.isEmpty()) {
        contentLayout()->addWidget(footer(texts.modelNote, this));
    }

    QVBoxLayout* layout = m_downloadsSection->contentLayout();
    layout->setSpacing(4);
    layout->addWidget(sectionTitle(texts.downloadsTitle, m_downloadsSection));
    // Said before the rows: a download of up to a few gigabytes gains nothing here.
    if (const std::optional<QString> unusable = EngineSettingsModel::downloadsNote(engine)) {
        // Stays null without a note, so callers of unusableNote() have to expect null.
        m_unusable = caption(*unusable, m_downloadsSection);
        setTextColor(m_unusable, standardColors::orange());
        layout->addWidget(m_unusable);
    }
    // One row per variant, each starting and deleting through the downloads.
    for (const Variant variant : allCases<Variant>()) {
        const ModelChoice choice = modelChoice(variant);
        auto* row = new ModelDownloadRow(choice.label, choice.description, m_downloadsSection);
        row->setSubject(modelSubject(texts.modelFamily, choice.label));
        // The variant is captured by value because the loop variable is gone by the time a button
        // is clicked. With `this` as context, the connection ends with the section.
        QObject::connect(
            row, &ModelDownloadRow::downloadClicked, this, [&downloads, variant] { downloads.startDownload(variant); });
        QObject::connect(
            row, &ModelDownloadRow::deleteClicked, this, [&downloads, variant] { downloads.deleteModel(variant); });
        QObject::connect(
            row, &ModelDownloadRow::cancelClicked, this, [&downloads, variant] { downloads.cancelDownload(variant); });
        m_rows.emplace_back(variant, row);
        layout->addWidget(row);
    }
    if (!texts.downloadsNote.isEmpty()) {
        layout->addWidget(footer(texts.downloadsNote, m_downloadsSection));
    }
}

template <typename Variant, typename Downloads>
const ModelDownloadRow::Parts& OnDeviceEngineSection<Variant, Downloads>::row(Variant wanted) const
{
    for (const auto& [variant, row] : m_rows) {
        if (variant == wanted) {
            return row->parts();
        }
    }
    // Each variant listed by allCases() has its row and is found above. Another value falls back
    // to the first row, since a reference has to be returned; front() needs at least one row.
    return m_rows.front().second->parts();
}

template <typename Variant, typename Downloads>
void OnDeviceEngineSection<Variant, Downloads>::show(Variant selected, const std::function<bool(Variant)>& isDownloaded,
    const std::map<Variant, ModelFolderLook>& folders, bool canDownload, const QString& elapsed)
{
    {
        const QSignalBlocker quiet(m_picker);
        // findData() gives -1 for a value no entry carries, which leaves the picker without a
        // choice.
        m_picker->setCurrentIndex(m_picker->findData(rawValue(selected)));
        const QIcon check(
            symbolPixmap(u"checkmark.circle.fill", 11, standardColors::green(), m_picker->devicePixelRatioF()));
        for (int index = 0; index < m_picker->count(); ++index) {
            const auto variant = fromRawValue<Variant>(m_picker->itemData(index).toString());
            // The empty icon matters as much as the check: it takes the check away from a model
            // deleted since the last call.
            m_picker->setItemIcon(index, variant && isDownloaded(*variant) ? check : QIcon());
        }
    }
    m_description->setText(modelChoice(selected).description);
    for (const auto& [variant, row] : m_rows) {
        // at() throws for a missing key, so `folders` needs an entry for each variant that has a
        // row.
        const ModelFolderLook& folder = folders.at(variant);
        const DownloadRowState state = m_downloads.state(variant, folder);
        row->setLook({state, state == DownloadRowState::ready ? readyLabelText(folder.sizeText) : QString(), elapsed,
            canDownload, m_downloads.error(variant)});
    }
}

// The member functions are defined in this file, so another variant type needs its own
// instantiation here, or the code that uses it does not link.
template class OnDeviceEngineSection<WhisperModelSize, WhisperDownloads>;
template class OnDeviceEngineSection<ParakeetModelVersion, ParakeetDownloads>;
template class OnDeviceEngineSection<ParakeetRealtimeChunkSize, ParakeetDownloads>;

}  // namespace quillorna
