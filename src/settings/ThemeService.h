#pragma once

#include "settings/EngineChoices.h"

#include "platform/Published.h"

#include <QObject>

namespace platform {
class DesktopApplication;
}

namespace quillorna {

class AppSettings;

// Keeps the application's colour scheme in step with the appearance setting.
class ThemeService final : public QObject
{
    Q_OBJECT

public:
    // For tests; the program uses shared().
    ThemeService(AppSettings& settings, platform::DesktopApplication& application, QObject* parent = nullptr);
    ~ThemeService() override;

    // Reaches the shared settings only when started, so that starting it is what loads them.
    static ThemeService& shared();

    // Applies the current appearance at once and follows later changes, each applied on a
    // later turn of the main event loop. Calling it again replaces the earlier subscription.
    void start();
    void apply(AppearanceMode mode);

private:
    ThemeService();
    AppSettings& settings() const;
    platform::DesktopApplication& application() const;

    AppSettings* m_settings = nullptr;
    platform::DesktopApplication* m_application = nullptr;
    platform::Subscription m_subscription;
};

}  // namespace quillorna
