#pragma once

#include "ui/settings/SettingsCard.h"

class QComboBox;

namespace quillorna {

class EngineSettingsModel;

// The engine page's Microphone section: the input device the recordings use, chosen from
// the microphones the sound server lists.
class MicrophoneSection : public SettingsCard
{
public:
    MicrophoneSection(EngineSettingsModel& model, QWidget* parent);

    QComboBox* picker() const { return m_picker; }
    // Asks the sound server for its microphones anew; the picker waits disabled meanwhile.
    void listDevices();
    // The picker on the stored choice.
    void showChoice();

private:
    void showDevices();

    EngineSettingsModel& m_model;
    QComboBox* m_picker = nullptr;
};

}  // namespace quillorna
