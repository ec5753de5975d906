/*
 * Builds the scrolling editor of one profile and keeps it in step with the stored settings. The
 * constructor lays out six group boxes, subscribes to the settings and ends with a first
 * refresh(). A user's edit goes from a control's signal into m_model; refresh() carries values the
 * other way, from the model into the controls. Change notices pass through scheduleRefresh(),
 * which gathers them into one queued call. The build functions must have run before refresh(),
 * which dereferences the pointers they set.
 */
#include "ui/ai-profiles/ProfileDetailView.h"

#include "engines/EngineAvailability.h"
#include "pipeline/DictationCollaborators.h"
#include "pipeline/EngineChoice.h"
#include "pipeline/LanguageLists.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/AppRuleGroup.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PresetPicker.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/StatusBadge.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

QLabel* caption(QWidget* parent, int pixelSize = 11)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Plain text keeps Qt from taking a text with angle brackets for rich text, so it shows as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(pixelSize));
    setSecondaryForeground(label);
    return label;
}

// An icon beside a wrapping text, the two in one colour.
// In `color`, or without one dimmed in the palette's colour, which follows a switch of the
// colour scheme.
QWidget* iconLabel(QStringView symbol, const QString& text, const std::optional<QColor>& color, QWidget* parent,
    QLabel** textLabel = nullptr, QLabel** iconLabelOut = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    auto* label = caption(row);
    label->setText(text);
    if (color) {
        // The pixmap is drawn once, in a fixed colour and at the parent's pixel ratio so that it
        // stays sharp on scaled screens. Another colour later needs a new pixmap, as refresh()
        // makes for the path icon.
        icon->setPixmap(symbolPixmap(symbol, 13, *color, parent->devicePixelRatioF()));
        setTextColor(label, *color);
    } else {
        setSymbol(icon, symbol, 13, QPalette::PlaceholderText);
        setSecondaryForeground(label);
    }
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    // Both out-parameters may be left null. The labels handed out are children of the returned
    // row, so a caller that keeps only a label can still reach the row through parentWidget(), as
    // refresh() does.
    if (textLabel) {
        *textLabel = label;
    }
    if (iconLabelOut) {
        *iconLabelOut = icon;
    }
    return row;
}

constexpr int sideMargin = 3;

// Hands the new layout back through `layout`, which is dereferenced unchecked and so must not be
// null. The top and bottom margins stay those the style gives.
QGroupBox* groupBox(const QString& title, QWidget* parent, QVBoxLayout** layout, int spacing)
{
    auto* box = new QGroupBox(title, parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setSpacing(spacing);
    // Little room at the sides, as the editor's own margins: the engine picker shows its
    // choice whole, and under a larger desktop font that takes nearly the editor's width.
    const QMargins margins = (*layout)->contentsMargins();
    (*layout)->setContentsMargins(sideMargin, margins.top(), sideMargin, margins.bottom());
    return box;
}

// Selects the row tagged `data` without telling anyone; no row when none has it.
void selectQuietly(QComboBox* box, const QString& data)
{
    // findData() gives -1 for an unknown tag, and setCurrentIndex(-1) leaves the box blank, so a
    // stored value missing from the list doesn't pass for some other row. The blocker restores the
    // signals on return.
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(box->findData(data));
}

}  // namespace

