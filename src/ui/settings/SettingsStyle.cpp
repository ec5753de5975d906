#include "ui/settings/SettingsStyle.h"

#include <QColor>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

namespace quillorna {

QFont settingsFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont settingsMonospaceFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// The placeholder role is the palette's dimmed text colour, so the text follows a later
// change of the colour scheme.
void setSecondaryForeground(QWidget* widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QLabel* settingsLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        setSecondaryForeground(label);
    }
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    label->setForegroundRole(QPalette::WindowText);
}

QString shortcutChipStyle(const QColor& text, const QColor& background)
{
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 6px; "
                          "padding: 4px 12px; }")
        .arg(text.name())
        .arg(background.red())
        .arg(background.green())
        .arg(background.blue())
        .arg(background.alphaF());
}

}  // namespace quillorna
