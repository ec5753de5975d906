#pragma once

#include <QFont>

class QColor;
class QFrame;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace quillorna {

// The text looks shared by the settings views, sized in pixels like the rest of the window.
QFont settingsFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont settingsMonospaceFont(int pixelSize);

// Draws the widget's text in the secondary (dimmed) text colour of its palette.
void setSecondaryForeground(QWidget* widget);

// A plain-text label that wraps, in `font`, dimmed when `secondary`.
QLabel* settingsLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary = false);
// Draws the label's text in `color`.
void setTextColor(QLabel* label, const QColor& color);

// A wrapping caption in full red, for a setting that did not take effect.
QLabel* settingsErrorCaption();

// The thin horizontal line between the rows of a card.
QFrame* settingsDivider(QWidget* parent = nullptr);

// Adds a page's heading to `page`: the large title over a dimmed line, which is returned.
QLabel* addPageHeading(QVBoxLayout* page, const QString& title, const QString& subtitle, QWidget* parent);

// The style sheet of the rounded chip that shows a shortcut.
QString shortcutChipStyle(const QColor& text, const QColor& background);

}  // namespace quillorna
