#include "settings/ThemeService.h"

#include "settings/AppSettings.h"

#include "platform/DesktopApplication.h"
#include "platform/MainThread.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace quillorna {

ThemeService::ThemeService() = default;

ThemeService::ThemeService(AppSettings& settings, platform::DesktopApplication& application, QObject* parent)
    : QObject(parent)
    , m_settings(&settings)
    , m_application(&application)
{
}

ThemeService::~ThemeService() = default;

ThemeService& ThemeService::shared()
{
    // Never deleted: it follows the setting for the life of the process.
    static ThemeService* const instance = [] {
        auto* service = new ThemeService();
        if (const auto* application = QCoreApplication::instance()) {
            service->moveToThread(application->thread());
        }
        return service;
    }();
    return *instance;
}

AppSettings& ThemeService::settings() const
{
    return m_settings ? *m_settings : AppSettings::shared();
}

platform::DesktopApplication& ThemeService::application() const
{
    return m_application ? *m_application : platform::DesktopApplication::shared();
}

void ThemeService::start()
{
    m_subscription.cancel();
    AppSettings& appSettings = settings();
    apply(appSettings.appearance());

    // The setting publishes every assignment, also unchanged ones; only real changes are
    // worth repainting every window for.
    auto lastDelivered = std::make_shared<std::optional<AppearanceMode>>();
    m_subscription = appSettings.observeAppearance([this, lastDelivered](const AppearanceMode& mode) {
        if (*lastDelivered == mode) {
            return;
        }
        *lastDelivered = mode;
        platform::postToMain(this, [this, mode] { apply(mode); });
    });
}

void ThemeService::apply(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        application().setAppearance(std::nullopt);
        return;
    case AppearanceMode::light:
        application().setAppearance(platform::ColorScheme::Light);
        return;
    case AppearanceMode::dark:
        application().setAppearance(platform::ColorScheme::Dark);
        return;
    }
}

}  // namespace quillorna
