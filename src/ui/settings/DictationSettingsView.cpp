/*
 * Builds the Dictation page in two stages and keeps its controls in step with the stored settings.
 * The constructor sets up the scroll area, the heading and the optional engine page, then
 * subscribes to the settings and the model; the first show starts buildCards(), which adds one
 * card per pass and reveals them together at the end. A control's signal writes through m_model or
 * straight to the settings, the observer that this wakes queues a refresh, and the refresh copies
 * the stored values back into the widgets. The refreshes do nothing until the last card is in
 * place, because they use widgets from the cards without null checks.
 */
#include "ui/settings/DictationSettingsView.h"

#include "pipeline/AccessibilityService.h"
#include "pipeline/DictationCollaborators.h"
#include "platform/AppVersion.h"
#include "platform/KeyboardCapture.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "ui/settings/BelowFirstScreen.h"
#include "ui/settings/ChoiceAccessibility.h"
#include "ui/settings/ControlCaption.h"
#include "ui/settings/HotkeyRecorderSlot.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/ShortcutText.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WheelGuard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int enginePageMinimumHeight = 600;

// The label has no parent here; it gets one when the caller's layout, already set on a widget,
// takes it in.
QLabel* sectionTitle(const QString& text)
{
    auto* title = new QLabel(text);
    title->setFont(settingsFont(13, QFont::Bold));
    return title;
}

// Word wrap lets a long sentence grow downwards, which the page needs because its scroll area has
// no horizontal bar.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(settingsFont(11));
    label->setWordWrap(true);
    setSecondaryForeground(label);
    return label;
}

// A card whose content is a column with the given spacing.
std::pair<SettingsCard*, QVBoxLayout*> card(int spacing)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // The column is handed back so the caller can go on filling the content after the card has
    // been made around it. It stays the layout of that content, which is why buildHotkeyCard() can
    // reach the content through column->parentWidget().
    return {new SettingsCard(content), column};
}

}  // namespace

// The settings, the notification center and the text delivery are kept as references, here or in
// the model, so they must outlive the page. No card exists when the constructor returns: the card
// accessors return null, and recorder() must not be called yet because it goes through the slot.
DictationSettingsView::DictationSettingsView(AppSettings& settings, platform::NotificationCenter& notifications,
    TextDelivery& accessibility, EnginePageFactory enginePage, ShortcutRegistration shortcutRegistration,
    QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_accessibility(accessibility)
    , m_model(settings, notifications, std::move(shortcutRegistration))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea;
    // The column follows the width of the viewport, so captions wrap to the space there is. With
    // the horizontal bar switched off below, anything wider would be out of reach.
    m_scrollArea->setWidgetResizable(true);
    guardWheel(m_scrollArea);
    keepFocusInView(m_scrollArea);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scrollArea);

    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    // Handed over empty: the scroll area measures what it is given, and the page is measured
    // anyway once it is laid out for showing.
    m_scrollArea->setWidget(column);

    addPageHeading(stack, QStringLiteral("Dictation"),
        QStringLiteral("Microphone, engine, shortcut, clipboard, and appearance."), column);

    // The engine settings page stands here once it exists.
    if (enginePage) {
        // The factory returns a page without a place in this window; adding it to the stack makes
        // it a child of the column, which then owns it.
        QWidget* engines = enginePage(settings);
        engines->setMinimumHeight(enginePageMinimumHeight);
        stack->addWidget(engines);
    }
    // Filled after the page is shown, and hidden (not laid out) until then.
    m_cards = belowFirstScreenColumn(column);
    stack->addWidget(m_cards);
    // The stretch takes up spare height, so on a tall window the engine page and the cards stay at
    // the top instead of being spread out.
    stack->addStretch(1);

    // Observers run before a value is stored: each refresh waits for the main loop's turn
    // that follows it, where the settings already hold the new value.
    const auto later = [this](void (DictationSettingsView::*refresh)()) {
        // The observed value is ignored, since each refresh reads the settings afresh. Several
        // changes in one turn therefore queue several refreshes that all show the same final
        // state. Qt drops a queued call when its receiver is destroyed, so a change just before
        // the page closes does not reach a dead page.
        return [this, refresh](const auto&) { QMetaObject::invokeMethod(this, refresh, Qt::QueuedConnection); };
    };
    // The subscriptions sit in the member declared last, so they are dropped first on destruction,
    // before the model whose values some of them watch.
    m_subscriptions.push_back(m_settings.observeUseGlobeKey(later(&DictationSettingsView::refreshHotkey)));
    m_subscriptions.push_back(m_settings.observeGlobalHotkey(later(&DictationSettingsView::refreshHotkey)));
    m_subscriptions.push_back(m_settings.observeDictationMode(later(&DictationSettingsView::refreshHotkey)));
    m_subscriptions.push_back(m_settings.observeKeepInClipboard(later(&DictationSettingsView::refreshClipboard)));
    m_subscriptions.push_back(m_settings.observeClipboardRestoreDelay(later(&DictationSettingsView::refreshClipboard)));
    m_subscriptions.push_back(m_settings.observeAppearance(later(&DictationSettingsView::refreshAppearance)));
    m_subscriptions.push_back(m_settings.observeShowInDock(later(&DictationSettingsView::refreshAppearance)));
    // Recording state and the two error sentences live in the model and not in the settings, so
    // the page has to watch them separately to redraw the shortcut row.
    m_subscriptions.push_back(m_model.isRecordingHotkey.subscribe(later(&DictationSettingsView::refreshHotkey)));
    m_subscriptions.push_back(m_model.hotkeyError.subscribe(later(&DictationSettingsView::refreshHotkey)));
    m_subscriptions.push_back(m_model.refusedKey.subscribe(later(&DictationSettingsView::refreshHotkey)));
}

