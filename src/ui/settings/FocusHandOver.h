#pragma once

#include <initializer_list>

class QString;
class QWidget;

namespace quillorna {

// One control of a row and whether it is to be shown now.
struct RowControl {
    QWidget* control;
    bool shown;
};

// Shows and hides the controls of one row (a key's Test and Remove, or its Add key) as
// `controls` say. When the control that holds its window's keyboard focus goes, the focus
// first passes to the first of them that stays shown and enabled, else to the row that
// holds them: Qt would hand it to the next control of the window, another row's, where a
// second Space acts (opens another service's dialog). Works also while a dialog of the row
// holds the keyboard: the window gives the focus back to the row when the dialog closes.
void showInRow(std::initializer_list<RowControl> controls);

// Tells a screen reader `text` at once, as the new description of `focused`: the control
// the user is on, whose description a reader speaks when it changes. Said again when the
// same text comes twice (the same key refused again).
void announce(QWidget& focused, const QString& text);

}  // namespace quillorna
