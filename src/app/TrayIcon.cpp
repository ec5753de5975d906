/*
 * Puts the status item on a QSystemTrayIcon, remembering the symbol last drawn so that repeating
 * it does not set the icon again.
 */
#include "app/TrayIcon.h"

#include "app/TraySymbols.h"

#include <QCursor>
#include <QMenu>

namespace quillorna {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
{
    m_icon.setToolTip(QStringLiteral("Quillorna"));
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click opens the menu through the tray itself.
        if (reason == QSystemTrayIcon::Trigger && m_menu && !m_menu->isVisible()) {
            m_menu->popup(QCursor::pos());
        }
    });
}

bool TrayIcon::isTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::setSymbol(const QString& symbol)
{
    const QIcon icon = traySymbolIcon(symbol);
    if (icon.isNull()) {
        return false;
    }
    if (symbol != m_symbol) {
        m_symbol = symbol;
        m_icon.setIcon(icon);
    }
    return true;
}

void TrayIcon::showLetterFallback()
{
    // Forgetting the name lets the next setSymbol replace the letter, even with the symbol shown
    // before it.
    m_symbol.clear();
    m_icon.setIcon(trayLetterIcon(QLatin1Char('M')));
}

void TrayIcon::setMenu(QMenu* menu)
{
    // The QPointer becomes null when the menu is deleted, so a later click opens nothing.
    m_menu = menu;
    m_icon.setContextMenu(menu);
}

void TrayIcon::show()
{
    m_icon.show();
}

}  // namespace quillorna
