/*
 * Builds the page's labels and columns from a small set of text styles. wrappingLabel starts from
 * pageLabel, which takes its font from fontOf through applyPageText, so a size changed there
 * reaches both. linkedText stands apart: it returns HTML, for a label that renders rich text.
 */
#include "ui/ai-profiles/PageText.h"

#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {
namespace {

QFont fontOf(PageText style)
{
    switch (style) {
    case PageText::title:
        return settingsFont(22, QFont::Bold);
    case PageText::headline:
        return settingsFont(14, QFont::DemiBold);
    case PageText::callout:
        return settingsFont(13);
    case PageText::caption:
        return settingsFont(12);
    case PageText::caption2:
        return settingsFont(11);
    }
    return settingsFont(13);
}

}  // namespace

void applyPageText(QWidget* widget, PageText style)
{
    widget->setFont(fontOf(style));
}

QVBoxLayout* pageColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* pageLabel(const QString& text, PageText style, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and draws a text that looks like HTML as HTML.
    label->setTextFormat(Qt::PlainText);
    applyPageText(label, style);
    if (tone != TextTone::primary) {
        setSecondaryForeground(label);
    }
    return label;
}

QLabel* wrappingLabel(const QString& text, PageText style, TextTone tone, QWidget* parent)
{
    QLabel* label = pageLabel(text, style, tone, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Each part is escaped on its own before the tags are joined in, so a `&` or `<` in it stays text.
// The link shows the address without its scheme, while the href keeps it. A space is added after
// the lead only; a tail brings its own.
QString linkedText(const QString& lead, const QString& address, const QString& tail)
{
    QString shown = address;
    shown.remove(QStringLiteral("https://"));
    return lead.toHtmlEscaped() + QStringLiteral(" <a href=\"") + address.toHtmlEscaped() + QStringLiteral("\">")
        + shown.toHtmlEscaped() + QStringLiteral("</a>") + tail.toHtmlEscaped();
}

}  // namespace quillorna
