#include "ui/ai-profiles/VocabularyCard.h"

#include "settings/AppSettings.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/ai-profiles/VocabularyRow.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

const char* const vocabularyExplanation
    = "Teach the AI cleanup how you pronounce specific terms. Useful for product names that get misrecognized "
      "(e.g. \"Claude Code\" heard as \"cloud code\"). Applied to every dictation that uses AI cleanup; "
      "non-matching words are left alone.";

constexpr int addSymbolSize = 14;

}  // namespace

VocabularyCard::VocabularyCard(AppSettings& settings, QWidget* parent)
    : SettingsCard(nullptr, parent)
    , m_model(settings)
    , m_add(new QPushButton(QStringLiteral("Add"), this))
{
    QVBoxLayout* column = contentLayout();
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(pageLabel(QStringLiteral("Vocabulary"), PageText::headline, TextTone::primary, this));
    header->addStretch(1);
    m_add->setAccessibleName(QStringLiteral("Add vocabulary entry"));
    m_add->setCursor(Qt::PointingHandCursor);
    setSymbolIcon(m_add, u"plus.circle", addSymbolSize, QPalette::ButtonText);
    header->addWidget(m_add);
    column->addLayout(header);

    column->addWidget(
        wrappingLabel(QString::fromUtf8(vocabularyExplanation), PageText::caption, TextTone::secondary, this));

    m_empty = pageLabel(
        QStringLiteral("No entries yet. Click Add to create one."), PageText::caption, TextTone::tertiary, this);
    m_empty->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_empty);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_rowsLayout);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // The row it makes takes the keyboard, ready for its term.
        m_focusNewRow = true;
        m_model.addEntry();
        m_focusNewRow = false;
    });
    m_subscription = settings.observeGlossary([this](const QList<GlossaryEntry>& entries) { showEntries(entries); });
}

void VocabularyCard::showEntries(const QList<GlossaryEntry>& entries)
{
    QList<VocabularyRow*> kept;
    VocabularyRow* added = nullptr;
    for (const GlossaryEntry& entry : entries) {
        const auto existing = std::find_if(
            m_rows.begin(), m_rows.end(), [&entry](VocabularyRow* row) { return row->entryId() == entry.id; });
        if (existing != m_rows.end()) {
            (*existing)->showEntry(entry);
            kept.append(*existing);
        } else {
            added = new VocabularyRow(m_model, entry, this);
            kept.append(added);
        }
    }
    QWidget* focused = window()->focusWidget();
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        VocabularyRow* row = m_rows.at(index);
        if (!kept.contains(row) && focused != nullptr && row->isAncestorOf(focused)) {
            // The keyboard stays in the list: on the entry after the one deleted, else the one
            // before it, else Add; never on the next section's control.
            handFocusFromDeletedRow(index, kept);
        }
    }
    for (VocabularyRow* row : std::as_const(m_rows)) {
        if (!kept.contains(row)) {
            // The row's own delete button may be the one calling: it goes once that returns.
            m_rowsLayout->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    }
    // Stored order; a row that only moves keeps its widgets and its focus.
    bool placesChanged = added != nullptr;
    for (int index = 0; index < kept.size(); ++index) {
        if (m_rowsLayout->indexOf(kept[index]) != index) {
            m_rowsLayout->removeWidget(kept[index]);
            m_rowsLayout->insertWidget(index, kept[index]);
            placesChanged = true;
        }
    }
    m_rows = kept;
    m_empty->setVisible(m_rows.isEmpty());
    // A row made later than the sections below the card is still reached by Tab where it
    // stands. Typing into a row changes no place: nothing to do then.
    if (placesChanged) {
        followReadingOrder(this);
    }
    if (added != nullptr && m_focusNewRow) {
        added->canonicalField()->setFocus(Qt::OtherFocusReason);
    }
}

void VocabularyCard::handFocusFromDeletedRow(qsizetype deletedIndex, const QList<VocabularyRow*>& kept)
{
    const auto isKept = [&kept](VocabularyRow* row) { return kept.contains(row); };
    const auto after = std::find_if(m_rows.begin() + deletedIndex + 1, m_rows.end(), isKept);
    if (after != m_rows.end()) {
        (*after)->canonicalField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto before = std::find_if(m_rows.rbegin() + (m_rows.size() - deletedIndex), m_rows.rend(), isKept);
    if (before != m_rows.rend()) {
        (*before)->canonicalField()->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_add->setFocus(Qt::OtherFocusReason);
}

}  // namespace quillorna