// Child widgets are deleted by the QWidget base, after the members of this class, so the slot
// outlives m_model and its callbacks would reach a destroyed object. The slot is null when the
// page goes away before the Hotkey card was built.
DictationSettingsView::~DictationSettingsView()
{
    // Where the page is a window of its own, that window closes only after the model is
    // gone: a recording still under way would tell the model of the closing.
    if (m_recorderSlot) {
        m_recorderSlot->setRecording(false);
    }
}

// A page can be shown many times, for instance after switching tabs, but the cards are built once.
// The flag is set before the work is scheduled, so a second show while the cards are still being
// built does not start another chain.
void DictationSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_cardsStarted) {
        m_cardsStarted = true;
        buildBelowFirstScreen(this, [this] { buildCards(); });
    }
}

// The reading order is worked out again before the focus moves, so cards added since the last Tab
// press are already in their place in the chain.
bool DictationSettingsView::focusNextPrevChild(bool next)
{
    followReadingOrder(m_scrollArea->widget());
    return QWidget::focusNextPrevChild(next);
}

void DictationSettingsView::buildCards()
{
    // One card at a time.
    auto* cards = static_cast<QVBoxLayout*>(m_cards->layout());
    // The number of cards already in the layout picks the next one: 0 builds Hotkey, 1 Clipboard,
    // and 4 falls to the default and builds Version. Nothing but cards may be added to this
    // layout, or the sequence and cardsBuilt() go wrong. A new card needs its own case and a
    // higher cardCount.
    switch (cards->count()) {
    case 0:
        cards->addWidget(buildHotkeyCard());
        break;
    case 1:
        cards->addWidget(buildClipboardCard());
        break;
    case 2:
        cards->addWidget(buildAppearanceCard());
        break;
    case 3:
        cards->addWidget(buildPermissionsCard(m_accessibility));
        break;
    default:
        cards->addWidget(buildVersionCard());
        break;
    }
    // After the fourth card the count is 4, below 5, so one more pass is scheduled; after the
    // fifth the method goes on to the refreshes.
    if (cards->count() < cardCount) {
        buildBelowFirstScreen(this, [this] { buildCards(); });
        return;
    }
    // The refreshes come after the last card because they return early while cardsBuilt() is
    // false, and before show() so that the cards first appear with their stored values. This also
    // catches up on changes made while the cards were being built.
    refreshHotkey();
    refreshClipboard();
    refreshAppearance();
    m_cards->show();
    followReadingOrder(m_scrollArea->widget());
}

