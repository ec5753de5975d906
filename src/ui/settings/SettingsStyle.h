#pragma once

#include <QFont>
#include <QPalette>

class QAbstractButton;
class QColor;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QString;
class QVBoxLayout;
class QWidget;

namespace quillorna {

// The text looks shared by the settings views. A size is the one the designs give, where 13 is
// the body text: it is drawn relative to the application's font, so 13 is that font's size,
// 11 a caption a little smaller, and a larger desktop font makes every text larger.
QFont settingsFont(int designSize, QFont::Weight weight = QFont::Normal);
QFont settingsMonospaceFont(int designSize);

// Draws the widget's text in the secondary (dimmed) text colour of its palette.
void setSecondaryForeground(QWidget* widget);

// A plain-text label that wraps, in `font`, dimmed when `secondary`.
QLabel* settingsLabel(const QString& text, const QFont& font, QWidget* parent, bool secondary = false);

// `color` as a text on `widget` must show it to read 4.5:1 on the widget's window colour, on
// its fields, its buttons and on a card laid over the window: a status colour made darker on a light
// scheme and lighter on a dark one, a colour that reads already as it is.
QColor readableText(const QColor& color, const QWidget& widget);
// `color`, made readable, as the `role` of the widget's palette, now and again after every
// switch of the colour scheme (a switch re-polishes styled widgets and drops what was set).
void keepTextReadable(QWidget* widget, QPalette::ColorRole role, const QColor& color);
// Draws the label's text in `color`, made readable on either scheme.
void setTextColor(QLabel* label, const QColor& color);

// A wrapping caption in red, for a setting that did not take effect.
QLabel* settingsErrorCaption();

// The text with a break opportunity (a zero-width space) between the characters of each
// very long word, such as an address, so that a wrapping label can break it anywhere
// instead of growing wider than its window.
QString breakableAnywhere(const QString& text);

// The width at which the field shows its placeholder whole.
int placeholderWidth(const QLineEdit& field);
// Keeps the field at least as wide as its placeholder, so the hint is never cut.
void fitPlaceholder(QLineEdit* field);

// Keeps the picker wide enough for the choice it shows: the style's own size hint leaves a
// few pixels too few for the text, and the end of a long choice is cut. Called again when
// the choice changes.
void fitChoice(QComboBox* picker);

// The thin horizontal line between the rows of a card.
QFrame* settingsDivider(QWidget* parent = nullptr);

// Adds a page's heading to `page`: the large title over a dimmed line, which is returned.
QLabel* addPageHeading(QVBoxLayout* page, const QString& title, const QString& subtitle, QWidget* parent);

// Draws a checkable button as one segment of a segmented picker: the chosen segment is
// filled with the accent colour and reads in white, the others are a faint grey, on
// either colour scheme.
void styleAsSegment(QAbstractButton* button);

// A plain button with as much room around its text as the style gives a short one: the
// style pads a button only up to its minimum width, so a long text nearly touches the frame.
void giveTextRoom(QAbstractButton* button);

// The style sheet of the rounded chip that shows a shortcut.
QString shortcutChipStyle(const QColor& text, const QColor& background);
// The chip at rest: the palette's text colour on a faint grey, so it follows a later change
// of the colour scheme.
QString shortcutChipStyle();

}  // namespace quillorna
