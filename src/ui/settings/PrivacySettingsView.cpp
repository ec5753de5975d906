/*
 * Lays out a switch for keeping the last dictation and a row for the stored one, and keeps both in
 * step with the settings and the store. Changes travel in a circle: a click writes to the settings
 * or the store, and their notifications update the widgets. The switch follows its settings
 * observer, while the divider and the stored row follow refresh(), run once at the end of the
 * constructor and again at each change of the store.
 */
#include "ui/settings/PrivacySettingsView.h"

#include "pipeline/LastDictationStore.h"
#include "settings/AppSettings.h"
#include "ui/settings/RelativeDateText.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

std::optional<QString> capturedText(const std::optional<QDateTime>& capturedAt, const QDateTime& now)
{
    if (!capturedAt) {
        return std::nullopt;
    }
    return QStringLiteral("Captured ") + relativeDateText(*capturedAt, now, RelativeDateStyle::named);
}

// Both objects are held by reference and must outlive the view. `now` is called at each refresh,
// so it must not be empty.
PrivacySettingsView::PrivacySettingsView(
    AppSettings& settings, LastDictationStore& lastDictation, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_lastDictation(lastDictation)
    , m_now(std::move(now))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Widgets made without a parent here get one when their layout is installed in the view, which
    // then owns and deletes them.
    auto* card = new SettingsCard;
    outer->addWidget(card);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Privacy"));
    title->setFont(settingsFont(13, QFont::Bold));
    layout->addWidget(title);

    // The toggle's label is two lines: the switch's own text and a caption that wraps.
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(8);
    m_retain = new QCheckBox;
    // The box has no text of its own, the title being a separate label, so a screen reader needs
    // the name set here.
    m_retain->setAccessibleName(QStringLiteral("Keep last dictation between launches"));
    auto* toggleText = new QVBoxLayout;
    toggleText->setSpacing(2);
    auto* toggleTitle = new QLabel(QStringLiteral("Keep last dictation between launches"));
    toggleTitle->setFont(settingsFont(13));
    toggleTitle->setBuddy(m_retain);
    auto* toggleCaption = new QLabel(QStringLiteral(
        "Lets the tray menu restore your most recent transcription after a relaunch. Entries older than 24 hours are "
        "always cleared automatically. Turn off if you dictate sensitive content."));
    toggleCaption->setFont(settingsFont(11));
    toggleCaption->setWordWrap(true);
    setSecondaryForeground(toggleCaption);
    toggleText->addWidget(toggleTitle);
    toggleText->addWidget(toggleCaption);
    toggleRow->addLayout(toggleText, 1);
    toggleRow->addWidget(m_retain, 0, Qt::AlignTop);
    layout->addLayout(toggleRow);

    m_divider = settingsDivider();
    layout->addWidget(m_divider);

    // A widget rather than a bare layout, so that one setVisible() hides the texts and the button
    // together.
    m_storedRow = new QWidget;
    auto* row = new QHBoxLayout(m_storedRow);
    // A layout set on a widget brings its own margins, which would indent this row against the
    // ones above.
    row->setContentsMargins(0, 0, 0, 0);
    auto* rowText = new QVBoxLayout;
    rowText->setSpacing(2);
    auto* present = new QLabel(QStringLiteral("Stored dictation present"));
    present->setFont(settingsFont(12));
    m_captured = new QLabel;
    m_captured->setFont(settingsFont(11));
    setSecondaryForeground(m_captured);
    rowText->addWidget(present);
    rowText->addWidget(m_captured);
    row->addLayout(rowText, 1);
    m_clear = new QPushButton(QStringLiteral("Clear now"));
    keepTextReadable(m_clear, QPalette::ButtonText, standardColors::red());
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    layout->addWidget(m_storedRow);

    // toggled() also fires for changes made in code; the comparison avoids writing a value the
    // settings already hold.
    connect(m_retain, &QCheckBox::toggled, this, [this](bool retain) {
        if (retain != m_settings.retainLastDictationOnDisk()) {
            m_settings.setRetainLastDictationOnDisk(retain);
        }
    });
    // The click does not hide the row itself; that follows from the store's changed() signal,
    // through refresh().
    connect(m_clear, &QPushButton::clicked, this, [this] { m_lastDictation.purgePersisted(); });
    connect(&m_lastDictation, &LastDictationStore::changed, this, &PrivacySettingsView::refresh);
    // Observers run before the new value is stored; the refresh waits for it.
    m_retainSubscription = m_settings.observeRetainLastDictationOnDisk([this](const bool& retain) {
        // Without the blocker, setChecked() would run the toggled() handler while the settings
        // still hold the old value. With true stored and false arriving, the handler would see a
        // difference and write false a second time.
        const QSignalBlocker blocker(m_retain);
        m_retain->setChecked(retain);
    });
    refresh();
}

// The members go before QWidget's destructor deletes the child widgets, so the subscription is
// destroyed while the box its callback uses still exists.
PrivacySettingsView::~PrivacySettingsView() = default;

// Takes everything from the store afresh, so it can be called at any time after construction. No
// timer calls it: a relative time such as "5 minutes ago" stays as written until the store changes
// again.
void PrivacySettingsView::refresh()
{
    const bool hasContent = m_lastDictation.hasContent();
    m_divider->setVisible(hasContent);
    m_storedRow->setVisible(hasContent);
    const std::optional<QString> captured = capturedText(m_lastDictation.lastTranscribedAt(), m_now());
    m_captured->setText(captured.value_or(QString()));
    // Content may come without a capture time; the row then stays, with only its caption hidden.
    m_captured->setVisible(captured.has_value());
}

}  // namespace quillorna