// True from the moment the fifth card is added, which is slightly earlier than cardsShown().
bool DictationSettingsView::cardsBuilt() const
{
    return m_cards->layout()->count() == cardCount;
}

// isHidden() tells whether the column itself was hidden, not whether it can be seen, so this stays
// true when the page or its window is hidden later.
bool DictationSettingsView::cardsShown() const
{
    return !m_cards->isHidden();
}

// Only creates and connects the widgets. Their values, and which of the captions and rows are
// visible, come from refreshHotkey() once all cards exist.
QWidget* DictationSettingsView::buildHotkeyCard()
{
    auto [hotkeyCard, column] = card(12);
    column->addWidget(sectionTitle(QStringLiteral("Hotkey")));
    m_globe = new QCheckBox(QStringLiteral("Use Right Control key"));
    column->addWidget(m_globe);
    m_globeCaption
        = caption(QStringLiteral("Press and let go of the Right Control key on its own to control dictation."));
    column->addWidget(m_globeCaption);

    m_shortcutRow = new ShortcutRow;
    // The chip and the button belong to the row; the page keeps the pointers for its accessors and
    // for the connection below.
    m_chip = m_shortcutRow->chip();
    m_change = m_shortcutRow->changeButton();
    column->addWidget(m_shortcutRow);

    // Right under the chip. Full red, not the faded colour of the captions around it.
    m_hotkeyError = settingsErrorCaption();
    column->addWidget(m_hotkeyError);

    // The recorder draws nothing and the chip already says a shortcut is awaited: it stands
    // in the card without taking room in its column, so no empty gap opens while it records.
    m_recorderSlot
        = new HotkeyRecorderSlot([this](std::uint32_t keyCode, std::uint32_t modifiers,
                                     const QString& display) { m_model.recordHotkey(keyCode, modifiers, display); },
            platform::KeyboardCapture::shared(), column->parentWidget());
    m_recorderSlot->setFixedSize(0, 0);
    m_recorderSlot->setRecorderHeight(0);
    m_recorderSlot->setOnRefuse([this](const QString& sentence) { m_model.refuseKey(sentence); });
    m_recorderSlot->setOnCancel([this] { m_model.cancelRecording(); });
    // m_change must already be set here, so the shortcut row has to be built before the recorder
    // slot.
    m_recorderSlot->setFocusReturn(m_change);

    column->addWidget(settingsDivider());
    auto* modeRow = new QHBoxLayout;
    auto* modeCaption = new QLabel(QStringLiteral("Dictation mode"));
    modeRow->addWidget(modeCaption);
    modeRow->addStretch(1);
    m_mode = new QComboBox;
    captionControl(*modeCaption, *m_mode);
    for (const DictationMode mode : {DictationMode::toggle, DictationMode::holdToTalk}) {
        // The mode travels as item data, and both the write below and refreshHotkey() go by that
        // data. The order of the entries can change without touching either.
        m_mode->addItem(mode == DictationMode::toggle ? QStringLiteral("Toggle (press to start, press to stop)")
                                                      : QStringLiteral("Hold to Talk (hold key, release to stop)"),
            int(mode));
    }
    modeRow->addWidget(m_mode);
    column->addLayout(modeRow);
    m_holdCaption = caption(
        QStringLiteral("Hold the key while speaking. Dictation stops when you release. Best with the Right Control "
                       "key."));
    column->addWidget(m_holdCaption);

    // toggled also fires on setChecked() from code, so refreshHotkey() has to block this signal or
    // a refresh would write the setting again.
    connect(m_globe, &QCheckBox::toggled, this, [this](bool on) { m_model.setUseGlobeKey(on); });
    connect(m_change, &QPushButton::clicked, this, [this] { m_model.toggleRecording(); });
    // activated fires only when the user picks an entry, so refreshHotkey() can set the current
    // index without blocking signals.
    connect(m_mode, &QComboBox::activated, this,
        [this](int index) { m_model.setDictationMode(DictationMode(m_mode->itemData(index).toInt())); });
    return hotkeyCard;
}

