#include "ui/ai-profiles/VocabularyCardModel.h"

#include "settings/AppSettings.h"

namespace quillorna {

VocabularyCardModel::VocabularyCardModel(AppSettings& settings)
    : m_settings(settings)
{
}

void VocabularyCardModel::addEntry()
{
    QList<GlossaryEntry> entries = m_settings.glossary();
    entries.append(GlossaryEntry {QUuid::createUuid(), QString(), QStringList()});
    m_settings.setGlossary(std::move(entries));
}

void VocabularyCardModel::deleteEntry(const QUuid& id)
{
    QList<GlossaryEntry> entries = m_settings.glossary();
    entries.removeIf([&id](const GlossaryEntry& entry) { return entry.id == id; });
    m_settings.setGlossary(std::move(entries));
}

template <class Change> void VocabularyCardModel::changeEntry(const QUuid& id, Change change)
{
    QList<GlossaryEntry> entries = m_settings.glossary();
    const auto entry = std::find_if(
        entries.begin(), entries.end(), [&id](const GlossaryEntry& candidate) { return candidate.id == id; });
    // A row whose entry was deleted meanwhile must not bring it back.
    if (entry == entries.end()) {
        return;
    }
    change(*entry);
    m_settings.setGlossary(std::move(entries));
}

void VocabularyCardModel::setCanonical(const QUuid& id, const QString& canonical)
{
    changeEntry(id, [&canonical](GlossaryEntry& entry) { entry.canonical = canonical; });
}

void VocabularyCardModel::setAliases(const QUuid& id, const QString& text)
{
    changeEntry(id, [&text](GlossaryEntry& entry) { entry.aliases = parsedAliases(text); });
}

QString VocabularyCardModel::aliasesText(const QStringList& aliases)
{
    return aliases.join(QStringLiteral(", "));
}

QStringList VocabularyCardModel::parsedAliases(const QString& text)
{
    QStringList aliases;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            aliases.append(trimmed);
        }
    }
    return aliases;
}

}  // namespace quillorna
