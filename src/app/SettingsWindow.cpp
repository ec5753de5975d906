/*
 * Assembles the settings window: the page list is collected first, then given to a view that fills
 * a plain top-level widget. The caller owns the window and has to show it.
 */
#include "app/SettingsWindow.h"

#include "ui/ai-profiles/AIProfilesPages.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindowPages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace quillorna {

SettingsPages allSettingsPages(ShortcutRegistration shortcutRegistration)
{
    SettingsPages pages;
    addSettingsWindowPages(pages, std::move(shortcutRegistration));
    addAIProfilesPages(pages);
    return pages;
}

std::unique_ptr<QWidget> createSettingsWindow(AppSettings& settings, ShortcutRegistration shortcutRegistration)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Quillorna Settings"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the view's parent, so destroying the window destroys the view too.
    layout->addWidget(new SettingsView(
        settings, SettingsTab::dictation, allSettingsPages(std::move(shortcutRegistration)), window.get()));
    window->setMinimumSize(SettingsView::minimumContentSize);
    window->resize(750, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres on the area free of panels: a 750 x 520 frame in 1920 x 1080 at the origin lands
        // at (585, 280).
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

}  // namespace quillorna
