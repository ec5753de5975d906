#pragma once

#include "settings/GlossaryEntry.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quillorna {

class VocabularyCardModel;

// One vocabulary entry: its canonical term, its variants as comma-separated text and a
// delete button. The row is bound to its entry's id; each keystroke is stored at once.
// The variants field takes its tidy form (the stored variants joined with ", ") only once
// its editing ends, so a comma being typed stays in the field.
class VocabularyRow : public QWidget
{
    Q_OBJECT

public:
    VocabularyRow(VocabularyCardModel& model, const GlossaryEntry& entry, QWidget* parent = nullptr);

    QUuid entryId() const { return m_id; }
    QLineEdit* canonicalField() const { return m_canonical; }
    QLineEdit* aliasesField() const { return m_aliases; }
    QPushButton* deleteButton() const { return m_delete; }

    // Shows the entry as stored now, without disturbing a field being edited.
    void showEntry(const GlossaryEntry& entry);

private:
    VocabularyCardModel& m_model;
    QUuid m_id;
    QStringList m_storedAliases;
    QLineEdit* m_canonical;
    QLineEdit* m_aliases;
    QPushButton* m_delete;
};

}  // namespace quillorna
