#pragma once

class QLabel;
class QString;
class QWidget;

namespace quillorna {

// Names `control` by the caption shown beside or above it: the caption becomes its label,
// which a screen reader says with it ("Input Device, combo box, System Default"). On this
// desktop a picker's own name is its current value, whatever accessible name it is given;
// its label is how a reader knows what the picker is for. The caption and the control have
// the same parent widget, where a reader's bridge looks for the label.
void captionControl(QLabel& caption, QWidget& control);

// The same for a control whose caption is not shown (the editor's pickers name what they are
// for in their box's title or in the heading of another widget): a hidden caption beside it.
// The control has its parent already.
void captionControl(const QString& caption, QWidget& control);

}  // namespace quillorna
