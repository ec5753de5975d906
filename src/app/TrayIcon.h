#pragma once

#include "app/StatusItem.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace quillorna {

// The status item on the desktop's tray (an XEmbed tray or a StatusNotifier host). A left
// click opens the same menu as a right click, at the pointer. When a tray appears only
// after start-up, Qt embeds the icon by itself.
class TrayIcon : public QObject, public StatusItem
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);

    bool isTrayAvailable() const override;
    bool setSymbol(const QString& symbol) override;
    void showLetterFallback() override;
    void setMenu(QMenu* menu) override;
    void show() override;

    QString symbol() const { return m_symbol; }
    QSystemTrayIcon& systemTrayIcon() { return m_icon; }

private:
    QSystemTrayIcon m_icon;
    QPointer<QMenu> m_menu;
    QString m_symbol;
};

}  // namespace quillorna
