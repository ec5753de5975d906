/*
 * Builds the Updates panel as a column of cards: the version with its check button and status, the
 * beta switch, and one card for each release in the history. Clicks go out to the view model and
 * the settings; whether a check can run, its status and its outcome come back through
 * subscriptions the view holds. The last-check line is composed from the updater's date and the
 * clock passed in, on show and when an outcome arrives. The version text reads the palette while
 * painting, whereas the other accents sit in style sheets that are rebuilt when the palette
 * changes.
 */
#include "ui/settings/UpdatesView.h"

#include "platform/AppVersion.h"
#include "platform/ColourContrast.h"
#include "platform/UpdaterController.h"
#include "settings/AppSettings.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/ReadingStop.h"
#include "ui/settings/RelativeDateText.h"
#include "ui/settings/RunButton.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillorna {
namespace {

const QColor accentFrom = QColor::fromRgbF(0.42f, 0.36f, 0.91f);
const QColor accentTo = QColor::fromRgbF(0.29f, 0.10f, 0.54f);
const QColor accentLight = QColor::fromRgbF(0.64f, 0.61f, 0.99f);

// The dark end of the accent barely shows on a dark background, the light one on a light
// background.
bool onDarkBackground(const QWidget& widget)
{
    // QColor::lightness() is half the sum of the largest and smallest channel, from 0 to 255. A
    // window of (32, 32, 32) gives 32 and counts as dark; (240, 240, 240) gives 240 and counts as
    // light.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

// The version drawn in the accent gradient, leading to trailing edge; on a dark background
// the gradient runs from the light accent.
class GradientLabel : public QWidget
{
public:
    GradientLabel(const QString& text, const QFont& font, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
    {
        // Set on the widget because both fontMetrics() in the size hint and the painter start from
        // the widget's font; the measured and the drawn text must agree.
        setFont(font);
        // With a fixed policy the layout keeps the label at its size hint. The gradient spans the
        // whole rect, so a label stretched across the header would show only the start of it on
        // the text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, m_text) + QSize(2, 0); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = onDarkBackground(*this);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, dark ? accentLight : accentFrom);
        gradient.setColorAt(1, dark ? accentFrom : accentTo);
        // Text is drawn with the pen, not the brush, so the gradient has to go in as the pen's
        // brush to colour the glyphs.
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

}  // namespace

QString lastCheckedDescription(const std::optional<QDateTime>& lastCheck, const QDateTime& now)
{
    if (!lastCheck) {
        return QStringLiteral("Last checked: never (will check on next launch)");
    }
    return QStringLiteral("Last checked: ") + relativeDateText(*lastCheck, now, RelativeDateStyle::numeric);
}

ReleaseCard::ReleaseCard(const Release& release, bool isLatest, QWidget* parent)
    : QWidget(parent)
    , m_isLatest(isLatest)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(new GradientLabel(u'v' + release.version, settingsFont(16, QFont::Bold), this));
    header->addWidget(settingsLabel(release.date, settingsFont(11), this, true));
    if (isLatest) {
        // Created for the newest release only; on other cards m_latest stays null, which
        // tintAccents() tests before styling it.
        m_latest = new QLabel(QStringLiteral("Latest"), this);
        m_latest->setFont(settingsFont(10, QFont::Medium));
        header->addWidget(m_latest);
    }
    header->addStretch(1);
    layout->addLayout(header);
    auto* changes = new QVBoxLayout;
    changes->setSpacing(4);
    for (const QString& change : release.changes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* plus = new QLabel(QStringLiteral("+"), this);
        plus->setFont(settingsFont(13, QFont::DemiBold));
        // As wide as the design's 12 px, or as the mark needs in a larger desktop font.
        plus->setFixedWidth(std::max(12, plus->sizeHint().width()));
        plus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_plusMarks.append(plus);
        row->addWidget(plus, 0, Qt::AlignTop);
        // The text takes all the width left beside the mark, and the mark is aligned to the top so
        // that it stays by the first line when the text is taller.
        row->addWidget(settingsLabel(change, settingsFont(12), this, true), 1);
        changes->addLayout(row);
    }
    layout->addLayout(changes);
    // Comes after the loop because it styles the labels collected so far: a plus mark added later
    // would stay untinted until the next palette change.
    tintAccents();
    // Read by keyboard and screen reader as one stop per release, in the page's order.
    setAccessibleName(QStringLiteral("Version %1, %2%3")
                          .arg(release.version, release.date, isLatest ? QStringLiteral(", latest") : QString()));
    setAccessibleDescription(release.changes.join(u' '));
    makeReadingStop(*this);
}

// The accents are written into style sheets as fixed colour values, so they do not follow the
// palette by themselves. The sheets are set on the child labels and not on the card, so tinting
// does not come back here as another palette change.
void ReleaseCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tintAccents();
    }
}

void ReleaseCard::tintAccents()
{
    const QColor base = onDarkBackground(*this) ? accentLight : accentFrom;
    const QColor window = palette().color(QPalette::Window);
    // The same colour as accentFrom, since 0.42, 0.36 and 0.91 of 255 round to 107, 92 and 232, at
    // an alpha of 38 out of 255.
    const QColor tint(107, 92, 232, 38);
    // The accent in the shade that reads on the page, and on the badge's own tint.
    const QString accent = readableText(base, *this).name();
    // The badge's tint is translucent, so the colour behind its text is the tint laid over the
    // window colour. The text colour is chosen against that mix, which is why it can differ from
    // the one for the plus marks.
    const QString onTint = platform::readableOn(base, {platform::over(tint, window)}).name();
    if (m_latest) {
        // The alpha goes into the sheet as a fraction, 38 / 255 or about 0.149, while the three
        // colour channels stay on the 0 to 255 scale.
        m_latest->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); "
                                               "border-radius: 8px; padding: 2px 8px; }")
                                    .arg(onTint)
                                    .arg(tint.red())
                                    .arg(tint.green())
                                    .arg(tint.blue())
                                    .arg(tint.alphaF()));
    }
    for (QLabel* plus : m_plusMarks) {
        plus->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(accent));
    }
}