ProfileDetailView::ProfileDetailView(ProfileBinding binding, const TextTranslator& translator,
    platform::Workspace& workspace, ApplicationChooser chooseApplication, QWidget* parent)
    : QScrollArea(parent)
    , m_model(std::move(binding), translator)
    , m_workspace(workspace)
    , m_chooseApplication(std::move(chooseApplication))
{
    // The content follows the width of the viewport, so the wrapping captions reflow when the pane
    // is resized.
    setWidgetResizable(true);
    guardWheel(this);
    keepFocusInView(this);
    setFrameShape(QFrame::NoFrame);
    // A scroll bar that came and went would change the viewport's width, hence the wrapping of the
    // captions, hence the height that decides whether the bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    // Narrow at the sides: the engine picker shows its choice whole, and under a larger
    // desktop font that takes most of the editor's width.
    layout->setContentsMargins(4, 9, 4, 9);
    layout->setSpacing(16);
    layout->addWidget(buildProfileBox());
    layout->addWidget(buildDetectionBox());
    layout->addWidget(buildEngineBox());
    layout->addWidget(buildInputBox());
    layout->addWidget(buildOutputBox());
    layout->addWidget(buildAIBox());
    // Takes up the spare height, so the boxes stay together at the top of a tall window.
    layout->addStretch(1);
    // The scroll area now owns the content. This has to precede the first refresh(), which uses
    // widget() as the parent of new cards and for the Tab order.
    setWidget(content);

    // Settings tell before they store: look once they have.
    AppSettings& settings = m_model.binding().settings();
    // The list handed over is ignored; refresh() reads the profile again by itself on a later turn
    // of the event loop.
    m_subscriptions.push_back(settings.observeProfiles([this](const QList<Profile>&) { scheduleRefresh(); }));
    m_subscriptions.push_back(settings.observeSelectedEngine([this](STTEngineType) { scheduleRefresh(); }));
    // The translation path names DeepL once its key is known, and stops when it is removed.
    translator.followDeepLKey(this, [this] { scheduleRefresh(); });
    // Called directly rather than queued, so the controls are filled by the time the constructor
    // returns.
    refresh();
}

ProfileDetailView::~ProfileDetailView() = default;

QWidget* ProfileDetailView::buildProfileBox()
{
    QVBoxLayout* layout = nullptr;
    QGroupBox* box = groupBox(QStringLiteral("Profile"), this, &layout, 6);
    m_name = new QLineEdit(box);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(m_name);
    // textEdited comes from the user's typing and not from setText(), so refresh() can fill the
    // field without the text going back to the model as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setName(text); });
    return box;
}

QWidget* ProfileDetailView::buildDetectionBox()
{
    QVBoxLayout* layout = nullptr;
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    QGroupBox* box = groupBox(QStringLiteral("App && Contact Detection"), this, &layout, 10);
    // m_defaultNote is the text inside the row. refresh() shows or hides its parent widget, so
    // that the icon goes with it; the warning below works the same way.
    QWidget* note = iconLabel(u"info.circle",
        QStringLiteral("Default profile — matches all apps and contacts not covered by other profiles."), std::nullopt,
        box, &m_defaultNote);
    layout->addWidget(note);

    // Stays empty until refreshCards() fills it. As it is nested in the box's layout, the cards
    // added to it become children of the box.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(10);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_cardsLayout);

    m_addApp = new QToolButton(box);
    m_addApp->setText(QStringLiteral("Add App"));
    setSymbolIcon(m_addApp, u"plus.circle", 14, QPalette::ButtonText);
    m_addApp->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addApp->setAutoRaise(true);
    layout->addWidget(m_addApp, 0, Qt::AlignLeft);
    // No card is made here: cards come from the stored rules, in refreshCards().
    connect(m_addApp, &QToolButton::clicked, this, [this] { m_model.addApp(); });

    QLabel* warningText = nullptr;
    QWidget* warning = iconLabel(u"exclamationmark.triangle",
        QStringLiteral("Add at least one app to activate this profile. Without detection rules, this profile won't "
                       "be used."),
        standardColors::orange(), box, &warningText);
    m_warning = warningText;
    layout->addWidget(warning);

    QLabel* help = caption(box);
    help->setText(QStringLiteral("Add multiple apps to use the same language and AI settings across Telegram, Discord, "
                                 "Slack, etc. Each app can have its own contact name to match."));
    layout->addWidget(help);
    return box;
}

