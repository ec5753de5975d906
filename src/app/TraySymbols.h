#pragma once

#include <QIcon>
#include <QString>

namespace quillorna {

// The tray's two monochrome symbols, drawn at whatever size the tray asks for: "waveform"
// while idle and "waveform.badge.mic" while dictating. A null icon for any other name.
QIcon traySymbolIcon(const QString& symbol);

// A single letter drawn as an icon, for when a symbol cannot be had.
QIcon trayLetterIcon(QChar letter);

}  // namespace quillorna
