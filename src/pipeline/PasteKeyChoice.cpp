/*
 * Maps the class of a window to the key combination that pastes into it, by looking it up in two
 * fixed lists of terminal classes. The first list with a hit decides, and a class in neither gets
 * the ordinary Control+V. Nothing is kept between calls, so the answer depends on the argument
 * alone.
 */
#include "pipeline/PasteKeyChoice.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace quillorna {
namespace {

// Window classes, in lower case, of terminals that paste the clipboard with
// Control+Shift+V: those built on VTE, Konsole, and the stand-alone ones.
constexpr std::array controlShiftVTerminals {
    QLatin1StringView("alacritty"),
    QLatin1StringView("blackbox"),
    QLatin1StringView("com.mitchellh.ghostty"),
    QLatin1StringView("com.raggesilver.blackbox"),
    QLatin1StringView("contour"),
    QLatin1StringView("cool-retro-term"),
    QLatin1StringView("deepin-terminal"),
    QLatin1StringView("foot"),
    QLatin1StringView("footclient"),
    QLatin1StringView("ghostty"),
    QLatin1StringView("gnome-terminal"),
    QLatin1StringView("gnome-terminal-server"),
    QLatin1StringView("guake"),
    QLatin1StringView("io.elementary.terminal"),
    QLatin1StringView("kgx"),
    QLatin1StringView("kitty"),
    QLatin1StringView("konsole"),
    QLatin1StringView("lxterminal"),
    QLatin1StringView("mate-terminal"),
    QLatin1StringView("org.gnome.console"),
    QLatin1StringView("org.gnome.ptyxis"),
    QLatin1StringView("org.gnome.terminal"),
    QLatin1StringView("org.kde.konsole"),
    QLatin1StringView("org.wezfurlong.wezterm"),
    QLatin1StringView("ptyxis"),
    QLatin1StringView("qterminal"),
    QLatin1StringView("roxterm"),
    QLatin1StringView("sakura"),
    QLatin1StringView("st"),
    QLatin1StringView("st-256color"),
    QLatin1StringView("terminator"),
    QLatin1StringView("terminix"),
    QLatin1StringView("terminology"),
    QLatin1StringView("termite"),
    QLatin1StringView("tilda"),
    QLatin1StringView("tilix"),
    QLatin1StringView("wezterm"),
    QLatin1StringView("xfce4-terminal"),
    QLatin1StringView("yakuake"),
};

// Terminals whose keys paste only the primary selection: xterm has no key for the
// clipboard unless its user sets one up.
constexpr std::array shiftInsertTerminals {
    QLatin1StringView("rxvt"),
    QLatin1StringView("urxvt"),
    QLatin1StringView("uxterm"),
    QLatin1StringView("xterm"),
};

// Compares whole names: "Konsole" matches "konsole", but "konsole-beta" does not, so each variant
// of a class needs an entry of its own. Matching parts of names would let the short entry "st"
// claim many unrelated windows.
template <std::size_t size> bool holds(const std::array<QLatin1StringView, size>& classes, const QString& windowClass)
{
    return std::any_of(classes.begin(), classes.end(),
        [&](QLatin1StringView known) { return windowClass.compare(known, Qt::CaseInsensitive) == 0; });
}

}  // namespace

platform::PasteKeys pasteKeysForWindowClass(const std::optional<QString>& windowClass)
{
    // Has to come before the searches, which dereference the optional.
    if (!windowClass) {
        return platform::PasteKeys::controlV;
    }
    // The lists share no entry, so the order of the searches does not matter now; a class added to
    // both would get Control+Shift+V.
    if (holds(controlShiftVTerminals, *windowClass)) {
        return platform::PasteKeys::controlShiftV;
    }
    if (holds(shiftInsertTerminals, *windowClass)) {
        return platform::PasteKeys::shiftInsert;
    }
    // "firefox" ends here after missing both lists, while "XTerm" has already left with
    // Shift+Insert.
    return platform::PasteKeys::controlV;
}

}  // namespace quillorna
