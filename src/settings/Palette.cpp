/*
 * Maps colour names to values in one table and serves each colour through an accessor that finds
 * it by name on its first call and returns the same static afterwards. Function-local statics make
 * that lookup happen once even when threads race, and they ensure the table is built before an
 * accessor reads it.
 */
#include "settings/Palette.h"

#include <array>
#include <utility>

namespace quillorna {
namespace {

using NamedColor = std::pair<QStringView, QColor>;

// A fourth QColor argument is the alpha out of 255: 0x14 is 20, about 8 percent, and 0xD9 is 217,
// about 85 percent; rows without one are opaque.
const std::array<NamedColor, 9>& namedColors()
{
    // The surfaces are translucent tints rather than solid fills, so the same values sit
    // well on the light and on the dark scheme.
    static const std::array<NamedColor, 9> table {{
        {u"AccentPurple", QColor(0x7C, 0x4D, 0xFF)},
        {u"SurfacePrimary", QColor(0x80, 0x80, 0x8C, 0x14)},
        {u"SurfaceSecondary", QColor(0x80, 0x80, 0x8C, 0x29)},
        {u"StatusSuccess", QColor(0x2E, 0xB8, 0x6B)},
        {u"StatusWarning", QColor(0xF2, 0xA3, 0x2B)},
        {u"StatusDanger", QColor(0xE5, 0x48, 0x4D)},
        {u"StatusNeutral", QColor(0x8E, 0x8E, 0x99)},
        {u"HUDBackground", QColor(0x16, 0x12, 0x22, 0xD9)},
        {u"HUDForeground", QColor(0xF4, 0xF1, 0xFA)},
    }};
    return table;
}

}  // namespace

std::optional<QColor> Palette::named(QStringView name)
{
    for (const auto& [colorName, color] : namedColors()) {
        // The match is exact, case included, so "accentpurple" finds nothing.
        if (colorName == name) {
            return color;
        }
    }
    return std::nullopt;
}

// Each member resolves its name once; every name below is in the table.
const QColor& Palette::accentPurple()
{
    // The dereference relies on the name being found, so a rename in the table has to be made here
    // as well.
    static const QColor color = *named(u"AccentPurple");
    return color;
}

const QColor& Palette::surfacePrimary()
{
    static const QColor color = *named(u"SurfacePrimary");
    return color;
}

const QColor& Palette::surfaceSecondary()
{
    static const QColor color = *named(u"SurfaceSecondary");
    return color;
}

const QColor& Palette::statusSuccess()
{
    static const QColor color = *named(u"StatusSuccess");
    return color;
}

const QColor& Palette::statusWarning()
{
    static const QColor color = *named(u"StatusWarning");
    return color;
}

const QColor& Palette::statusDanger()
{
    static const QColor color = *named(u"StatusDanger");
    return color;
}

const QColor& Palette::statusNeutral()
{
    static const QColor color = *named(u"StatusNeutral");
    return color;
}

const QColor& Palette::hudBackground()
{
    static const QColor color = *named(u"HUDBackground");
    return color;
}

const QColor& Palette::hudForeground()
{
    static const QColor color = *named(u"HUDForeground");
    return color;
}

}  // namespace quillorna
