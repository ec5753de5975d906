#include "ui/ai-profiles/PageControls.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/settings/BusySpinner.h"
#include "ui/settings/KeyField.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace quillorna {
namespace {

constexpr int indicatorSize = 10;
constexpr int resultSymbolSize = 14;
constexpr int stepSymbolSize = 14;

}  // namespace

KeyEntryRow::KeyEntryRow(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_reveal(new QPushButton(QStringLiteral("Show"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_field->setEchoMode(QLineEdit::Password);
    takeKeysWhole(m_field);
    m_field->setFont(settingsMonospaceFont(13));
    m_reveal->setFlat(true);
    m_reveal->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_field, 1);
    row->addWidget(m_reveal);
    connect(m_field, &QLineEdit::textEdited, this, &KeyEntryRow::edited);
    connect(m_reveal, &QPushButton::clicked, this, &KeyEntryRow::revealToggled);
}

void KeyEntryRow::setText(const QString& text)
{
    if (m_field->text() != text) {
        m_field->setText(text);
    }
}

void KeyEntryRow::setPlaceholder(const QString& placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

void KeyEntryRow::setRevealed(bool revealed)
{
    m_field->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    m_reveal->setText(revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

BusyButton::BusyButton(const QString& text, QWidget* parent)
    : QPushButton(parent)
    , m_spinner(new BusySpinner(indicatorSize, this))
{
    // The label is a row inside the button: the indicator, when busy, then the text.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    auto* label = new QLabel(text, this);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    row->addStretch(1);
    row->addWidget(m_spinner);
    row->addWidget(label);
    row->addStretch(1);
    setAccessibleName(text);
    setMinimumWidth(label->sizeHint().width() + indicatorSize + 36);
}

void BusyButton::setBusy(bool busy)
{
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    m_spinner->setSpinning(busy);
}

bool BusyButton::isBusy() const
{
    return m_spinner->isSpinning();
}

ResultLine::ResultLine(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyPageText(m_text, PageText::caption);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setVisible(false);
}

void ResultLine::setResult(const std::optional<QString>& text, bool success)
{
    setVisible(text.has_value());
    if (!text) {
        return;
    }
    m_success = success;
    const QColor& color = success ? Palette::statusSuccess() : Palette::statusDanger();
    m_symbol->setPixmap(
        symbolPixmap(success ? u"checkmark.circle" : u"xmark.circle", resultSymbolSize, color, devicePixelRatioF()));
    m_text->setText(*text);
    QPalette colored = m_text->palette();
    colored.setColor(QPalette::WindowText, color);
    m_text->setPalette(colored);
}

QString ResultLine::text() const
{
    return isHidden() ? QString() : m_text->text();
}

QWidget* savedMark(QWidget* parent)
{
    auto* mark = new QWidget(parent);
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, Palette::statusSuccess(), mark));
    row->addWidget(pageLabel(QStringLiteral("Saved"), PageText::caption, TextTone::secondary, mark));
    return mark;
}

QPushButton* destructiveButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette red = button->palette();
    red.setColor(QPalette::ButtonText, Palette::statusDanger());
    button->setPalette(red);
    return button;
}

QLabel* failureLabel(QWidget* parent)
{
    QLabel* label = wrappingLabel(QString(), PageText::caption, TextTone::primary, parent);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Palette::statusDanger());
    label->setPalette(red);
    label->setVisible(false);
    return label;
}

void showText(QLabel& label, const std::optional<QString>& text)
{
    if (text) {
        label.setText(*text);
    }
    label.setVisible(text.has_value());
}

QWidget* numberedStep(const QString& symbolName, const QString& richText, QWidget* parent)
{
    auto* step = new QWidget(parent);
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(symbolName, stepSymbolSize, step->palette().color(QPalette::PlaceholderText), step));
    QLabel* text = linkLabel(step);
    text->setObjectName(QStringLiteral("stepText"));
    text->setText(richText);
    row->addWidget(text, 1);
    return step;
}

QLabel* linkLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    applyPageText(label, PageText::caption);
    setSecondaryForeground(label);
    return label;
}

QLabel* symbolLabel(const QString& symbolName, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbolName, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace quillorna
