#pragma once

#include "settings/GlossaryEntry.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace quillorna {

class AppSettings;

// What the vocabulary card does to the user's vocabulary. Entries are found by their id,
// never by their row: every change reads the list afresh, replaces that one entry and
// assigns the whole list once, so each keystroke is one write.
class VocabularyCardModel
{
public:
    explicit VocabularyCardModel(AppSettings& settings);

    // Appends an entry with a new id, no term and no variants.
    void addEntry();
    // Removes every entry with that id; the others keep their order.
    void deleteEntry(const QUuid& id);
    // The canonical term exactly as typed.
    void setCanonical(const QUuid& id, const QString& canonical);
    // The variants typed as one comma-separated text.
    void setAliases(const QUuid& id, const QString& text);

    // The text the variants field shows: the variants joined with ", ".
    static QString aliasesText(const QStringList& aliases);
    // The variants of a comma-separated text: every piece trimmed, blank pieces dropped,
    // order, case and repeats kept.
    static QStringList parsedAliases(const QString& text);

private:
    // Changes the entry with that id, when it still exists, and stores the list.
    template <class Change> void changeEntry(const QUuid& id, Change change);

    AppSettings& m_settings;
};

}  // namespace quillorna
