#pragma once

#include "pipeline/RegisteredShortcut.h"

#include <QMenu>

#include <optional>

class QLabel;

namespace quillorna {

struct StatusMenuState;

// The tray menu: status line, Start/Stop, the three last-dictation items, the update
// check, the settings and Quit. Built once; refreshes only change titles and enabled
// states. The items show their key equivalents, which act while the menu is open (a tray
// menu's own action shortcuts never reach it), never globally. Start/Stop shows the global
// dictation shortcut, when one is registered, and the open menu, which holds the keyboard
// then, acts on it too.
class StatusMenu : public QMenu
{
    Q_OBJECT

public:
    // Tags of the last-dictation items, by which a refresh finds them again.
    static constexpr int pasteLastDictationTag = 1001;
    static constexpr int copyLastDictationTag = 1002;
    static constexpr int showLastDictationTag = 1003;

    explicit StatusMenu(QWidget* parent = nullptr);

    // The item carrying `tag`, or nullptr.
    QAction* actionWithTag(int tag) const;
    // The status line is the first item, Start/Stop the third.
    void apply(const StatusMenuState& state);
    // The label that draws the status line.
    QLabel* statusLine() const { return m_statusLine; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

signals:
    void toggleDictationRequested();
    void pasteLastDictationRequested();
    void copyLastDictationRequested();
    void showLastDictationRequested();
    void checkForUpdatesRequested();
    void openSettingsRequested();
    void quitRequested();

private:
    // Where a menu item's text begins.
    static constexpr int statusLineIndent = 12;

    QAction* addItem(const QString& title, const QKeySequence& keys, void (StatusMenu::*signal)(), int tag = 0);
    bool isToggleShortcut(const QKeyEvent& key) const;
    // As a click would: the menu closes, then the item acts.
    void closeAndTrigger(QAction* action);

    QLabel* m_statusLine = nullptr;
    QAction* m_toggle = nullptr;
    std::optional<RegisteredShortcut> m_toggleShortcut;
};

}  // namespace quillorna
