#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace quillorna {

// The named colours every view and the dictation overlay draw with. Each is looked up
// once by its name in the built-in table and then kept.
class Palette
{
public:
    static const QColor& accentPurple();
    static const QColor& surfacePrimary();
    static const QColor& surfaceSecondary();
    static const QColor& statusSuccess();
    static const QColor& statusWarning();
    static const QColor& statusDanger();
    static const QColor& statusNeutral();
    static const QColor& hudBackground();
    static const QColor& hudForeground();

    // "AccentPurple", "HUDBackground", ...; none for a name the table does not hold.
    static std::optional<QColor> named(QStringView name);
};

}  // namespace quillorna
