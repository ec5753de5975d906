#include "app/StatusMenu.h"

#include "app/StatusMenuModel.h"
#include "platform/ColourContrast.h"
#include "platform/KeyboardCapture.h"
#include "ui/settings/HotkeyRecording.h"
#include "ui/settings/KeyEventPress.h"
#include "ui/settings/PaletteFollower.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QWidgetAction>

namespace quillorna {

StatusMenu::StatusMenu(QWidget* parent)
    : QMenu(parent)
{
    // The status line is information, not an item: it cannot be chosen, and so is disabled,
    // but it is drawn by a label of its own in the dimmed text that still reads, where a
    // disabled item's text would be the faint grey of a control that cannot be used.
    auto* status = new QWidgetAction(this);
    m_statusLine = new QLabel(QStringLiteral("Ready"), this);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setContentsMargins(statusLineIndent, 4, statusLineIndent, 4);
    const auto dim = [label = m_statusLine] {
        QPalette colors = label->palette();
        // A little over 4.5:1 against every face the menu may be drawn with: its small text
        // is drawn with soft edges.
        const QColor window = colors.color(QPalette::Window);
        const QColor readable = platform::readableOn(colors.color(QPalette::Active, QPalette::PlaceholderText),
            {window, colors.color(QPalette::Base), colors.color(QPalette::Button)}, 5.0);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colors.setColor(group, QPalette::WindowText, readable);
        }
        label->setPalette(colors);
    };
    dim();
    followPalette(m_statusLine, dim);
    status->setDefaultWidget(m_statusLine);
    status->setText(m_statusLine->text());
    status->setEnabled(false);
    addAction(status);
    setAccessibleDescription(m_statusLine->text());
    addSeparator();
    // Its key is the global dictation shortcut, which a refresh shows once it is registered.
    m_toggle = addItem(QStringLiteral("Start Dictation"), QKeySequence(), &StatusMenu::toggleDictationRequested);
    addSeparator();
    addItem(QStringLiteral("Paste Last Dictation"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        &StatusMenu::pasteLastDictationRequested, pasteLastDictationTag);
    addItem(QStringLiteral("Copy Last Dictation"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &StatusMenu::copyLastDictationRequested, copyLastDictationTag);
    addItem(QStringLiteral("Show Last Dictation\u2026"), QKeySequence(), &StatusMenu::showLastDictationRequested,
        showLastDictationTag);
    addSeparator();
    addItem(QStringLiteral("Check for Updates..."), QKeySequence(), &StatusMenu::checkForUpdatesRequested);
    addItem(QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), &StatusMenu::openSettingsRequested);
    addSeparator();
    addItem(QStringLiteral("Quit Quillorna"), QKeySequence(Qt::CTRL | Qt::Key_Q), &StatusMenu::quitRequested);
}

QAction* StatusMenu::addItem(const QString& title, const QKeySequence& keys, void (StatusMenu::*signal)(), int tag)
{
    QAction* action = addAction(title);
    if (tag != 0) {
        action->setData(tag);
    }
    connect(action, &QAction::triggered, this, signal);
    if (!keys.isEmpty()) {
        // Shown beside the title; the menu's own shortcut below does the work, and only
        // while the menu is open.
        action->setShortcut(keys);
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, action] { closeAndTrigger(action); });
    }
    return action;
}

void StatusMenu::closeAndTrigger(QAction* action)
{
    if (!action->isEnabled()) {
        return;
    }
    close();
    action->trigger();
}

bool StatusMenu::isToggleShortcut(const QKeyEvent& key) const
{
    if (!m_toggleShortcut || key.isAutoRepeat()) {
        return false;
    }
    // Read as the shortcut recorder reads a press, so that the key it stored matches.
    const HotkeyPressDecision press = decideHotkeyPress(keyEventPress(key, platform::KeyboardCapture::shared()));
    return press.shortcut && press.shortcut->keyCode == m_toggleShortcut->keyCode
        && press.shortcut->modifiers == m_toggleShortcut->modifiers;
}

bool StatusMenu::event(QEvent* event)
{
    // Before the items' own keys: the dictation shortcut may be one of them.
    if (event->type() == QEvent::ShortcutOverride && isToggleShortcut(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QMenu::event(event);
}

void StatusMenu::keyPressEvent(QKeyEvent* event)
{
    if (isToggleShortcut(*event)) {
        closeAndTrigger(m_toggle);
        return;
    }
    QMenu::keyPressEvent(event);
}

QAction* StatusMenu::actionWithTag(int tag) const
{
    for (QAction* action : actions()) {
        if (action->data().toInt() == tag && tag != 0) {
            return action;
        }
    }
    return nullptr;
}

void StatusMenu::apply(const StatusMenuState& state)
{
    const QList<QAction*> items = actions();
    if (!items.isEmpty()) {
        // A menu reads "&" as the mark of a mnemonic; a profile called "R&D" shows as itself.
        items.first()->setText(QString(state.statusLine).replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_statusLine->setText(state.statusLine);
        // The arrow keys pass over the disabled status line, so a screen reader never comes
        // to it: the menu itself carries it, as its description.
        setAccessibleDescription(state.statusLine);
    }
    // After a tab, a menu shows the text in its column of keys: so it can name a key that no
    // key sequence can, as Right Ctrl.
    m_toggle->setText(
        state.toggleShortcutText.isEmpty() ? state.toggleTitle : state.toggleTitle + u'\t' + state.toggleShortcutText);
    m_toggleShortcut = state.toggleShortcut;
    for (const int tag : {pasteLastDictationTag, copyLastDictationTag, showLastDictationTag}) {
        if (QAction* action = actionWithTag(tag)) {
            action->setEnabled(state.lastDictationItemsEnabled);
        }
    }
}

}  // namespace quillorna
