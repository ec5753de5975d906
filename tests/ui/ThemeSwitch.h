#pragma once

#include "support/SymbolColour.h"

#include <QApplication>
#include <QPalette>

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

// Whether two colours are the same but for rounding.
inline bool nearlyEqual(const QColor& a, const QColor& b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace ui_test
