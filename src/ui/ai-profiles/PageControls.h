#pragma once

#include "ui/settings/KeyEntryParts.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace quillorna {

// Shows `text` in a wrapping label, or hides the label without one. The text goes in
// before the label is shown, so the layout makes room for all of its lines.
void showText(QLabel& label, const std::optional<QString>& text);
// One numbered step of a list: the symbol ("1.circle", ...) and its rich text, dimmed.
QWidget* numberedStep(const QString& symbolName, const QString& richText, QWidget* parent);
// A dimmed caption whose links open in the browser.
QLabel* linkLabel(QWidget* parent);
// A symbol from the symbol table as a label, in the given colour.
QLabel* symbolLabel(const QString& symbolName, int size, const QColor& color, QWidget* parent);
// Lets a picker narrow below the width of its text when the page has less room than that (a
// larger desktop font, a narrow window): the text is cut at its end, and the page does not
// grow a horizontal scroll bar. With room, the picker keeps its width.
void letPickerNarrow(QComboBox& picker);

}  // namespace quillorna
