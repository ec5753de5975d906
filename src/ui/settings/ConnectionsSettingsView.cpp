/*
 * Builds the whole page in the constructor from a local table: each section becomes a card with a
 * header and one row per entry, in table order. The view keeps no list of its own; rows() searches
 * the widget tree whenever it is called. A new entry or section therefore needs only a new item in
 * the table.
 */
#include "ui/settings/ConnectionsSettingsView.h"

#include "ui/settings/APIKeyRow.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/SectionHeader.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/WheelGuard.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <initializer_list>

namespace quillorna {
namespace {

using Entry = KeychainProvider::Entry;

// An initializer_list does not own its elements. Brace-initialising the Section keeps them alive
// as long as it lives, so use the table in place and do not let a copy outlive it.
struct Section {
    QString title;
    QString subtitle;
    std::initializer_list<Entry> entries;
};

}  // namespace

ConnectionsSettingsView::ConnectionsSettingsView(const KeyServices& services, QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    guardWheel(this);
    keepFocusInView(this);
    setFrameShape(QFrame::NoFrame);
    // The page is resized with the viewport, and content wider than that has no bar to reach it
    // by.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    addPageHeading(
        column, QStringLiteral("Connections"), QStringLiteral("Every API key and provider in one place."), page);

    const Section sections[] = {
        {QStringLiteral("Speech Engines"), QStringLiteral("Cloud engines that transcribe your audio."),
            {Entry::openAISpeech, Entry::deepgram, Entry::elevenLabs}},
        {QStringLiteral("AI Post-Processing"),
            QStringLiteral("LLMs that clean and translate transcripts. The OpenAI key is shared with the Speech "
                           "Engines section."),
            {Entry::openAIPostProcessing, Entry::groq, Entry::gemini, Entry::openRouter, Entry::ollama}},
        {QStringLiteral("Translation"),
            QStringLiteral("Where translation runs when output language \u2260 spoken language."),
            {Entry::deepL, Entry::appleTranslate}},
    };
    for (const Section& section : sections) {
        auto* card = new SettingsCard(nullptr, page);
        QVBoxLayout* content = card->contentLayout();
        content->setSpacing(10);
        content->addWidget(new SectionHeader(section.title, section.subtitle, nullptr, card));
        bool first = true;
        for (const Entry entry : section.entries) {
            // A divider goes before every row but the first, so three entries get two dividers and
            // none trails at the end.
            if (!first) {
                content->addWidget(settingsDivider(card));
            }
            first = false;
            content->addWidget(new APIKeyRow(KeychainProvider(entry, services), std::nullopt, card));
        }
        column->addWidget(card);
    }
    // Takes up spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);
    // Comes after the page has its layout, as QScrollArea requires; the scroll area then owns the
    // page.
    setWidget(page);
}

QList<APIKeyRow*> ConnectionsSettingsView::rows() const
{
    // The rows are children of the cards, not of the page, so this relies on findChildren
    // searching all levels.
    return widget()->findChildren<APIKeyRow*>();
}

}  // namespace quillorna
