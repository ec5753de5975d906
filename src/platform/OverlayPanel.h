#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// What the floating dictation card shows, fully worked out by its controller: the panel
// only draws it.
struct OverlayContent {
    enum class Icon { none, spinner, waveform, sparkles, checkmark, warning };

    Icon icon = Icon::none;
    QString headerText;
    QColor headerColor;
    QColor borderColor;
    QColor shadowColor;
    // The symbol and the circle behind it (sparkles, checkmark, warning).
    QColor iconColor;
    QColor iconBackground;
    std::optional<QString> profileName;
    std::optional<QString> languageInfo;
    QColor languageColor;
    // Empty: no transcript line.
    QString transcript;
    QColor background;
    QColor foreground;
    QColor accent;
    // The stop button, while there is a dictation to stop.
    bool showsStop = true;

    bool operator==(const OverlayContent&) const = default;
};

// A borderless card that floats above every window, on every desktop, and never takes
// the keyboard from the application in front.
class OverlayPanel
{
public:
    virtual ~OverlayPanel() = default;

    virtual void setContent(const OverlayContent& content) = 0;
    // Places the card at the top centre of the main screen and shows it without
    // activating anything.
    virtual void present() = 0;
    virtual void dismiss() = 0;
    // The card's stop button.
    virtual void setOnStop(std::function<void()> onStop) = 0;

    // The real card, a widget.
    static std::unique_ptr<OverlayPanel> create();
};

}  // namespace platform
