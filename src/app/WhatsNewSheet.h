#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

class QPushButton;

namespace quillorna {

// One feature of the what's-new sheet: its symbol in the accent colour beside a title and
// a text that wraps, on a rounded secondary surface.
class WhatsNewCard : public QWidget
{
    Q_OBJECT

public:
    WhatsNewCard(const QString& icon, const QString& title, const QString& bodyText, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// What changed in this version, as a window-modal sheet on the settings window. It has no
// close button and is left only through "Got it" (or Return, or Escape, which do the same):
// the window manager's close does nothing. Quitting the application (its menu, a logout) closes it
// like any other window, and the news stay unseen.
class WhatsNewSheet : public QDialog
{
    Q_OBJECT

public:
    explicit WhatsNewSheet(QWidget* parentWindow);

    // Run by "Got it"; whoever shows the sheet ends it from here.
    std::function<void()> onDismiss;

    QPushButton* gotItButton() const { return m_gotIt; }
    // Takes the sheet off its window for good.
    void end();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayClose() const { return m_ending || m_applicationQuitting; }

    QPushButton* m_gotIt = nullptr;
    bool m_ending = false;
    // From the application's quit request until the end of that turn: a quit closes every
    // window first and gives up when one refuses.
    bool m_applicationQuitting = false;
    bool m_keyboardUsed = false;
};

}  // namespace quillorna