QWidget* DictationSettingsView::buildClipboardCard()
{
    auto [clipboardCard, column] = card(12);
    column->addWidget(sectionTitle(QStringLiteral("Clipboard")));
    m_keep = new QCheckBox(QStringLiteral("Keep transcription in clipboard"));
    column->addWidget(m_keep);
    column->addWidget(caption(QStringLiteral(
        "When enabled, the transcribed (or translated) text stays in your clipboard after delivery so you can paste "
        "it again. When disabled, the previous clipboard content is restored.")));

    // The divider, label, slider and caption share one widget so that refreshClipboard() can hide
    // them together while the text is kept in the clipboard.
    m_delayControls = new QWidget;
    auto* delay = new QVBoxLayout(m_delayControls);
    delay->setContentsMargins(0, 0, 0, 0);
    delay->setSpacing(4);
    delay->addWidget(settingsDivider());
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(new QLabel(QStringLiteral("Paste delay:")));
    labelRow->addStretch(1);
    m_delayLabel = new QLabel;
    m_delayLabel->setFont(settingsMonospaceFont(12));
    setSecondaryForeground(m_delayLabel);
    labelRow->addWidget(m_delayLabel);
    delay->addLayout(labelRow);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setAccessibleName(QStringLiteral("Paste delay"));
    // The slider counts steps of 0.05 s, not seconds: 3 stands for 0.15 s and 60 for 3.0 s.
    m_slider->setRange(DictationPageModel::minimumDelaySteps, DictationPageModel::maximumDelaySteps);
    m_slider->setSingleStep(1);
    // Qt's default page step is 10, which would be a jump of half a second here; with 1, the page
    // keys move by 0.05 s as the arrow keys do.
    m_slider->setPageStep(1);
    delay->addWidget(m_slider);
    delay->addWidget(caption(QStringLiteral("Increase for VMs and remote desktop apps. Default: 150ms.")));
    column->addWidget(m_delayControls);

    connect(m_keep, &QCheckBox::toggled, this, [this](bool keep) {
        // A toggle that agrees with the stored value writes nothing, so observers are woken only
        // by a real change.
        if (keep != m_settings.keepInClipboard()) {
            m_settings.setKeepInClipboard(keep);
        }
    });
    // Only a move by the user writes: showing the page keeps a stored value off the steps.
    connect(m_slider, &QSlider::valueChanged, this, [this](int steps) { m_model.setDelayFromSlider(steps); });
    return clipboardCard;
}

