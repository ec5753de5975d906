#pragma once

#include "ui/settings/DictationPageModel.h"
#include "ui/settings/HotkeyRecorderSlot.h"

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace quillorna {

class AppSettings;
class ShortcutRow;
class TextDelivery;

// The Dictation page: a header, the engine settings page, and the Hotkey, Clipboard,
// Appearance, Permissions and Version cards in one scrolling column. The cards stand below
// the first screen: they are built once the page is shown, and their accessors are for
// after cardsShown().
class DictationSettingsView : public QWidget
{
    Q_OBJECT

public:
    // Builds the engine settings page for the page's top; none leaves its place empty.
    using EnginePageFactory = std::function<QWidget*(AppSettings& settings)>;

    DictationSettingsView(AppSettings& settings, platform::NotificationCenter& notifications,
        TextDelivery& accessibility, EnginePageFactory enginePage = {}, ShortcutRegistration shortcutRegistration = {},
        QWidget* parent = nullptr);
    ~DictationSettingsView() override;

    DictationPageModel& model() { return m_model; }
    bool cardsShown() const;
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QCheckBox* globeToggle() const { return m_globe; }
    QLabel* shortcutChip() const { return m_chip; }
    QPushButton* changeButton() const { return m_change; }
    // The recorder while it is on screen, else nothing.
    HotkeyRecorderView* recorder() const { return m_recorderSlot->recorder(); }
    QLabel* hotkeyErrorLabel() const { return m_hotkeyError; }
    QComboBox* modePicker() const { return m_mode; }
    QLabel* holdCaption() const { return m_holdCaption; }
    QCheckBox* keepInClipboardToggle() const { return m_keep; }
    QWidget* delayControls() const { return m_delayControls; }
    QSlider* delaySlider() const { return m_slider; }
    QLabel* delayLabel() const { return m_delayLabel; }
    QButtonGroup* themeButtons() const { return m_theme; }
    QCheckBox* showInDockToggle() const { return m_dock; }
    QLabel* trayOnlyNotice() const { return m_trayOnly; }
    QPushButton* grantAccessButton() const { return m_grant; }
    QLabel* versionLabel() const { return m_version; }

protected:
    void showEvent(QShowEvent* event) override;
    // Tab follows the page as it is drawn, however late its parts were built; the scroll
    // area then brings the control that has the focus into view.
    bool focusNextPrevChild(bool next) override;

private:
    void buildCards();
    bool cardsBuilt() const;
    QWidget* buildHotkeyCard();
    QWidget* buildClipboardCard();
    QWidget* buildAppearanceCard();
    QWidget* buildPermissionsCard(TextDelivery& accessibility);
    QWidget* buildVersionCard();
    void refreshHotkey();
    void refreshClipboard();
    void refreshAppearance();

    AppSettings& m_settings;
    TextDelivery& m_accessibility;
    DictationPageModel m_model;
    static constexpr int cardCount = 5;
    QWidget* m_cards = nullptr;
    bool m_cardsStarted = false;
    QScrollArea* m_scrollArea = nullptr;
    QCheckBox* m_globe = nullptr;
    QLabel* m_globeCaption = nullptr;
    ShortcutRow* m_shortcutRow = nullptr;
    QLabel* m_chip = nullptr;
    QPushButton* m_change = nullptr;
    HotkeyRecorderSlot* m_recorderSlot = nullptr;
    QLabel* m_hotkeyError = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_holdCaption = nullptr;
    QCheckBox* m_keep = nullptr;
    QWidget* m_delayControls = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_delayLabel = nullptr;
    QButtonGroup* m_theme = nullptr;
    QCheckBox* m_dock = nullptr;
    QLabel* m_trayOnly = nullptr;
    QPushButton* m_grant = nullptr;
    QLabel* m_version = nullptr;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna

namespace quillorna {

// The page on the program's shared objects. The engine page and the shortcut service are
// handed in by whoever has them; without the engine page its place stays empty, without the
// service every recorded shortcut is stored.
QWidget* makeDictationSettingsPage(AppSettings& settings, DictationSettingsView::EnginePageFactory enginePage = {},
    ShortcutRegistration shortcutRegistration = {});

}  // namespace quillorna
