#pragma once

#include <QIcon>
#include <QString>

namespace quillorna {

// The tray's two monochrome symbols, drawn at whatever size the tray asks for: "waveform"
// (the program's icon) while idle and "waveform.badge.mic" (it, smaller, with a microphone)
// while dictating. A null icon for any other name, or when the program's icon cannot be drawn.
QIcon traySymbolIcon(const QString& symbol);

// A single letter drawn as an icon, for when a symbol cannot be had.
QIcon trayLetterIcon(QChar letter);

}  // namespace quillorna
