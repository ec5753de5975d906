#include "platform/linux/QtDesktopApplication.h"

#include "platform/ColourContrast.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWindow>

namespace platform {
namespace {

// Only ordinary and tool windows change; dialogs, pop-ups and the like keep their type.
void applyPolicy(QWindow* window, ActivationPolicy policy)
{
    const Qt::WindowType wanted = policy == ActivationPolicy::Regular ? Qt::Window : Qt::Tool;
    const Qt::WindowFlags flags = window->flags();
    const auto type = static_cast<Qt::WindowType>(int(flags & Qt::WindowType_Mask));
    if ((type == Qt::Window || type == Qt::Tool) && type != wanted) {
        window->setFlags((flags & ~Qt::WindowType_Mask) | wanted);
    }
}

// A top-level window receives its show event before the desktop maps it, which is the
// moment to give it the type the policy asks for.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(const ActivationPolicy& policy, QObject* parent)
        : QObject(parent)
        , m_policy(policy)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (!window->parent()) {
                applyPolicy(window, m_policy);
            }
        }
        return false;
    }

private:
    const ActivationPolicy& m_policy;
};

// The disabled group dims every text a control draws, so a disabled button never reads
// like an enabled one.
void setDisabledTexts(QPalette& palette, const QColor& disabledText)
{
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
             QPalette::PlaceholderText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
}

// The accent violet, deep enough that white text on a selected row, drawn a shade lighter
// where the list has the focus, reads 4.5:1.
QColor highlight()
{
    return QColor(0x6a, 0x4b, 0xd8);
}

// Starting from the button and window colours gives the shades (light, mid, dark, shadow)
// that frames, dividers and check boxes are drawn with, in keeping with the scheme.
QPalette darkPalette()
{
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor button(0x3a, 0x3a, 0x3e);
    // Fields and check boxes sit a step lighter than the cards they are on.
    const QColor base(0x38, 0x38, 0x3c);
    const QColor text(0xec, 0xec, 0xee);
    const QColor disabledText(0x80, 0x80, 0x86);
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x5a));
    palette.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4d));
    palette.setColor(QPalette::Mid, QColor(0x4a, 0x4a, 0x50));
    palette.setColor(QPalette::Dark, QColor(0x1c, 0x1c, 0x1f));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x12));
    palette.setColor(QPalette::Highlight, highlight());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x9d, 0x86, 0xf0));
    setDisabledTexts(palette, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    return palette;
}

QPalette lightPalette()
{
    QPalette palette(QColor(0xef, 0xef, 0xf1), QColor(0xf6, 0xf6, 0xf8));
    const QColor text(0x1d, 0x1d, 0x1f);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    // Dimmed, and still 4.5:1 on the sidebar's grey.
    palette.setColor(QPalette::PlaceholderText, QColor(0x6a, 0x6a, 0x6f));
    palette.setColor(QPalette::Highlight, highlight());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setDisabledTexts(palette, QColor(0xa1, 0xa1, 0xa6));
    return palette;
}

// Every colour of every group set on the palette itself. Qt fills a colour the palette leaves
// unset from the platform theme's palette or the style's, again whenever that changes: a
// platform theme that withdraws its palette once the program has set one (qt6ct does) would
// leave Qt's built-in light grey behind the desktop's own text colours.
QPalette wholePalette(const QPalette& palette)
{
    QPalette whole;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            whole.setBrush(group, colorRole, palette.brush(group, colorRole));
        }
    }
    return whole;
}

// The desktop's own palette, whole, with its dimmed text and its links made readable: many
// desktops dim the text by half its opacity, which leaves it under 4.5:1 on their grey window.
// They must read on the window, on fields, and on the faint grey tint the settings cards lay
// over the window.
QPalette readableDesktopPalette(const QPalette& desktop)
{
    QPalette palette = wholePalette(desktop);
    const QColor window = desktop.color(QPalette::Active, QPalette::Window);
    const QColor card = over(QColor(0x80, 0x80, 0x8c, 0x29), window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor field = over(desktop.color(group, QPalette::Base), window);
        for (const QPalette::ColorRole role : {QPalette::PlaceholderText, QPalette::Link, QPalette::LinkVisited}) {
            palette.setColor(group, role, readableOn(over(desktop.color(group, role), window), {window, card, field}));
        }
    }
    return palette;
}

}  // namespace

QtDesktopApplication::~QtDesktopApplication()
{
    delete m_showWatcher.data();
}

void QtDesktopApplication::setActivationPolicy(ActivationPolicy policy)
{
    m_policy = policy;
    followWindowsShownLater();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        applyPolicy(window, policy);
    }
}

void QtDesktopApplication::followWindowsShownLater()
{
    auto* application = QCoreApplication::instance();
    if (m_showWatcher || !application) {
        return;
    }
    // Owned by the application, which outlives every window it watches.
    m_showWatcher = new ShowWatcher(m_policy, application);
    application->installEventFilter(m_showWatcher);
}

void QtDesktopApplication::setAppearance(std::optional<ColorScheme> scheme)
{
    m_scheme = scheme;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    // A palette we did not set is the desktop's (its theme's, or one another part of the
    // program gave): the one System goes back to.
    const QPalette current = QGuiApplication::palette();
    if (!m_applied || !(current == *m_applied)) {
        m_desktop = current;
    }
    if (!scheme) {
        m_applied = readableDesktopPalette(*m_desktop);
    } else {
        m_applied = *scheme == ColorScheme::Dark ? darkPalette() : lightPalette();
    }
    QGuiApplication::setPalette(*m_applied);
}

void QtDesktopApplication::activateIgnoringOtherApps()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    // The window shown last (an update dialog, say) ends up in front with the focus.
    QWindow* newest = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() != Qt::Popup && window->type() != Qt::ToolTip) {
            window->raise();
            newest = window;
        }
    }
    if (newest) {
        newest->requestActivate();
    }
}

}  // namespace platform
