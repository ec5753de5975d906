#include "ui/ai-profiles/VocabularyCard.h"

#include "settings/AppSettings.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/ai-profiles/VocabularyRow.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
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

    connect(m_add, &QPushButton::clicked, this, [this] { m_model.addEntry(); });
    m_subscription = settings.observeGlossary([this](const QList<GlossaryEntry>& entries) { showEntries(entries); });
}

void VocabularyCard::showEntries(const QList<GlossaryEntry>& entries)
{
    QList<VocabularyRow*> kept;
    for (const GlossaryEntry& entry : entries) {
        const auto existing = std::find_if(
            m_rows.begin(), m_rows.end(), [&entry](VocabularyRow* row) { return row->entryId() == entry.id; });
        if (existing != m_rows.end()) {
            (*existing)->showEntry(entry);
            kept.append(*existing);
        } else {
            kept.append(new VocabularyRow(m_model, entry, this));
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
    for (int index = 0; index < kept.size(); ++index) {
        if (m_rowsLayout->indexOf(kept[index]) != index) {
            m_rowsLayout->removeWidget(kept[index]);
            m_rowsLayout->insertWidget(index, kept[index]);
        }
    }
    m_rows = kept;
    m_empty->setVisible(m_rows.isEmpty());
}

}  // namespace quillorna
