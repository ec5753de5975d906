/*
 * Turns a symbol name into a pixmap of a given size, colour and pixel ratio. The name is looked up
 * in a fixed table; its theme icons are tried in order and tinted, and if none yields a picture a
 * simple shape is drawn, or an empty pixmap returned where the table has no shape. Two static
 * caches, of theme icons and of finished pixmaps, are shared by all callers without locking, so
 * everything here belongs on the main thread. The label and button helpers wrap the lookup in a
 * closure that can redraw it with the current palette.
 */
#include "ui/settings/Symbols.h"

#include "ui/settings/PaletteFollower.h"

#include <QAbstractButton>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <array>

namespace quillorna {
namespace {

// What to draw when no theme icon is found. The digits must stay consecutive and in this order,
// because drawnPixmap() computes the number from the distance to `one`.
enum class DrawnFallback { none, check, cross, warning, ring, one, two, three };

// The name and icon names point to string literals, so an entry owns nothing and pointers to it
// stay valid for the whole run.
struct SymbolEntry {
    QStringView name;
    // Filled from the front: themePixmap() stops at the first null, so a name behind an empty
    // place would never be tried.
    std::array<const char*, 2> themeIcons;  // unused places stay null
    DrawnFallback fallback;
};

// One row per symbol name, with the freedesktop icon names that stand for it, best first.
const SymbolEntry symbolTable[] = {
    {u"waveform", {"audio-input-microphone-symbolic", "audio-x-generic-symbolic"}, DrawnFallback::none},
    {u"waveform.path", {"audio-x-generic-symbolic"}, DrawnFallback::none},
    {u"waveform.badge.mic", {"audio-input-microphone-symbolic"}, DrawnFallback::none},
    {u"mic", {"audio-input-microphone-symbolic"}, DrawnFallback::none},
    {u"mic.fill", {"audio-input-microphone-symbolic"}, DrawnFallback::none},
    {u"person.crop.rectangle.stack", {"system-users-symbolic", "avatar-default-symbolic"}, DrawnFallback::none},
    {u"person.crop.circle", {"avatar-default-symbolic"}, DrawnFallback::none},
    {u"link", {"insert-link-symbolic"}, DrawnFallback::none},
    {u"sparkles", {"starred-symbolic", "emoji-symbols-symbolic"}, DrawnFallback::none},
    {u"sparkle", {"starred-symbolic"}, DrawnFallback::none},
    {u"info.circle", {"help-about-symbolic", "dialog-information-symbolic"}, DrawnFallback::none},
    {u"questionmark.circle", {"help-browser-symbolic", "help-about-symbolic"}, DrawnFallback::none},
    {u"brain", {"applications-science-symbolic"}, DrawnFallback::none},
    {u"speaker.wave.2.fill", {"audio-volume-high-symbolic"}, DrawnFallback::none},
    {u"bolt.fill", {"power-profile-performance-symbolic", "weather-storm-symbolic"}, DrawnFallback::none},
    {u"globe", {"web-browser-symbolic", "network-workgroup-symbolic"}, DrawnFallback::none},
    {u"desktopcomputer", {"computer-symbolic"}, DrawnFallback::none},
    {u"character.bubble", {"preferences-desktop-locale-symbolic"}, DrawnFallback::none},
    {u"apple.logo", {"preferences-desktop-locale-symbolic"}, DrawnFallback::none},
    {u"key.fill", {"dialog-password-symbolic"}, DrawnFallback::none},
    {u"moon.stars", {"weather-clear-night-symbolic"}, DrawnFallback::none},
    {u"keyboard", {"input-keyboard-symbolic"}, DrawnFallback::none},
    {u"lock.shield", {"security-high-symbolic"}, DrawnFallback::none},
    {u"clock.arrow.circlepath", {"document-open-recent-symbolic"}, DrawnFallback::none},
    {u"arrow.up.right", {"send-to-symbolic"}, DrawnFallback::none},
    {u"timer", {"preferences-system-time-symbolic", "alarm-symbolic"}, DrawnFallback::none},
    {u"clock", {"preferences-system-time-symbolic"}, DrawnFallback::none},
    {u"envelope", {"mail-unread-symbolic", "mail-message-new-symbolic"}, DrawnFallback::none},
    {u"doc.text", {"text-x-generic-symbolic"}, DrawnFallback::none},
    {u"list.bullet", {"view-list-bullet-symbolic"}, DrawnFallback::none},
    {u"text.bubble", {"chat-message-new-symbolic"}, DrawnFallback::none},
    {u"text.alignleft", {"format-justify-left-symbolic"}, DrawnFallback::none},
    {u"text.badge.checkmark", {"tools-check-spelling-symbolic"}, DrawnFallback::none},
    {u"character.cursor.ibeam", {"insert-text-symbolic"}, DrawnFallback::none},
    {u"antenna.radiowaves.left.and.right", {"network-wireless-symbolic"}, DrawnFallback::none},
    {u"stop.fill", {"media-playback-stop-symbolic"}, DrawnFallback::none},
    {u"plus.circle", {"list-add-symbolic"}, DrawnFallback::none},
    {u"folder", {"folder-symbolic", "folder"}, DrawnFallback::none},
    {u"plus", {"list-add-symbolic"}, DrawnFallback::none},
    {u"minus", {"list-remove-symbolic"}, DrawnFallback::none},
    {u"pencil", {"document-edit-symbolic", "edit-symbolic"}, DrawnFallback::none},
    {u"briefcase", {"applications-office-symbolic"}, DrawnFallback::none},
    {u"star", {"starred-symbolic"}, DrawnFallback::none},
    {u"checklist", {"view-list-symbolic", "emblem-default-symbolic"}, DrawnFallback::none},
    {u"minus.circle.fill", {"list-remove-symbolic"}, DrawnFallback::none},
    {u"checkmark.circle.fill", {"emblem-ok-symbolic"}, DrawnFallback::check},
    {u"checkmark.circle", {"emblem-ok-symbolic"}, DrawnFallback::check},
    {u"checkmark.seal.fill", {"emblem-ok-symbolic"}, DrawnFallback::check},
    {u"xmark.circle", {"window-close-symbolic", "process-stop-symbolic"}, DrawnFallback::cross},
    {u"xmark.circle.fill", {"window-close-symbolic", "process-stop-symbolic"}, DrawnFallback::cross},
    {u"exclamationmark.triangle", {"dialog-warning-symbolic"}, DrawnFallback::warning},
    {u"exclamationmark.triangle.fill", {"dialog-warning-symbolic"}, DrawnFallback::warning},
    {u"trash", {"user-trash-symbolic", "edit-delete-symbolic"}, DrawnFallback::none},
    {u"cloud", {"weather-overcast-symbolic"}, DrawnFallback::none},
    // No theme has an empty circle or numbered ones: always drawn.
    {u"circle", {}, DrawnFallback::ring},
    {u"1.circle", {}, DrawnFallback::one},
    {u"2.circle", {}, DrawnFallback::two},
    {u"3.circle", {}, DrawnFallback::three},
};

// A linear search comparing the exact, case-sensitive name; the first match wins. An unknown name
// gives null, which the callers turn into an empty pixmap or no action.
const SymbolEntry* findSymbol(QStringView name)
{
    for (const auto& entry : symbolTable) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Without a desktop (no theme named by the platform, as on the offscreen platform) the
// icons come from the theme every Debian desktop installs, looked up in the usual folders.
void useInstalledThemeWhenNoneIsSet()
{
    // The initialiser of a static runs once, on the first call, so later calls cost next to
    // nothing. It changes QIcon's settings for the whole application, and a theme name set
    // afterwards is not overridden.
    static const bool once = [] {
        QStringList searchPaths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
            // Only folders not yet listed are appended, so the existing search paths keep their
            // precedence.
            if (!searchPaths.contains(folder)) {
                searchPaths.append(folder);
            }
        }
        QIcon::setThemeSearchPaths(searchPaths);
        // "hicolor" is the freedesktop base theme that others fall back on, so it counts here as
        // no theme chosen. Any other name set by the platform is kept.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    Q_UNUSED(once);
}

// Returns the first icon that yields a picture, still in the theme's own colours; a null result
// tells the caller to draw the fallback.
QPixmap themePixmap(const SymbolEntry& entry, int size, qreal devicePixelRatio)
{
    useInstalledThemeWhenNoneIsSet();
    for (const char* iconName : entry.themeIcons) {
        if (iconName == nullptr) {
            break;
        }
        // A lookup walks the theme's folders and a new icon parses its file again: each
        // icon is looked up once, and what it parsed serves every size (main thread only).
        static QHash<QString, QIcon> lookedUp;
        const QString name = QString::fromLatin1(iconName);
        auto icon = lookedUp.constFind(name);
        if (icon == lookedUp.cend()) {
            // A name the theme lacks is stored as well, as a null icon, so it is searched for only
            // once and skipped from then on.
            icon = lookedUp.insert(name, QIcon::fromTheme(name));
        }
        if (icon->isNull()) {
            continue;
        }
        QPixmap pixmap = icon->pixmap(QSize(size, size), devicePixelRatio);
        // An icon can exist and still give no picture at this size; the next name is then tried
        // before giving up.
        if (!pixmap.isNull()) {
            return pixmap;
        }
    }
    return {};
}

// Keeps the icon's shape and replaces its colour: SourceIn paints the fill only as strongly as the
// pixmap's alpha already is. The pixmap is taken by value, so painting detaches it and the copy
// held by the icon cache stays untouched.
QPixmap tinted(QPixmap pixmap, const QColor& color)
{
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units, so the rectangle does too: a 16 px symbol at ratio 2 has
    // 32 device pixels per side but is filled as 16 by 16.
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    return pixmap;
}

// Draws a symbol from fractions of its size, so that one set of coordinates serves all sizes. Both
// the filled marks and the outlined circles start from a transparent square.
QPixmap drawnPixmap(DrawnFallback fallback, int size, const QColor& color, qreal devicePixelRatio)
{
    if (fallback == DrawnFallback::none) {
        return {};
    }
    // Allocated in device pixels and then given its ratio, so the code below can go on in logical
    // units: size 16 at ratio 2 is a 32 by 32 pixmap drawn as 16 by 16.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents; without this the area around the shape would show them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A ninth of the size, but at least 1.5: size 18 gives 2, while size 11 would give 1.22 and is
    // raised so that the mark stays visible.
    const qreal stroke = qMax(1.5, s / 9.0);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (fallback) {
    case DrawnFallback::check:
    case DrawnFallback::cross: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        // The mark is cut out of the filled circle.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode erases whatever the pen covers and ignores its colour; only width and round
        // caps matter. The mark is therefore a hole that shows the background.
        pen.setColor(Qt::black);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The check is one path, so its corner gets a round join; the cross is two separate
        // diagonals.
        if (fallback == DrawnFallback::check) {
            QPainterPath mark;
            mark.moveTo(s * 0.28, s * 0.52);
            mark.lineTo(s * 0.44, s * 0.68);
            mark.lineTo(s * 0.72, s * 0.34);
            painter.drawPath(mark);
        } else {
            painter.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
            painter.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
        }
        break;
    }
    case DrawnFallback::warning: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.06);
        triangle.lineTo(s * 0.96, s * 0.9);
        triangle.lineTo(s * 0.04, s * 0.9);
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(triangle);
        // The exclamation mark is cut out of the triangle in the same way: a line for the stem and
        // a single point, which the round cap turns into a dot as wide as the stroke.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        pen.setColor(Qt::black);
        painter.setPen(pen);
        painter.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.5, s * 0.6));
        painter.drawPoint(QPointF(s * 0.5, s * 0.76));
        break;
    }
    case DrawnFallback::ring:
        // Thinner than the stroke of the marks: a fourteenth of the size, at least 1, so size 28
        // gives 2. With a 1 px line the half-pixel inset keeps the circle inside the pixmap.
        painter.setPen(QPen(color, qMax(1.0, s / 14.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        break;
    case DrawnFallback::one:
    case DrawnFallback::two:
    case DrawnFallback::three: {
        painter.setPen(QPen(color, qMax(1.0, s / 14.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        QFont digitFont = painter.font();
        // The digit takes about three fifths of the circle, so size 16 gives 10 px; the minimum of
        // 6 keeps tiny sizes legible.
        digitFont.setPixelSize(qMax(6, qRound(s * 0.62)));
        digitFont.setBold(true);
        painter.setFont(digitFont);
        // The distance from `one` plus one: for `two` that is 1 + 6 - 5 = 2.
        const int digit = 1 + static_cast<int>(fallback) - static_cast<int>(DrawnFallback::one);
        painter.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::number(digit));
        break;
    }
    case DrawnFallback::none:
        return {};
    }
    return pixmap;
}

}  // namespace

// The usual way to get a symbol: from the cache, else from the theme, else drawn. An unknown name
// or a size of zero or less gives a null pixmap, and nothing is cached for it.
QPixmap symbolPixmap(QStringView symbolName, int size, const QColor& color, qreal devicePixelRatio)
{
    const SymbolEntry* entry = findSymbol(symbolName);
    if (entry == nullptr || size <= 0) {
        return {};
    }
    // A theme icon is looked up on disk and its SVG parsed at every call: each symbol is
    // drawn once per size, colour and pixel ratio, and shared (pixmaps share their data).
    // Only the main thread draws pixmaps.
    static QHash<QString, QPixmap> drawn;
    // Everything that changes the picture is in the key, with alpha in the hex colour: "mic" at 16
    // in opaque 28A745 at ratio 2 is "mic/16/ff28a745/2". A new parameter that affects drawing
    // must be added here, or callers would get each other's pictures.
    const QString key = symbolName.toString() + u'/' + QString::number(size) + u'/' + QString::number(color.rgba(), 16)
        + u'/' + QString::number(devicePixelRatio);
    if (const auto known = drawn.constFind(key); known != drawn.cend()) {
        return *known;
    }
    const QPixmap fromTheme = themePixmap(*entry, size, devicePixelRatio);
    QPixmap pixmap
        = fromTheme.isNull() ? drawnPixmap(entry->fallback, size, color, devicePixelRatio) : tinted(fromTheme, color);
    // Few symbols in few colours are drawn; the bound only guards against a caller that
    // varies them without end.
    if (drawn.size() >= 512) {
        // Dropping the whole cache is harmless to pictures in use, since labels and icons hold
        // their own shared reference. It comes before the insert, so the new entry survives.
        drawn.clear();
    }
    // A null pixmap, from a symbol with neither icon nor shape, is stored too and not searched for
    // again.
    drawn.insert(key, pixmap);
    return pixmap;
}

// Does the slow part ahead of time: the theme lookup and the first rendering at this size. The
// result is dropped and no finished pixmap is cached, because the colour is not known yet; the
// later symbolPixmap() call still tints it.
void loadSymbol(QStringView symbolName, int size, qreal devicePixelRatio)
{
    if (const SymbolEntry* entry = findSymbol(symbolName); entry != nullptr && size > 0) {
        // The icon keeps what it drew for this size, which the next drawing reuses.
        themePixmap(*entry, size, devicePixelRatio);
    }
}

// Goes straight to the drawn shape, past the theme and the cache, so the result does not depend on
// installed icons. Symbols whose fallback is `none` give a null pixmap.
QPixmap drawnSymbolPixmap(QStringView symbolName, int size, const QColor& color, qreal devicePixelRatio)
{
    const SymbolEntry* entry = findSymbol(symbolName);
    if (entry == nullptr || size <= 0) {
        return {};
    }
    return drawnPixmap(entry->fallback, size, color, devicePixelRatio);
}

// Shows the symbol in a palette colour and passes the same closure to followPalette() for later
// redraws. The label is captured as a plain pointer, so it has to be alive whenever the closure
// runs.
void setSymbol(QLabel* label, QStringView symbolName, int size, QPalette::ColorRole role)
{
    // The name is copied into a QString because the view may point to text that is gone by the
    // next redraw. Palette and pixel ratio are read inside, so each run uses the values of that
    // moment.
    const auto draw = [label, name = symbolName.toString(), size, role] {
        label->setPixmap(symbolPixmap(name, size, label->palette().color(role), label->devicePixelRatioF()));
    };
    draw();
    followPalette(label, draw);
}

// The counterpart of setSymbol() for buttons, with the same lifetime rule. `size` sets only the
// pixmap; the button's own icon size is left as it is.
void setSymbolIcon(QAbstractButton* button, QStringView symbolName, int size, QPalette::ColorRole role)
{
    const auto draw = [button, name = symbolName.toString(), size, role] {
        button->setIcon(QIcon(symbolPixmap(name, size, button->palette().color(role), button->devicePixelRatioF())));
    };
    draw();
    followPalette(button, draw);
}

}  // namespace quillorna
