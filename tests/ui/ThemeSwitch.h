#pragma once

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include <cstdlib>

namespace ui_test {

// Switches the application's colours to a dark scheme while it lives, as choosing Dark
// under Appearance does in an open window, and back to the colours before when it ends.
class DarkSchemeWhileAlive
{
public:
    DarkSchemeWhileAlive()
        : m_before(QApplication::palette())
    {
        QPalette dark = m_before;
        for (const auto& [role, color] : {std::pair {QPalette::Window, QColor(0x2b, 0x2b, 0x2e)},
                 std::pair {QPalette::Base, QColor(0x38, 0x38, 0x3c)},
                 std::pair {QPalette::Button, QColor(0x3a, 0x3a, 0x3e)},
                 std::pair {QPalette::WindowText, QColor(0xec, 0xec, 0xee)},
                 std::pair {QPalette::Text, QColor(0xec, 0xec, 0xee)},
                 std::pair {QPalette::ButtonText, QColor(0xec, 0xec, 0xee)},
                 std::pair {QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0)}}) {
            dark.setColor(QPalette::All, role, color);
        }
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
    }
    ~DarkSchemeWhileAlive()
    {
        QApplication::setPalette(m_before);
        QCoreApplication::processEvents();
    }
    DarkSchemeWhileAlive(const DarkSchemeWhileAlive&) = delete;
    DarkSchemeWhileAlive& operator=(const DarkSchemeWhileAlive&) = delete;

private:
    QPalette m_before;
};

// The colour a tinted symbol is drawn in: that of its most opaque pixel.
inline QColor symbolColor(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QColor mostOpaque;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (!mostOpaque.isValid() || pixel.alpha() > mostOpaque.alpha()) {
                mostOpaque = pixel;
            }
        }
    }
    if (!mostOpaque.isValid() || mostOpaque.alpha() < 128) {
        return {};
    }
    mostOpaque.setAlpha(255);
    return mostOpaque;
}

// Whether two colours are the same but for rounding.
inline bool nearlyEqual(const QColor& a, const QColor& b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace ui_test