QWidget* DictationSettingsView::buildAppearanceCard()
{
    auto [appearanceCard, column] = card(12);
    column->addWidget(sectionTitle(QStringLiteral("Appearance")));
    auto* themeRow = new QHBoxLayout;
    themeRow->addWidget(new QLabel(QStringLiteral("Theme")));
    themeRow->addStretch(1);
    // The group is no widget and has no place in a layout, so the page is its parent and it lives
    // as long as the page does.
    m_theme = new QButtonGroup(this);
    m_theme->setExclusive(true);
    // The three stand in one group a screen reader names, as the label beside them does.
    auto* themeChoice = new QWidget;
    themeChoice->setAccessibleName(QStringLiteral("Theme"));
    auto* themeButtons = new QHBoxLayout(themeChoice);
    themeButtons->setContentsMargins(0, 0, 0, 0);
    themeButtons->setSpacing(column->spacing());
    const std::pair<AppearanceMode, const char*> modes[]
        = {{AppearanceMode::system, "System"}, {AppearanceMode::light, "Light"}, {AppearanceMode::dark, "Dark"}};
    for (const auto& [mode, text] : modes) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        exposeAsChoice(*button, ChoiceRole::option);
        styleAsSegment(button);
        // The mode's number serves as the button's id: idClicked hands it back below, and
        // refreshAppearance() finds the button to check by it.
        m_theme->addButton(button, int(mode));
        themeButtons->addWidget(button);
    }
    themeRow->addWidget(themeChoice);
    column->addLayout(themeRow);
    column->addWidget(caption(QStringLiteral(
        "System follows your desktop's appearance setting. Light or Dark overrides it for Quillorna only.")));
    column->addWidget(settingsDivider());
    m_dock = new QCheckBox(QStringLiteral("Show in task bar"));
    column->addWidget(m_dock);
    column->addWidget(caption(QStringLiteral("When enabled, Quillorna appears in the task bar. When disabled, "
                                             "Quillorna runs only in the system tray.")));
    m_trayOnly = new QLabel(
        QStringLiteral("ⓘ Quillorna is tray only. Use its waveform icon in the system tray to open Settings."));
    m_trayOnly->setFont(settingsFont(11));
    m_trayOnly->setWordWrap(true);
    setTextColor(m_trayOnly, standardColors::orange());
    column->addWidget(m_trayOnly);

    // idClicked follows a click and not a setChecked() from code. Clicking the theme that is
    // already chosen still emits it, and the comparison stops that from being written.
    connect(m_theme, &QButtonGroup::idClicked, this, [this](int id) {
        if (AppearanceMode(id) != m_settings.appearance()) {
            m_settings.setAppearance(AppearanceMode(id));
        }
    });
    connect(m_dock, &QCheckBox::toggled, this, [this](bool show) {
        if (show != m_settings.showInDock()) {
            m_settings.setShowInDock(show);
        }
    });
    return appearanceCard;
}

QWidget* DictationSettingsView::buildPermissionsCard(TextDelivery& accessibility)
{
    auto [permissionsCard, column] = card(8);
    // Linux asks no permission: what matters is whether this session lets the program
    // press Ctrl+V in another application.
    column->addWidget(sectionTitle(QStringLiteral("Pasting")));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Typing into other applications")));
    row->addStretch(1);
    // Read once per build of the page, as the user expects after switching tabs.
    if (accessibility.isProcessTrusted()) {
        auto* mark = new QLabel;
        mark->setPixmap(symbolPixmap(u"checkmark.circle.fill", 14, standardColors::green(), devicePixelRatioF()));
        auto* granted = new QLabel(QStringLiteral("Available"));
        setSecondaryForeground(granted);
        row->addWidget(mark);
        row->addWidget(granted);
    } else {
        // The button exists only in this branch; when pasting is available m_grant stays null and
        // so does grantAccessButton().
        m_grant = new QPushButton(QStringLiteral("Show What Is Missing"));
        giveTextRoom(m_grant);
        // The reference is captured, not the object, so the text delivery must live as long as the
        // button can be clicked.
        connect(m_grant, &QPushButton::clicked, this, [&accessibility] { accessibility.promptForTrust(); });
        row->addWidget(m_grant);
    }
    column->addLayout(row);
    return permissionsCard;
}

QWidget* DictationSettingsView::buildVersionCard()
{
    // Built by hand because card() gives a column, while title and version number share one row
    // here.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sectionTitle(QStringLiteral("Version")));
    row->addStretch(1);
    const platform::AppVersion& version = platform::AppVersion::current();
    m_version = new QLabel(version.withBuildNumber());
    setSecondaryForeground(m_version);
    row->addWidget(m_version);
    return new SettingsCard(content);
}

