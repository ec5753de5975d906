/*
 * Declares the editor widget that ProfileSettingsView shows for the selected profile. The controls
 * read and write through m_model, while the raw pointers refer to child widgets set once during
 * construction and owned by their Qt parents. Only the cards come and go later, as the profile's
 * rules change. refresh() brings everything up to date at once; scheduleRefresh() puts that off to
 * the event loop.
 */
#pragma once

#include "ui/ai-profiles/AppGroupCard.h"
#include "ui/ai-profiles/ProfileDetailModel.h"

#include "platform/Published.h"

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace quillorna {

class PresetPicker;
class StatusBadge;

// The editor of one profile: name, the applications and contacts that choose it, its
// engine, the spoken and written languages with the translation path, and post-processing.
// Every control writes the profile at once; everything shown follows the stored profile.
class ProfileDetailView : public QScrollArea
{
    Q_OBJECT

public:
    ProfileDetailView(ProfileBinding binding, const TextTranslator& translator, platform::Workspace& workspace,
        ApplicationChooser chooseApplication, QWidget* parent = nullptr);
    ~ProfileDetailView() override;

    const ProfileDetailModel& model() const { return m_model; }
    QLineEdit* nameField() const { return m_name; }
    // The cards from top to bottom, as of the last refresh.
    QList<AppGroupCard*> cards() const;
    QToolButton* addAppButton() const { return m_addApp; }
    QComboBox* enginePicker() const { return m_engine; }
    QComboBox* inputPicker() const { return m_input; }
    QComboBox* outputPicker() const { return m_output; }
    // The text inside the row m_path. The row is what gets hidden, so the label's own isHidden()
    // doesn't tell whether a path is shown.
    QLabel* translationPathLabel() const { return m_pathText; }
    QWidget* backendLine() const { return m_backendLine; }
    StatusBadge* backendBadge() const { return m_backend; }
    QCheckBox* liveTranslationToggle() const { return m_live; }
    QCheckBox* aiToggle() const { return m_ai; }
    PresetPicker* presetPicker() const { return m_presetPicker; }
    // Hidden and shown through its parent row, as is the warning below.
    QLabel* defaultNote() const { return m_defaultNote; }
    QLabel* noApplicationWarning() const { return m_warning; }

    // Shows the profile and settings as stored now.
    void refresh();

private:
    QWidget* buildProfileBox();
    QWidget* buildDetectionBox();
    QWidget* buildEngineBox();
    QWidget* buildInputBox();
    QWidget* buildOutputBox();
    QWidget* buildAIBox();
    void refreshCards(const Profile& profile);
    void scheduleRefresh();

    ProfileDetailModel m_model;
    // Held by reference and passed to each new card, so it must outlive the view.
    platform::Workspace& m_workspace;
    ApplicationChooser m_chooseApplication;

    QLineEdit* m_name = nullptr;
    QLabel* m_defaultNote = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    // Cards by group ID. refreshCards() deletes a card together with its entry, so no pointer here
    // is left dangling.
    QHash<QString, AppGroupCard*> m_cards;
    // The keys of m_cards in the order shown.
    QList<QString> m_cardOrder;
    QToolButton* m_addApp = nullptr;
    QLabel* m_warning = nullptr;
    QComboBox* m_engine = nullptr;
    QLabel* m_overrideCaption = nullptr;
    QComboBox* m_input = nullptr;
    QLabel* m_inputCaption = nullptr;
    QComboBox* m_output = nullptr;
    QWidget* m_path = nullptr;
    QLabel* m_pathIcon = nullptr;
    QLabel* m_pathText = nullptr;
    QWidget* m_backendLine = nullptr;
    StatusBadge* m_backend = nullptr;
    QCheckBox* m_live = nullptr;
    QCheckBox* m_ai = nullptr;
    QWidget* m_presetSection = nullptr;
    PresetPicker* m_presetPicker = nullptr;
    // True from the queueing of a refresh until one starts.
    bool m_refreshPending = false;
    // The callbacks behind these capture `this`. As the last member it is destroyed first, while
    // the members the callbacks use still exist.
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
