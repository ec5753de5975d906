/*
 * Words the explanation given when the program has no X11 display, and answers the key
 * synthesizer's and global keyboard's requests with it.
 */
#include "platform/linux/UnavailableDesktop.h"

#include <QGuiApplication>

namespace platform {

QString nonX11SessionExplanation()
{
    const QString platform = QGuiApplication::platformName();
    // The prefix also covers platform names such as "wayland-egl". The session variable catches a
    // Wayland login where Qt itself runs on another platform, such as offscreen.
    if (platform.startsWith(u"wayland") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland") {
        return QStringLiteral("This is a Wayland session, which lets no program press keys in other "
                              "applications or take a global shortcut. Log in to an X11 session (\"GNOME on "
                              "Xorg\" or similar), or start Quillorna with QT_QPA_PLATFORM=xcb.");
    }
    return QStringLiteral("Quillorna runs without an X11 display (platform \"%1\"), so it cannot reach other "
                          "applications.")
        .arg(platform);
}

QString UnavailableKeySynthesizer::whatIsMissing() const
{
    return nonX11SessionExplanation() + QStringLiteral(" Your dictations are left on the clipboard.");
}

// The returned text is the refusal; the handler is neither kept nor called. The two methods below
// answer the same way.
std::optional<QString> UnavailableGlobalKeyboard::grabCombination(std::uint32_t, std::uint32_t, KeyHandler)
{
    return nonX11SessionExplanation();
}

std::optional<QString> UnavailableGlobalKeyboard::watchKey(std::uint32_t, KeyHandler)
{
    return nonX11SessionExplanation();
}

std::optional<QString> UnavailableGlobalKeyboard::tryCombination(std::uint32_t, std::uint32_t)
{
    return nonX11SessionExplanation();
}

}  // namespace platform
