/*
 * Ties a key entry widget to the model that decides what it shows. Typing and button clicks go
 * from the widget to the model; the model's changed() comes back to refresh(), which hands the
 * widget its whole state anew. The accessors reach through to the entry widget's own parts.
 */
#include "ui/settings/CloudKeyBlock.h"

#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/KeyCheckLine.h"
#include "ui/settings/KeyEntryParts.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

CloudKeyBlock::CloudKeyBlock(CloudKeyBlockModel* model, const QString& service, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_entry(new KeyEntryWidget({.reveal = false,
                                     .oneRow = true,
                                     .outcomeColors = std::pair {standardColors::green(), standardColors::red()}},
          this))
{
    // The block takes ownership: the model is deleted with it, so one model must not be given to
    // two blocks.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_entry->setPlaceholder(service + QStringLiteral(" API key"));
    m_entry->setSubject(service);
    layout->addWidget(m_entry);

    auto* hint = new QLabel(caption, this);
    hint->setFont(settingsFont(10));
    hint->setWordWrap(true);
    setSecondaryForeground(hint);
    layout->addWidget(hint);

    connect(m_entry, &KeyEntryWidget::edited, m_model, &CloudKeyBlockModel::setKeyInput);
    connect(m_entry, &KeyEntryWidget::saveClicked, m_model, &CloudKeyBlockModel::save);
    connect(m_entry, &KeyEntryWidget::testClicked, m_model, &CloudKeyBlockModel::test);
    connect(m_model, &CloudKeyBlockModel::changed, this, &CloudKeyBlock::refresh);
    // The first drawing is asked for here, since nothing has to change in the model before the
    // block is shown.
    refresh();
}

QLineEdit* CloudKeyBlock::keyField() const
{
    return m_entry->field();
}

QWidget* CloudKeyBlock::storedMark() const
{
    return m_entry->storedMark();
}

QPushButton* CloudKeyBlock::saveButton() const
{
    return m_entry->saveButton();
}

QPushButton* CloudKeyBlock::testButton() const
{
    return m_entry->testButton();
}

QLabel* CloudKeyBlock::statusLabel() const
{
    return m_entry->resultLine()->label();
}

void CloudKeyBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stored key may have changed elsewhere since the block was last drawn.
    m_model->reload();
    // Draws what the model holds right now; a change that arrives later draws again through
    // changed().
    refresh();
}

void CloudKeyBlock::refresh()
{
    // The stored key fills the field once it has been read; what the user types stays.
    const std::optional<QString>& status = m_model->testStatus();
    // The text goes back to the field it may have come from: an edit reaches setKeyInput(), and
    // the next refresh writes the model's keyInput(), so the model has the last word on the text.
    // Without a status, outcomeSucceeded is false and the missing text is not examined.
    m_entry->setState({
        .text = m_model->keyInput(),
        .canSave = m_model->canSave(),
        .canTest = m_model->canTest(),
        .isTesting = m_model->isTesting(),
        .stored = m_model->hasStoredKey(),
        .outcome = status,
        .outcomeSucceeded = status && isKeyCheckSuccess(*status),
    });
}

}  // namespace quillorna
