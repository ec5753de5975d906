#pragma once

#include <QString>

class QMenu;

namespace quillorna {

// The program's icon in the desktop's tray, with the tray menu. The application delegate
// talks to it through this interface; the tray icon is the real one, tests record.
class StatusItem
{
public:
    virtual ~StatusItem() = default;

    // Whether the desktop has a tray to hold the icon right now.
    virtual bool isTrayAvailable() const = 0;
    // Shows the named symbol ("waveform", "waveform.badge.mic"). False, and the icon left
    // as it was, when there is no image for that name.
    virtual bool setSymbol(const QString& symbol) = 0;
    // Shows the letter "M" in place of a symbol.
    virtual void showLetterFallback() = 0;
    // The menu the icon opens; the caller keeps it.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
};

}  // namespace quillorna
