/*
 * Shows the input devices in a combo box whose item data carries the device identifiers, and hands
 * the user's pick to the model. The constructor leaves the box empty; listDevices has to run once
 * to fill it, and the refresh button runs it again. The list and the stored choice stay in the
 * model, and the box is redrawn from them.
 */
#include "ui/settings/MicrophoneSection.h"

#include "ui/settings/ControlCaption.h"

#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/QuietButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

MicrophoneSection::MicrophoneSection(EngineSettingsModel& model, QWidget* parent)
    : SettingsCard(nullptr, parent)
    , m_model(model)
{
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Microphone"), this));
    auto* row = new QHBoxLayout;
    QLabel* title = settingsLabel(QStringLiteral("Input Device"), settingsFont(13), this);
    row->addWidget(title);
    m_picker = new QComboBox(this);
    captionControl(*title, *m_picker);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_picker, 1);
    layout->addLayout(row);
    layout->addWidget(caption(
        QStringLiteral("Choose which microphone Quillorna uses for recording. Changes take effect on next dictation."),
        this));
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh Devices"), this);
    makeQuiet(*refreshButton);
    refreshButton->setFont(settingsFont(11));
    layout->addWidget(refreshButton, 0, Qt::AlignLeft);
    connect(refreshButton, &QPushButton::clicked, this, &MicrophoneSection::listDevices);
    // The activated signal comes only from a choice by the user, so setting the index in code
    // never writes back to the model.
    connect(m_picker, &QComboBox::activated, this,
        [this](int row) { m_model.setDeviceChoice(m_picker->itemData(row).toString()); });
}

void MicrophoneSection::listDevices()
{
    // Until the sound server has answered the picker offers the system default only, and
    // waits disabled rather than guessing.
    m_picker->setEnabled(false);
    // Only when there is no list yet is the box filled at once, with its single default entry; on
    // a later refresh the previous entries stay readable while it is disabled.
    if (!m_model.inputDevices()) {
        showDevices();
    }
    m_model.refreshDevices(this, [this] { showDevices(); });
}

void MicrophoneSection::showDevices()
{
    // Clearing and refilling moves the current index several times; the blocker keeps those steps
    // from being signalled as changes.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("System Default"), QStringLiteral("system_default"));
    const std::optional<QList<AudioInputDevice>>& devices = m_model.inputDevices();
    for (const AudioInputDevice& device : devices.value_or(QList<AudioInputDevice>())) {
        m_picker->addItem(device.name, device.uid);
    }
    // A stored microphone that is not listed selects nothing, and stays stored.
    m_picker->setCurrentIndex(m_picker->findData(m_model.deviceChoice()));
    m_picker->setEnabled(devices.has_value());
}

void MicrophoneSection::showChoice()
{
    // Moves the selection only, leaving entries and enabled state alone. A choice without an entry
    // gives index -1, which shows no selection.
    const QSignalBlocker quiet(m_picker);
    m_picker->setCurrentIndex(m_picker->findData(m_model.deviceChoice()));
}

}  // namespace quillorna
