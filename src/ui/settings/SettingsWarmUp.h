#pragma once

class QObject;

namespace quillorna {

// Loads, while the program is idle, what the settings window's first screen would otherwise
// load as it opens: the font of each size and weight its text uses, with the glyphs of
// ordinary text, and the theme icons of its sidebar and engine sections. One item per turn of
// the event loop, so that no turn is long and a shortcut pressed meanwhile is not held up.
// Stops when `context` goes.
void warmUpSettingsWindow(QObject* context);

}  // namespace quillorna