QWidget* ProfileDetailView::buildEngineBox()
{
    QVBoxLayout* layout = nullptr;
    QGroupBox* box = groupBox(QStringLiteral("Speech Engine"), this, &layout, 6);
    // Left without rows, because refresh() rebuilds them each time. The language pickers below get
    // theirs once, here in their build functions.
    m_engine = new QComboBox(box);
    m_engine->setAccessibleName(QStringLiteral("Engine"));
    layout->addWidget(m_engine, 0, Qt::AlignLeft);
    m_overrideCaption = caption(box);
    layout->addWidget(m_overrideCaption);
    // activated reports only a choice by the user, not a change of index from code. The row's data
    // is the tag given in refresh(): "global" or an engine's raw value.
    connect(m_engine, &QComboBox::activated, this,
        [this](int row) { m_model.setEngineChoice(m_engine->itemData(row).toString()); });
    return box;
}

QWidget* ProfileDetailView::buildInputBox()
{
    QVBoxLayout* layout = nullptr;
    QGroupBox* box = groupBox(QStringLiteral("Input Language (what you speak)"), this, &layout, 6);
    m_input = new QComboBox(box);
    m_input->setAccessibleName(QStringLiteral("You speak"));
    // The row shows the name and carries the language code. The code is what goes to the model and
    // what selectQuietly() later searches for, so a name can change without touching stored
    // profiles.
    for (const LanguageEntry& entry : languageList()) {
        m_input->addItem(entry.spokenName, entry.code);
    }
    letPickerNarrow(*m_input);
    layout->addWidget(m_input, 0, Qt::AlignLeft);
    m_inputCaption = caption(box);
    layout->addWidget(m_inputCaption);
    connect(m_input, &QComboBox::activated, this,
        [this](int row) { m_model.setInputLanguage(m_input->itemData(row).toString()); });
    return box;
}

QWidget* ProfileDetailView::buildOutputBox()
{
    QVBoxLayout* layout = nullptr;
    QGroupBox* box = groupBox(QStringLiteral("Output Language (what gets typed)"), this, &layout, 6);
    m_output = new QComboBox(box);
    m_output->setAccessibleName(QStringLiteral("Translate to"));
    for (const LanguageEntry& entry : languageList()) {
        // "auto" is kept free of the suffix whatever its flag says: with the flag false, "auto"
        // shows its bare name, while any other code gets " (AI only)" after it.
        const bool aiOnly = !entry.translatableWithoutLanguageModel && entry.code != u"auto";
        m_output->addItem(entry.writtenName + (aiOnly ? QStringLiteral(" (AI only)") : QString()), entry.code);
    }
    letPickerNarrow(*m_output);
    layout->addWidget(m_output, 0, Qt::AlignLeft);
    connect(m_output, &QComboBox::activated, this,
        [this](int row) { m_model.setOutputLanguage(m_output->itemData(row).toString()); });

    // The green tick and the empty text are only a starting state. refresh() sets text, colour and
    // icon anew whenever there is a path, which is why both inner labels are kept.
    m_path = iconLabel(u"checkmark.circle.fill", QString(), standardColors::green(), box, &m_pathText, &m_pathIcon);
    layout->addWidget(m_path);

    // Title and badge share one widget so that refresh() can hide the line as a whole.
    m_backendLine = new QWidget(box);
    auto* backendLayout = new QHBoxLayout(m_backendLine);
    backendLayout->setContentsMargins(0, 0, 0, 0);
    backendLayout->setSpacing(8);
    auto* backendTitle = caption(m_backendLine, 13);
    backendTitle->setText(QStringLiteral("Translation backend:"));
    backendLayout->addWidget(backendTitle);
    m_backend = new StatusBadge(StatusBadge::Status::unknown, QString(), m_backendLine);
    backendLayout->addWidget(m_backend);
    backendLayout->addStretch(1);
    layout->addWidget(m_backendLine);

    m_live = new QCheckBox(QStringLiteral("Translate live via OpenAI Realtime (low-latency)"), box);
    m_live->setToolTip(QStringLiteral(
        "Only applies when the OpenAI Realtime engine is active. Translation happens inside the audio stream — ~1–2s "
        "lower latency than the DeepL path. When off (or using any other engine), translation uses DeepL if a key is "
        "configured; without one the text is delivered as spoken. ~$0.034/min while active."));
    layout->addWidget(m_live);
    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can set the box
    // without writing the profile again. The same holds for the AI checkbox.
    connect(m_live, &QCheckBox::clicked, this, [this](bool on) { m_model.setTranslateNatively(on); });
    return box;
}

