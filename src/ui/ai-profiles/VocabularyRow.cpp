#include "ui/ai-profiles/VocabularyRow.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/VocabularyCardModel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quillorna {
namespace {

constexpr int canonicalMaximumWidth = 200;
constexpr int trashSymbolSize = 14;

}  // namespace

VocabularyRow::VocabularyRow(VocabularyCardModel& model, const GlossaryEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_id(entry.id)
    , m_canonical(new QLineEdit(this))
    , m_aliases(new QLineEdit(this))
    , m_delete(new QPushButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_canonical->setPlaceholderText(QStringLiteral("Canonical (e.g. Claude Code)"));
    m_canonical->setMaximumWidth(canonicalMaximumWidth);
    fitPlaceholder(m_canonical);
    m_aliases->setPlaceholderText(QStringLiteral("Heard as (comma-separated)"));
    m_canonical->setAccessibleName(QStringLiteral("Canonical"));
    m_aliases->setAccessibleName(QStringLiteral("Heard as"));
    fitPlaceholder(m_aliases);
    m_delete->setAccessibleName(QStringLiteral("Delete entry"));
    m_delete->setToolTip(QStringLiteral("Delete entry"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setIcon(QIcon(symbolPixmap(u"trash", trashSymbolSize, Palette::statusDanger(), devicePixelRatioF())));
    m_delete->setIconSize(QSize(trashSymbolSize, trashSymbolSize));

    row->addWidget(m_canonical, 1);
    row->addWidget(m_aliases, 2);
    row->addWidget(m_delete);

    showEntry(entry);

    connect(
        m_canonical, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setCanonical(m_id, text); });
    connect(m_aliases, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setAliases(m_id, text); });
    connect(m_aliases, &QLineEdit::editingFinished, this,
        [this] { m_aliases->setText(VocabularyCardModel::aliasesText(m_storedAliases)); });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_model.deleteEntry(m_id); });
}

void VocabularyRow::showEntry(const GlossaryEntry& entry)
{
    m_storedAliases = entry.aliases;
    if (m_canonical->text() != entry.canonical) {
        m_canonical->setText(entry.canonical);
    }
    const QString aliasesText = VocabularyCardModel::aliasesText(entry.aliases);
    // While the user types, the field keeps the text as typed.
    if (!m_aliases->hasFocus() && m_aliases->text() != aliasesText) {
        m_aliases->setText(aliasesText);
    }
}

}  // namespace quillorna
