#pragma once

class QWidget;

namespace quillorna {

// Puts the Tab stops inside `root` in the order its layouts show them: a column from top to
// bottom, a row from left to right, a grid row by row, a nested layout or widget where it
// stands. A page built in parts, at different times, otherwise keeps the order in which its
// widgets were made. Widgets outside every layout keep their place.
void orderFocusByLayout(QWidget* root);

}  // namespace quillorna
