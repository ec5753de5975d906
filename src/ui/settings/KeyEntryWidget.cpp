#include "ui/settings/KeyEntryWidget.h"

#include "settings/Palette.h"
#include "ui/settings/FocusHandOver.h"
#include "ui/settings/KeyEntryParts.h"
#include "ui/settings/KeyField.h"
#include "ui/settings/RunButton.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int markSize = 14;

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

QWidget* makeStoredMark(const QString& text, QWidget* parent)
{
    auto* mark = new QWidget(parent);
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* symbol = new QLabel(mark);
    symbol->setPixmap(
        symbolPixmap(u"checkmark.circle.fill", markSize, Palette::statusSuccess(), symbol->devicePixelRatioF()));
    symbol->setFixedSize(markSize, markSize);
    row->addWidget(symbol);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, mark);
        label->setFont(settingsFont(12));
        setSecondaryForeground(label);
        row->addWidget(label);
    }
    mark->setAccessibleName(QStringLiteral("Key stored"));
    return mark;
}

}  // namespace

KeyEntryWidget::KeyEntryWidget(const Parts& parts, QWidget* parent)
    : QWidget(parent)
    , m_saveText(parts.saveText)
    , m_testText(parts.testText)
    , m_field(new QLineEdit(this))
    , m_failure(settingsLabel(QString(), settingsFont(12), this))
    , m_result(new ResultLine(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(parts.oneRow ? 6 : 10);

    m_field->setEchoMode(QLineEdit::Password);
    takeKeysWhole(m_field);
    m_field->setFont(settingsMonospaceFont(13));
    m_field->setAccessibleName(QStringLiteral("API key"));
    // What stands beside the field goes under it when the row is too narrow for both.
    m_fieldLine = new QBoxLayout(QBoxLayout::LeftToRight);
    m_fieldLine->addWidget(m_field, 1);
    m_besideField = new QHBoxLayout;
    m_fieldLine->addLayout(m_besideField);
    if (parts.reveal) {
        m_reveal = new QPushButton(QStringLiteral("Show"), this);
        m_reveal->setAutoDefault(false);
        m_reveal->setCursor(Qt::PointingHandCursor);
        m_besideField->addWidget(m_reveal);
    }
    column->addLayout(m_fieldLine);

    if (parts.save) {
        // Disabled once its key is stored, it keeps the focus: Remove may be next to it.
        m_save = new RunButton(parts.saveText, this);
    }
    if (parts.test) {
        m_test = new BusyButton(parts.testText, this);
        m_test->setAutoDefault(false);
    }
    if (parts.storedMark) {
        m_stored = makeStoredMark(parts.storedText, this);
    }
    if (parts.remove) {
        m_remove = plainButton(QStringLiteral("Remove"), this);
        m_remove->setCursor(Qt::PointingHandCursor);
        keepTextReadable(m_remove, QPalette::ButtonText, Palette::statusDanger());
    }
    // In one row the stored mark sits by the field it speaks of; on a row of their own the
    // buttons come first and the destructive one stands apart at the end.
    QHBoxLayout* actions = parts.oneRow ? m_besideField : new QHBoxLayout;
    if (parts.oneRow && m_stored) {
        actions->addWidget(m_stored);
    }
    for (QWidget* button : {static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_test)}) {
        if (button) {
            actions->addWidget(button);
        }
    }
    if (!parts.oneRow && m_stored) {
        actions->addWidget(m_stored);
    }
    if (m_remove) {
        if (!parts.oneRow) {
            actions->addStretch(1);
        }
        actions->addWidget(m_remove);
    }
    if (!parts.oneRow) {
        m_actions = actions;
        column->addLayout(actions);
    }
    // Under the field they keep their own widths, from its left edge.
    m_besideField->addStretch(1);

    setTextColor(m_failure, Palette::statusDanger());
    m_failure->hide();
    column->addWidget(m_failure);
    if (parts.outcomeColors) {
        m_result->setColors(parts.outcomeColors->first, parts.outcomeColors->second);
    }
    column->addWidget(m_result);

    connect(m_field, &QLineEdit::textEdited, this, &KeyEntryWidget::edited);
    if (m_reveal) {
        connect(m_reveal, &QPushButton::clicked, this, &KeyEntryWidget::revealToggled);
    }
    if (m_save) {
        connect(m_save, &QPushButton::clicked, this, &KeyEntryWidget::saveClicked);
    }
    if (m_test) {
        connect(m_test, &QPushButton::clicked, this, &KeyEntryWidget::testClicked);
    }
    if (m_remove) {
        connect(m_remove, &QPushButton::clicked, this, &KeyEntryWidget::removeClicked);
    }
}

void KeyEntryWidget::setPlaceholder(const QString& placeholder)
{
    m_field->setPlaceholderText(placeholder);
    placeBesideField();
}

void KeyEntryWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBesideField();
}

// The parts beside the field stay there while the field still shows its placeholder whole,
// else they move under it: a larger desktop font must not cut off the hint of what to enter.
void KeyEntryWidget::placeBesideField()
{
    const int besideWidth = m_besideField->sizeHint().width();
    const int needed = besideWidth == 0 ? 0 : placeholderWidth(*m_field) + m_fieldLine->spacing() + besideWidth;
    const auto direction = contentsRect().width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_fieldLine->direction() != direction) {
        m_fieldLine->setDirection(direction);
    }
}

void KeyEntryWidget::setSubject(const QString& subject)
{
    m_subject = subject;
    nameParts();
}

// A button's own text without the word "key" ("Save Key", "Test key"), then the service's key.
void KeyEntryWidget::nameParts()
{
    if (m_subject.isEmpty()) {
        return;
    }
    const auto actingOnKey = [this](QString verb) {
        static const QRegularExpression trailingKey(
            QStringLiteral("\\s+key$"), QRegularExpression::CaseInsensitiveOption);
        verb.remove(trailingKey);
        return verb + u' ' + m_subject + QStringLiteral(" key");
    };
    m_field->setAccessibleName(m_subject + QStringLiteral(" API key"));
    if (m_reveal) {
        m_reveal->setAccessibleName(actingOnKey(m_reveal->text()));
    }
    if (m_save) {
        m_save->setAccessibleName(actingOnKey(m_saveText));
    }
    if (m_test) {
        m_test->setAccessibleName(actingOnKey(m_testText));
    }
    if (m_remove) {
        m_remove->setAccessibleName(actingOnKey(m_remove->text()));
    }
}

void KeyEntryWidget::setState(const State& state)
{
    if (m_field->text() != state.text) {
        m_field->setText(state.text);
    }
    m_field->setEchoMode(state.revealed ? QLineEdit::Normal : QLineEdit::Password);
    if (m_reveal) {
        m_reveal->setText(state.revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
        nameParts();
    }
    if (m_save) {
        m_save->setEnabled(state.canSave);
    }
    if (m_test) {
        m_test->setBusy(state.isTesting);
        m_test->setEnabled(state.canTest && !state.isTesting);
    }
    if (m_stored) {
        m_stored->setVisible(state.stored);
    }
    if (m_remove) {
        // A Remove that goes with the key hands the keyboard to the key's field.
        showInRow({{m_field, true}, {m_remove, state.removable}});
    }
    placeBesideField();
    // The text goes in before the label shows, so the layout makes room for all its lines.
    if (state.failure) {
        m_failure->setText(*state.failure);
    }
    m_failure->setVisible(state.failure.has_value());
    m_result->setResult(state.outcome, state.outcomeSucceeded);
}

}  // namespace quillorna