QWidget* ProfileDetailView::buildAIBox()
{
    QVBoxLayout* layout = nullptr;
    QGroupBox* box = groupBox(QStringLiteral("AI Post-Processing"), this, &layout, 8);
    m_ai = new QCheckBox(QStringLiteral("Process with AI"), box);
    layout->addWidget(m_ai);
    connect(m_ai, &QCheckBox::clicked, this, [this](bool on) { m_model.setAIPostProcessing(on); });
    QLabel* explanation = caption(box);
    explanation->setText(
        QStringLiteral("Send transcription to an AI model for cleanup, translation, and styling. "
                       "Configure a provider in the AI & Language tab: Ollama for free local processing, or "
                       "any cloud provider with an API key."));
    layout->addWidget(explanation);

    // Divider, heading and picker sit in one widget, which refresh() hides when post-processing is
    // off.
    m_presetSection = new QWidget(box);
    auto* presetLayout = new QVBoxLayout(m_presetSection);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    presetLayout->setSpacing(8);
    presetLayout->addWidget(settingsDivider(m_presetSection));
    auto* heading = new QLabel(QStringLiteral("Enhancement Preset"), m_presetSection);
    heading->setFont(settingsFont(11, QFont::Medium));
    presetLayout->addWidget(heading);
    // The picker works on the same profile binding as m_model, but shows its own state, so
    // refresh() has to pass the update on to it.
    m_presetPicker = new PresetPicker(m_model.binding(), m_presetSection);
    presetLayout->addWidget(m_presetPicker);
    layout->addWidget(m_presetSection);
    return box;
}

// Goes by m_cardOrder because a QHash has no order of its own. refreshCards() updates the two
// together; an id without a card would yield a null pointer here.
QList<AppGroupCard*> ProfileDetailView::cards() const
{
    QList<AppGroupCard*> ordered;
    for (const QString& id : m_cardOrder) {
        ordered.append(m_cards.value(id));
    }
    return ordered;
}

// Matches the cards to the profile's groups by groupID and keeps each card whose group is still
// there, so its widgets survive a refresh. With cards A, B, C and groups C, A, D, it deletes B,
// keeps C and A, creates D, and leaves the layout as C, A, D.
void ProfileDetailView::refreshCards(const Profile& profile)
{
    const QList<AppRuleGroup> groups = groupRulesByApp(profile);
    QStringList order;
    for (const AppRuleGroup& group : groups) {
        order.append(group.groupID);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!order.contains(it.key())) {
            // Deleting the card also takes it out of its parent and layout. It happens at once, so
            // this must not run from within one of the card's own handlers. erase() returns the
            // next position, since the old iterator is no longer valid.
            delete it.value();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (const AppRuleGroup& group : groups) {
        AppGroupCard* card = m_cards.value(group.groupID);
        if (card) {
            // An unchanged card is left alone, so an edit elsewhere in the profile doesn't reset
            // its fields.
            if (card->group() != group) {
                card->setGroup(group);
            }
        } else {
            // widget() is only the first parent: addWidget() below moves the card into the
            // detection box.
            card = new AppGroupCard(m_model.binding().settings(), m_model.binding().profileId(), group, m_workspace,
                m_chooseApplication, widget());
            m_cards.insert(group.groupID, card);
        }
        // Taking each card out and adding it at the end leaves the layout in the order of `groups`
        // once the loop is done. For a card made just now the removal does nothing.
        m_cardsLayout->removeWidget(card);
        m_cardsLayout->addWidget(card);
    }
    m_cardOrder = order;
}

// Queues one refresh at most: three notices before the event loop runs again cost a single pass.
// Qt drops the queued call if the view is destroyed first.
void ProfileDetailView::scheduleRefresh()
{
    if (!m_refreshPending) {
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, &ProfileDetailView::refresh, Qt::QueuedConnection);
    }
}

