#pragma once

#include "platform/Published.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace quillorna {

class AppSettings;
class CustomPresetEditor;
class PresetPickerModel;
class ProfileBinding;

// The post-processing preset of a profile: a menu of the built-in presets, the user's
// custom presets and "+ New custom preset…", with what the chosen preset does below it.
class PresetPicker : public QWidget
{
    Q_OBJECT

public:
    PresetPicker(const ProfileBinding& binding, QWidget* parent = nullptr);
    ~PresetPicker() override;

    PresetPickerModel& model() const { return *m_model; }
    QComboBox* menu() const { return m_menu; }
    QLabel* instructionLabel() const { return m_instruction; }
    QToolButton* editButton() const { return m_edit; }
    // The open sheet, if any.
    CustomPresetEditor* editor() const;

    // Shows the profile and presets as stored now.
    void refresh();

private:
    void fillMenu();
    void chooseRow(int row);
    void showEditor();

    PresetPickerModel* m_model;
    QComboBox* m_menu;
    QFrame* m_box;
    QLabel* m_instruction;
    QWidget* m_instructionArea = nullptr;
    QToolButton* m_edit;
    QPointer<CustomPresetEditor> m_editor;
    platform::Subscription m_presetsSubscription;
};

}  // namespace quillorna
