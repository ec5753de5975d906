#pragma once

class QPushButton;

namespace quillorna {

// Draws the button as a quiet text button, without a frame at rest, and with a ring in the
// text colour while the keyboard is on it: a flat button alone shows no focus at all.
void makeQuiet(QPushButton& button);

}  // namespace quillorna