// The model, settings and updater are kept by reference, here or in the click handlers, so they
// must outlive the view. The clock is called whenever the last-check line is written and must not
// be an empty function.
UpdatesView::UpdatesView(CheckForUpdatesViewModel& model, AppSettings& settings, platform::UpdaterController& updater,
    std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_now(std::move(now))
    , m_check(new RunButton(QStringLiteral("Check for Updates"), this))
    , m_lastChecked(new QLabel(this))
    , m_status(new QLabel(this))
    , m_beta(new QCheckBox(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    addPageHeading(
        layout, QStringLiteral("Updates"), QStringLiteral("Check for new versions and see what's changed."), this);

    const platform::AppVersion& version = platform::AppVersion::current();
    auto* updateCard = new SettingsCard(nullptr, this);
    updateCard->contentLayout()->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* versionLabel
        = settingsLabel(QStringLiteral("Quillorna v") + version.shortVersion.value_or(QStringLiteral("?")),
            settingsFont(17, QFont::DemiBold), this);
    versionLabel->setObjectName(QStringLiteral("aboutVersion"));
    names->addWidget(versionLabel);
    // A build without a number gets no line at all, unlike a missing version, which shows as "?".
    if (version.buildNumber) {
        names->addWidget(settingsLabel(QStringLiteral("Build ") + *version.buildNumber, settingsFont(11), this, true));
    }
    top->addLayout(names, 1);
    // Not the default button: in the page that would look the same as the keyboard focus.
    top->addWidget(m_check, 0, Qt::AlignVCenter);
    updateCard->contentLayout()->addLayout(top);
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(4);
    lastRow->setContentsMargins(0, 2, 0, 0);
    auto* clock = new QLabel(this);
    setSymbol(clock, u"clock", 10, QPalette::PlaceholderText);
    lastRow->addWidget(clock);
    m_lastChecked->setFont(settingsFont(11));
    setSecondaryForeground(m_lastChecked);
    lastRow->addWidget(m_lastChecked, 1);
    updateCard->contentLayout()->addLayout(lastRow);
    m_status->setFont(settingsFont(11));
    m_status->setWordWrap(true);
    // The reason of a failed check comes from the network or the feed.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(0, 4, 0, 0);
    setSecondaryForeground(m_status);
    updateCard->contentLayout()->addWidget(m_status);
    layout->addWidget(updateCard);

    auto* betaCard = new SettingsCard(nullptr, this);
    auto* betaRow = new QHBoxLayout;
    // The check box carries no text of its own, as its caption is a separate label beside it;
    // without this name a screen reader would have nothing to announce for it.
    m_beta->setAccessibleName(QStringLiteral("Receive beta updates"));
    betaRow->addWidget(m_beta, 0, Qt::AlignTop);
    auto* betaTexts = new QVBoxLayout;
    betaTexts->setSpacing(2);
    betaTexts->addWidget(settingsLabel(QStringLiteral("Receive beta updates"), settingsFont(13, QFont::Medium), this));
    betaTexts->addWidget(
        settingsLabel(QStringLiteral("Early-access releases (3.x.y-beta.N) ship to this channel first. Stable "
                                     "users see only fully-tested releases. You can switch off anytime — the "
                                     "next stable release will pick you back up."),
            settingsFont(11), this, true));
    betaRow->addLayout(betaTexts, 1);
    betaCard->contentLayout()->addLayout(betaRow);
    layout->addWidget(betaCard);

    auto* history = new QVBoxLayout;
    history->setSpacing(12);
    history->addWidget(settingsLabel(QStringLiteral("Release History"), settingsFont(13, QFont::DemiBold), this));
    const QList<Release>& releases = releaseHistory();
    for (qsizetype index = 0; index < releases.size(); ++index) {
        // The history is ordered newest first, so index 0 is the release that gets the "Latest"
        // badge. A different order in the list would put the badge on the wrong card.
        auto* card = new ReleaseCard(releases.at(index), index == 0, this);
        m_cards.append(card);
        history->addWidget(card);
    }
    layout->addLayout(history);
    layout->addStretch(1);

    // Setting the state in code does not emit clicked(), so loading the stored value is not
    // written back to the settings as if the user had chosen it.
    m_beta->setChecked(settings.receiveBetaUpdates());
    // The setting asks for the background check itself.
    connect(m_beta, &QCheckBox::clicked, this, [&settings](bool on) { settings.setReceiveBetaUpdates(on); });
    connect(m_check, &QPushButton::clicked, this, [&model] { model.checkForUpdates(); });
    // The callbacks capture this, so their subscriptions are kept in the view. As the last
    // declared member the list is destroyed first, while the labels and the button still exist.
    m_subscriptions.push_back(model.canCheckForUpdates.subscribe([this](bool can) { m_check->setEnabled(can); }));
    // No status hides the label, so it takes no room in the card; a status that is present but
    // empty still counts as one and keeps the label visible.
    m_subscriptions.push_back(model.lastStatus.subscribe([this](const std::optional<QString>& status) {
        m_status->setText(status.value_or(QString()));
        m_status->setVisible(status.has_value());
    }));
    // A check that completed has recorded its date by the time its outcome comes.
    m_subscriptions.push_back(m_updater.observeLastCheckOutcome(
        [this](const std::optional<platform::UpdateCheckOutcome>&) { showLastCheck(); }));
}

UpdatesView::~UpdatesView() = default;

// The wording is relative to the present, so it goes stale while the panel is hidden: a check at
// 10:00 described at 10:05 must read differently when the panel is opened again at 10:30.
void UpdatesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showLastCheck();
}

// Takes both the date and the time afresh on each call and keeps neither, so callers need not pass
// the outcome they were told of.
void UpdatesView::showLastCheck()
{
    m_lastChecked->setText(lastCheckedDescription(m_updater.lastUpdateCheckDate(), m_now()));
}

}  // namespace quillorna
