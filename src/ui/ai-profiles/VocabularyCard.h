#pragma once

#include "platform/Published.h"
#include "settings/GlossaryEntry.h"
#include "ui/ai-profiles/VocabularyCardModel.h"
#include "ui/settings/SettingsCard.h"

#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillorna {

class AppSettings;
class VocabularyRow;

// The vocabulary section: its header with "Add", an explanation, and one row per entry
// in stored order, or a line saying there are none yet. It always shows the settings'
// vocabulary, and rows stay in place (with their focus) while the list changes. Tab reaches
// the rows where they stand; a row made by Add takes the focus, and the focus of a deleted
// row passes to its neighbour in the list.
class VocabularyCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit VocabularyCard(AppSettings& settings, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    QLabel* emptyLabel() const { return m_empty; }
    const QList<VocabularyRow*>& rows() const { return m_rows; }

private:
    void showEntries(const QList<GlossaryEntry>& entries);
    // The entry at `deletedIndex` of the rows shown goes while it holds the keyboard.
    void handFocusFromDeletedRow(qsizetype deletedIndex, const QList<VocabularyRow*>& kept);

    VocabularyCardModel m_model;
    QPushButton* m_add;
    QLabel* m_empty;
    QVBoxLayout* m_rowsLayout;
    QList<VocabularyRow*> m_rows;
    // While Add makes its entry: the row that comes for it takes the focus.
    bool m_focusNewRow = false;
    platform::Subscription m_subscription;
};

}  // namespace quillorna
