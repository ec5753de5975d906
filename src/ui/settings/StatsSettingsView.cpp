/*
 * Builds the statistics page once and afterwards only rewrites its texts. The constructor lays out
 * a time-saved card, a row of counters, a row of averages and a reset button, leaving the figures
 * empty; refresh() then reads everything from the shared DictationStats and decides which cards
 * are shown. A reset goes to the stats object and not to the widgets, and the page follows when
 * that object signals a change. The small card classes pair each figure with its caption, for the
 * eye and as one accessible name.
 */
#include "ui/settings/StatsSettingsView.h"

#include "pipeline/DictationStats.h"
#include "ui/settings/ReadingStop.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/StatsFormatting.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// Makes a centred label with the symbol in a fixed colour. The picture is rendered once, for the
// pixel ratio the parent has now, so the parent must not be null and a later palette change does
// not recolour it.
QLabel* symbol(QStringView name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(name, size, color, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The icon, figure and caption are stacked in a SettingsCard that fills this widget; the outer
// layout has no margins, so the card's own padding is the only space around them.
StatCard::StatCard(
    const QString& icon, const QColor& iconColor, const QString& value, const QString& label, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(nullptr, this);
    outer->addWidget(card);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(8);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->addWidget(symbol(icon, 20, iconColor, this), 0, Qt::AlignHCenter);
    m_value = settingsLabel(value, settingsFont(22, QFont::Bold), this);
    m_value->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_value);
    m_label = settingsLabel(label, settingsFont(11), this, true);
    m_label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_label);
    makeReadingStop(*this);
    // The figure is already in its label; this call is for the accessible name, which reads
    // m_label and so can be built only once both labels exist.
    setValue(value);
}

// Figure and accessible name change together, so a reader hears "Dictations: 12" and not a bare
// number. Going round this method would leave the old figure in the spoken name.
void StatCard::setValue(const QString& value)
{
    m_value->setText(value);
    setAccessibleName(m_label->text() + QStringLiteral(": ") + value);
}

QString StatCard::value() const
{
    return m_value->text();
}

QString StatCard::label() const
{
    return m_label->text();
}

AverageStat::AverageStat(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_value = settingsLabel(value, settingsFont(18, QFont::DemiBold), this);
    m_value->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_value);
    QLabel* caption = settingsLabel(label, settingsFont(10), this, true);
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption);
    // The caption label is not kept as a member, so its text is stored here for setValue(), which
    // needs it each time it builds the accessible name. It must be set before the call below.
    m_caption = label;
    makeReadingStop(*this);
    setValue(value);
}

void AverageStat::setValue(const QString& value)
{
    m_value->setText(value);
    setAccessibleName(m_caption + QStringLiteral(": ") + value);
}

QString AverageStat::value() const
{
    return m_value->text();
}

