/*
 * Builds the two small parts the key entry row is made of: a button that shows a spinner while
 * work runs, and a line that reports an outcome. Both are driven from outside and start no work
 * themselves; the busy state lives in the spinner, and an outcome shows until the next
 * setResult().
 */
#include "ui/settings/KeyEntryParts.h"

#include "settings/Palette.h"
#include "ui/settings/BusySpinner.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillorna {
namespace {

constexpr int indicatorSize = 10;
constexpr int resultSymbolSize = 14;

}  // namespace

BusyButton::BusyButton(const QString& text, QWidget* parent)
    : RunButton(QString(), parent)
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
    // The hidden spinner takes no room in the layout, so its width is reserved here and the button
    // does not grow when work starts. With a 30 pixel label this gives 76, while margins, spacing,
    // spinner and label need 70.
    setMinimumWidth(label->sizeHint().width() + indicatorSize + 36);
}

void BusyButton::setBusy(bool busy)
{
    // Ending the busy state enables the button unconditionally. A caller with a further condition
    // must call setEnabled() afterwards, as KeyEntryWidget::setState() does.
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
    , m_successColor(Palette::statusSuccess())
    , m_failureColor(Palette::statusDanger())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(settingsFont(12));
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setVisible(false);
}

void ResultLine::setColors(const QColor& success, const QColor& failure)
{
    // A result already showing keeps its colour; the new ones apply from the next setResult().
    m_successColor = success;
    m_failureColor = failure;
}

void ResultLine::setResult(const std::optional<QString>& text, bool success)
{
    setVisible(text.has_value());
    if (!text) {
        // The old text and success flag stay behind the hidden line, so showsSuccess() then still
        // speaks of the previous result.
        return;
    }
    m_success = success;
    const QColor& color = success ? m_successColor : m_failureColor;
    m_symbol->setPixmap(
        symbolPixmap(success ? u"checkmark.circle" : u"xmark.circle", resultSymbolSize, color, devicePixelRatioF()));
    m_text->setText(*text);
    setTextColor(m_text, color);
}

QString ResultLine::text() const
{
    // isHidden() asks about this line alone. isVisible() would also be false while the page around
    // it is not shown, and a set result would read as empty.
    return isHidden() ? QString() : m_text->text();
}

}  // namespace quillorna