// Brings the whole Hotkey card in line with the settings and the model. It is safe to repeat, as
// it derives everything from the current values and keeps nothing between calls.
void DictationSettingsView::refreshHotkey()
{
    // Before the cards exist there is nothing to refresh; building them refreshes them.
    if (!cardsBuilt()) {
        return;
    }
    const bool globe = m_settings.useGlobeKey();
    const bool recording = m_model.isRecordingHotkey.value();
    {
        // Without the blocker, setChecked() would emit toggled and the refresh would call
        // setUseGlobeKey() on the model as if the user had clicked.
        const QSignalBlocker blocker(m_globe);
        m_globe->setChecked(globe);
    }
    // The caption and the shortcut row take turns: the caption explains the single key, the row
    // matters only while a recorded shortcut is in use.
    m_globeCaption->setVisible(globe);
    m_shortcutRow->setVisible(!globe);
    m_shortcutRow->showShortcut(shortcutText(m_settings.hotkeyKeyCode(), m_settings.hotkeyModifiers()), recording);
    // The model decides whether the recorder is up, so turning the Globe key setting on takes it
    // away even if the recording flag is still set.
    m_recorderSlot->setRecording(m_model.showsRecorder());
    // With the Globe key in use the shortcut row is hidden, so a note about that shortcut is held
    // back as well.
    const std::optional<QString> error = globe ? std::nullopt : m_model.shortcutNote();
    m_hotkeyError->setText(error.value_or(QString()));
    // Hiding the label, instead of leaving it empty, keeps it from taking a line and its spacing
    // in the card.
    m_hotkeyError->setVisible(error.has_value());
    const DictationMode mode = m_settings.dictationMode();
    // findData() gives -1 for a mode that is not in the list, which leaves the picker with no
    // entry selected.
    m_mode->setCurrentIndex(m_mode->findData(int(mode)));
    m_holdCaption->setVisible(mode == DictationMode::holdToTalk);
}

void DictationSettingsView::refreshClipboard()
{
    if (!cardsBuilt()) {
        return;
    }
    const bool keep = m_settings.keepInClipboard();
    {
        const QSignalBlocker blocker(m_keep);
        m_keep->setChecked(keep);
    }
    m_delayControls->setVisible(!keep);
    const double delay = m_settings.clipboardRestoreDelay();
    {
        // The slider can only stand on whole steps. A stored 0.17 s lies between step 3 (0.15 s)
        // and step 4 (0.20 s), so an unblocked setValue() could replace it with a stepped value
        // merely by showing the page.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(DictationPageModel::delaySteps(delay));
    }
    // The label is made from the stored seconds and not from the slider's position.
    m_delayLabel->setText(DictationPageModel::delayLabel(delay));
}

void DictationSettingsView::refreshAppearance()
{
    if (!cardsBuilt()) {
        return;
    }
    // The lookup gives null when no button carries the stored mode's id, and the buttons then stay
    // as they are. Checking one button unchecks the others, because the group is exclusive.
    if (QAbstractButton* button = m_theme->button(int(m_settings.appearance()))) {
        const QSignalBlocker blocker(m_theme);
        button->setChecked(true);
    }
    const bool dock = m_settings.showInDock();
    {
        // Blocked for the same reason as the other check boxes: toggled would run the write
        // handler during a refresh.
        const QSignalBlocker blocker(m_dock);
        m_dock->setChecked(dock);
    }
    m_trayOnly->setVisible(!dock);
}

}  // namespace quillorna

namespace quillorna {

// The page is created without a parent, so the caller has to place it in a window or layout, or
// delete it.
QWidget* makeDictationSettingsPage(AppSettings& settings, DictationSettingsView::EnginePageFactory enginePage,
    ShortcutRegistration shortcutRegistration)
{
    return new DictationSettingsView(settings, platform::NotificationCenter::defaultCenter(),
        AccessibilityService::shared(), std::move(enginePage), std::move(shortcutRegistration));
}

}  // namespace quillorna
