/*
 * Checks how platform::QtDesktopApplication changes state that belongs to the whole process: the
 * type of the program's windows through the activation policy, and the application palette through
 * the appearance. Results are read from QWindow flags and QGuiApplication::palette(), not from the
 * object under test, apart from appearance() itself. Because the palette outlives each test, the
 * tests go back to the system appearance or put the earlier palette back before they end.
 */
#include "platform/linux/QtDesktopApplication.h"

#include "platform/ColourContrast.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using platform::ActivationPolicy;
using platform::ColorScheme;

Qt::WindowType typeOf(const QWindow& window)
{
    // The type shares the flags value with the window hints, so it is masked out and compared
    // whole. Testing single bits would not do: Qt::Tool contains all the bits of Qt::Dialog.
    return static_cast<Qt::WindowType>(int(window.flags() & Qt::WindowType_Mask));
}

TEST(QtDesktopApplication, TheActivationPolicyDecidesTheTypeOfOurWindowsAlsoOfThoseShownLater)
{
    platform::QtDesktopApplication application;
    // Shown before the policy is set, so the switch has to reach a window that is already open.
    QWindow early;
    early.show();

    application.setActivationPolicy(ActivationPolicy::Accessory);
    EXPECT_EQ(typeOf(early), Qt::Tool);

    QWindow later;
    later.show();
    EXPECT_EQ(typeOf(later), Qt::Tool) << "a window shown after the switch follows the policy";

    QWindow dialog;
    dialog.setFlags(Qt::Dialog);
    dialog.show();
    EXPECT_EQ(typeOf(dialog), Qt::Dialog) << "other window types keep their own";

    // The way back must cover both windows: `early`, which was switched while open, and `later`,
    // which became a tool window when it was shown.
    application.setActivationPolicy(ActivationPolicy::Regular);
    EXPECT_EQ(typeOf(early), Qt::Window);
    EXPECT_EQ(typeOf(later), Qt::Window);
    QWindow last;
    last.show();
    EXPECT_EQ(typeOf(last), Qt::Window);
}

TEST(QtDesktopApplication, TheAppearanceSwapsTheApplicationPaletteAndSystemRestoresIt)
{
    platform::QtDesktopApplication application;
    // Read before the first setAppearance(), as the value the system appearance has to bring back.
    const QColor systemWindow = QGuiApplication::palette().color(QPalette::Window);

    application.setAppearance(ColorScheme::Dark);
    // Lightness runs from 0 to 255. The bounds 80 and 180 keep text and window at least 100 apart
    // without fixing the exact colours.
    EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(QGuiApplication::palette().color(QPalette::WindowText).lightness(), 180);

    application.setAppearance(ColorScheme::Light);
    EXPECT_GT(QGuiApplication::palette().color(QPalette::Window).lightness(), 180);
    EXPECT_LT(QGuiApplication::palette().color(QPalette::WindowText).lightness(), 80);

    // No value stands for the system appearance.
    application.setAppearance(std::nullopt);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), systemWindow);
    EXPECT_EQ(application.appearance(), std::nullopt);
}

}  // namespace

namespace {

// Both schemes dim every disabled text, draw frames and dividers in shades of their own
// background, and keep the field and check-box fill apart from the window.
TEST(QtDesktopApplication, EachSchemeSetsItsDisabledTextsAndItsShades)
{
    platform::QtDesktopApplication application;
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        application.setAppearance(scheme);
        // Fetched anew for each scheme: a QPalette is a value, and a copy taken earlier would not
        // follow the change.
        const QPalette palette = QGuiApplication::palette();
        const bool dark = scheme == ColorScheme::Dark;
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
            const QColor enabled = palette.color(QPalette::Active, role);
            const QColor disabled = palette.color(QPalette::Disabled, role);
            // The absolute difference serves both schemes, since dimmed text may be lighter than
            // dark text or darker than light text.
            EXPECT_GT(std::abs(enabled.lightness() - disabled.lightness()), 40) << int(role) << (dark ? " dark" : "");
        }
        const int window = palette.color(QPalette::Window).lightness();
        // Shades near the window's own lightness: no white line on a dark card.
        for (const QPalette::ColorRole role : {QPalette::Light, QPalette::Mid, QPalette::Midlight}) {
            // With a dark window of lightness 60, for example, a shade may reach 149, while white
            // at 255 fails.
            EXPECT_LT(std::abs(palette.color(role).lightness() - window), 90) << int(role) << (dark ? " dark" : "");
        }
        EXPECT_NE(palette.color(QPalette::Base), palette.color(QPalette::Window));
    }
    application.setAppearance(std::nullopt);
}

}  // namespace

namespace {

// System is the desktop's own palette, found when the program first sets one and gone back
// to after Light or Dark, with its dimmed text (half the text's opacity on many desktops,
// #777 on #efefef) made to read 4.5:1 on the window and on fields; the rest stays the
// desktop's.
TEST(QtDesktopApplication, SystemFollowsTheDesktopsPaletteWithItsDimmedTextMadeReadable)
{
    const QPalette before = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        const QColor window = dark ? QColor(0x31, 0x36, 0x3b) : QColor(0xef, 0xef, 0xef);
        const QColor text = dark ? QColor(0xfc, 0xfc, 0xfc) : QColor(Qt::black);
        // This constructor derives the remaining roles from the button and window colours; the
        // roles the checks depend on are then set one by one.
        QPalette desktop(dark ? QColor(0x3b, 0x40, 0x45) : window, window);
        desktop.setColor(QPalette::WindowText, text);
        desktop.setColor(QPalette::Text, text);
        desktop.setColor(QPalette::Base, dark ? QColor(0x23, 0x26, 0x29) : QColor(Qt::white));
        QColor dimmed = text;
        // About half of 255. Black at this alpha over #efefef blends to about #777, roughly 3.9:1
        // against the window, so the unchanged colour would fail the 4.5 check below.
        dimmed.setAlpha(128);
        desktop.setColor(QPalette::PlaceholderText, dimmed);
        // Set before this round's application object exists, so that the palette it finds is this
        // one and not one left from the round before.
        QGuiApplication::setPalette(desktop);

        platform::QtDesktopApplication application;
        // System, Light, System: the checks run on the first and the third, so the palette is
        // tested both as first found and as restored after Light.
        for (const std::optional<ColorScheme> scheme :
            {std::optional<ColorScheme>(), std::optional(ColorScheme::Light), std::optional<ColorScheme>()}) {
            application.setAppearance(scheme);
            if (scheme) {
                continue;
            }
            const QPalette system = QGuiApplication::palette();
            EXPECT_EQ(system.color(QPalette::Window), window) << dark;
            EXPECT_EQ(system.color(QPalette::WindowText), text) << dark;
            // The placeholder colour may be translucent, and contrast is defined for opaque
            // colours, so it is blended over the window first.
            const QColor secondary = platform::over(system.color(QPalette::PlaceholderText), window);
            EXPECT_GE(platform::contrastRatio(secondary, window), 4.5) << dark << " " << secondary.name().toStdString();
            EXPECT_GE(platform::contrastRatio(secondary, system.color(QPalette::Base)), 4.5) << dark;
            // Still dimmed: nearer the window than the text is.
            EXPECT_LT(platform::contrastRatio(secondary, window), platform::contrastRatio(text, window)) << dark;
        }
    }
    QGuiApplication::setPalette(before);
}

}  // namespace