void ProfileDetailView::refresh()
{
    // Cleared before the work, so a notice that arrives during the refresh queues another pass
    // instead of being lost.
    m_refreshPending = false;
    const std::optional<Profile> profile = m_model.profile();
    // The profile may have been removed while its editor is still open. The controls then keep
    // what they last showed.
    if (!profile) {
        return;
    }
    // setText() moves the cursor to the end, even for the same text. Skipping it lets the user
    // type in the middle of a name while their own edits come back as notices.
    if (m_name->text() != profile->name) {
        m_name->setText(profile->name);
    }

    m_defaultNote->parentWidget()->setVisible(m_model.showsDefaultProfileNote());
    refreshCards(*profile);
    m_warning->parentWidget()->setVisible(m_model.showsNoApplicationWarning());

    {
        // Clearing and refilling move the current index several times; the blocker hides that
        // until the closing brace. The choice is then restored from the model, not from the
        // earlier index.
        const QSignalBlocker quiet(m_engine);
        m_engine->clear();
        m_engine->addItem(m_model.globalEngineRowText(), QStringLiteral("global"));
        for (const STTEngineType engine : allCases<STTEngineType>()) {
            m_engine->addItem(offeredEngineName(engine), rawValue(engine));
        }
    }
    selectQuietly(m_engine, m_model.engineChoice());
    fitChoice(m_engine);
    m_overrideCaption->setText(m_model.overrideCaption());
    m_overrideCaption->setVisible(!m_model.overrideCaption().isEmpty());

    selectQuietly(m_input, profile->inputLanguageCode);
    m_inputCaption->setText(m_model.inputLanguageCaption());
    selectQuietly(m_output, profile->outputLanguageCode);

    const auto path = m_model.translationPath();
    // Without a path the row is only hidden; its labels keep their last contents until there is a
    // path again.
    m_path->setVisible(path.has_value());
    if (path) {
        m_pathText->setText(path->text);
        std::optional<QColor> color;
        QStringView symbol;
        // Success gives a green tick, warning an orange triangle. Any other tone leaves `color`
        // empty, which below dims the text and hides the icon, so the empty symbol is never drawn.
        if (path->tone == ProfileDetailModel::PathTone::success) {
            color = standardColors::green();
            symbol = u"checkmark.circle.fill";
        } else if (path->tone == ProfileDetailModel::PathTone::warning) {
            color = standardColors::orange();
            symbol = u"exclamationmark.triangle";
        }
        // A neutral path reads dimmed in the palette's colour, whichever scheme is on.
        if (color) {
            setTextColor(m_pathText, *color);
            m_pathIcon->setPixmap(symbolPixmap(symbol, 13, *color, devicePixelRatioF()));
        } else {
            setSecondaryForeground(m_pathText);
        }
        m_pathIcon->setVisible(color.has_value());
    }
    m_backendLine->setVisible(m_model.showsBackendLine());
    if (m_model.showsBackendLine()) {
        const ProfileDetailModel::Backend backend = m_model.translationBackend();
        // Only two of the badge's states are used here: a backend that isn't configured shows as
        // unknown.
        m_backend->setStatus(backend.configured ? StatusBadge::Status::configured : StatusBadge::Status::unknown);
        m_backend->setLabel(backend.label);
    }
    m_live->setVisible(m_model.showsLiveTranslationToggle());
    // Set even while the checkbox is hidden, so that it is right as soon as it shows.
    m_live->setChecked(profile->translateNatively);

    m_ai->setChecked(profile->aiPostProcessing);
    m_presetSection->setVisible(profile->aiPostProcessing);
    m_presetPicker->refresh();
    // The cards and contact rows made just now take their places in the Tab order.
    followReadingOrder(widget());
}

}  // namespace quillorna