// Keeps a reference to the stats, which must outlive the page. Widgets are created with empty
// figures, and refresh() runs last because it writes to every label and card made here.
StatsSettingsView::StatsSettingsView(DictationStats& stats, QWidget* parent)
    : QWidget(parent)
    , m_stats(stats)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    // The subtitle starts empty; the returned label is kept because its text depends on the stats
    // and is written by refresh().
    m_subtitle = addPageHeading(layout, QStringLiteral("Your Dictation Stats"), QString(), this);

    auto* timeSaved = new SettingsCard(nullptr, this);
    m_timeSavedCard = timeSaved;
    QVBoxLayout* timeLayout = timeSaved->contentLayout();
    timeLayout->setSpacing(8);
    timeLayout->setContentsMargins(16, 24, 16, 24);
    timeLayout->addWidget(symbol(u"clock.arrow.circlepath", 28, standardColors::green(), this), 0, Qt::AlignHCenter);
    m_timeSaved = settingsLabel(QString(), settingsFont(36, QFont::Bold), this);
    m_timeSaved->setAlignment(Qt::AlignHCenter);
    setTextColor(m_timeSaved, standardColors::green());
    timeLayout->addWidget(m_timeSaved);
    QLabel* savedCaption
        = settingsLabel(QStringLiteral("time saved by dictating instead of typing"), settingsFont(13), this, true);
    savedCaption->setAlignment(Qt::AlignHCenter);
    timeLayout->addWidget(savedCaption);
    QLabel* basis = settingsLabel(
        QStringLiteral("Based on average typing speed of 40 WPM vs speaking at 130 WPM"), settingsFont(10), this, true);
    basis->setAlignment(Qt::AlignHCenter);
    timeLayout->addWidget(basis);
    layout->addWidget(timeSaved);
    makeReadingStop(*timeSaved);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The order is a contract with refresh(), which fills the cards by position: sessions, words,
    // dictation time, AI-processed. A card inserted in the middle would shift the figures under
    // the wrong captions.
    m_cards = {new StatCard(QStringLiteral("text.bubble"), standardColors::blue(), QString(),
                   QStringLiteral("Dictations"), this),
        new StatCard(QStringLiteral("character.cursor.ibeam"), standardColors::purple(), QString(),
            QStringLiteral("Words Spoken"), this),
        new StatCard(
            QStringLiteral("timer"), standardColors::orange(), QString(), QStringLiteral("Time Dictating"), this),
        new StatCard(
            QStringLiteral("sparkles"), standardColors::cyan(), QString(), QStringLiteral("AI Enhanced"), this)};
    for (StatCard* card : m_cards) {
        // Equal stretch factors share the spare width evenly among the cards, whatever the length
        // of their figures.
        cards->addWidget(card, 1);
    }
    layout->addLayout(cards);

    auto* averages = new SettingsCard(nullptr, this);
    m_averagesCard = averages;
    averages->contentLayout()->setSpacing(12);
    averages->contentLayout()->addWidget(
        settingsLabel(QStringLiteral("Averages"), settingsFont(13, QFont::DemiBold), this));
    auto* averageRow = new QHBoxLayout;
    averageRow->setSpacing(24);
    // Filled by position as well: words per session, sessions per day, AI rate.
    m_averages = {new AverageStat(QStringLiteral("Words per session"), QString(), this),
        new AverageStat(QStringLiteral("Sessions per day"), QString(), this),
        new AverageStat(QStringLiteral("AI usage rate"), QString(), this)};
    for (AverageStat* average : m_averages) {
        averageRow->addWidget(average, 1);
    }
    averages->contentLayout()->addLayout(averageRow);
    layout->addWidget(averages);

    m_reset = new QPushButton(QStringLiteral("Reset Stats"), this);
    m_reset->setFlat(true);
    m_reset->setFont(settingsFont(11));
    m_reset->setCursor(Qt::PointingHandCursor);
    // The border is there without focus too, only transparent, so gaining focus colours it and
    // does not move or resize the text.
    m_reset->setStyleSheet(
        QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 4px; padding: 0px 2px; } "
                       "QPushButton:focus { border-color: palette(window-text); }"));
    keepTextReadable(m_reset, QPalette::ButtonText, standardColors::red());
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_reset);
    layout->addLayout(resetRow);
    layout->addStretch(1);

    // The click changes only the stats. The page is not touched here; it redraws through the
    // changed signal connected next.
    connect(m_reset, &QPushButton::clicked, &m_stats, &DictationStats::reset);
    connect(&m_stats, &DictationStats::changed, this, &StatsSettingsView::refresh);
    // The first fill: no signal has arrived yet, and until this call the figures are empty and no
    // card has been hidden.
    refresh();
}

// Safe to repeat at any time, as it sets each text and visibility anew from the stats and keeps
// nothing from the previous run.
void StatsSettingsView::refresh()
{
    using namespace statsFormatting;
    m_subtitle->setText(subtitle(m_stats));
    // This card depends on words, while the averages and the reset button depend on sessions, so a
    // session without words shows the averages but no time saved.
    m_timeSavedCard->setVisible(m_stats.totalWords() > 0);
    m_timeSaved->setText(DictationStats::formatDuration(m_stats.timeSavedSeconds()));
    // Built from the label just written, so the spoken and the visible duration are the same text;
    // the label must be set first.
    m_timeSavedCard->setAccessibleName(
        QStringLiteral("Time saved by dictating instead of typing: ") + m_timeSaved->text());
    m_cards.at(0)->setValue(formatCount(m_stats.totalSessions()));
    m_cards.at(1)->setValue(formatCount(m_stats.totalWords()));
    m_cards.at(2)->setValue(DictationStats::formatDuration(m_stats.totalDictationSeconds()));
    m_cards.at(3)->setValue(formatCount(m_stats.totalAIProcessed()));
    const bool dictated = m_stats.totalSessions() > 0;
    m_averagesCard->setVisible(dictated);
    m_reset->setVisible(dictated);
    // The averages are written even while their card is hidden. With no sessions the AI rate comes
    // out as "0%" without a division, so no early return is needed.
    m_averages.at(0)->setValue(QString::number(m_stats.averageWordsPerSession()));
    m_averages.at(1)->setValue(sessionsPerDay(m_stats));
    m_averages.at(2)->setValue(aiUsageRate(m_stats));
}

}  // namespace quillorna
