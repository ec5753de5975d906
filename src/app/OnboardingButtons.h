#pragma once

class QPushButton;

namespace quillorna {

// The setup window's main button: filled with the accent colour. Return presses it
// through the window, never through the focused button, so no button is auto-default.
void makeProminent(QPushButton& button);

}  // namespace quillorna
