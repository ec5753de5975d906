#include "ui/settings/AboutSettingsView.h"

#include "pipeline/DictationStats.h"
#include "pipeline/LastDictationStore.h"
#include "platform/Clock.h"
#include "platform/UpdaterController.h"
#include "platform/UrlOpener.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/PrivacySettingsView.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/StatsSettingsView.h"
#include "ui/settings/SupportView.h"
#include "ui/settings/UpdatesView.h"
#include "ui/settings/WheelGuard.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillorna {

AboutSettingsView::AboutSettingsView(
    std::unique_ptr<CheckForUpdatesViewModel> model, AboutPanels panels, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_scrollArea(new QScrollArea(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scrollArea);
    m_scrollArea->setWidgetResizable(true);
    guardWheel(m_scrollArea);
    keepFocusInView(m_scrollArea);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    // The page adds no margin of its own: each panel brings its padding.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    if (panels.updates) {
        m_panels.append(panels.updates(*m_model));
    }
    for (QWidget* panel : {panels.statistics, panels.privacy, panels.support}) {
        if (panel) {
            m_panels.append(panel);
        }
    }
    for (QWidget* panel : m_panels) {
        // Each panel at its full height; only the page scrolls.
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        stack->addWidget(panel);
    }
    stack->addStretch(1);
    m_scrollArea->setWidget(column);
    // The panels are made apart, some before the page: Tab goes down the page as it reads.
    followReadingOrder(column);
}

AboutSettingsView::~AboutSettingsView() = default;

QWidget* makeAboutSettingsPage(AppSettings& settings)
{
    AboutPanels panels;
    panels.updates = [&settings](CheckForUpdatesViewModel& model) -> QWidget* {
        return new UpdatesView(
            model, settings, platform::UpdaterController::shared(), [] { return platform::Clock::system().now(); });
    };
    panels.statistics = new StatsSettingsView(DictationStats::shared());
    // The other panels pad their cards 24 px from the page's sides; the Privacy card lines up.
    auto* privacy = new QWidget;
    auto* privacyLayout = new QVBoxLayout(privacy);
    privacyLayout->setContentsMargins(24, 0, 24, 0);
    privacyLayout->addWidget(new PrivacySettingsView(
        settings, LastDictationStore::shared(), [] { return platform::Clock::system().now(); }));
    panels.privacy = privacy;
    panels.support = new SupportView(platform::UrlOpener::shared(), [] { return QDate::currentDate(); });
    return new AboutSettingsView(std::make_unique<CheckForUpdatesViewModel>(), std::move(panels));
}

}  // namespace quillorna
