#pragma once

#include "platform/DesktopApplication.h"

#include <QPalette>
#include <QPointer>

#include <optional>

class QObject;

namespace platform {

// The application object under Qt: the activation policy decides whether our top-level
// windows are ordinary windows (in the task bar) or tool windows (skipped by it), also
// those shown after the policy was set, and the appearance swaps the application palette:
// System is the desktop's own, with its dimmed text made readable.
class QtDesktopApplication : public DesktopApplication
{
public:
    ~QtDesktopApplication() override;

    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setAppearance(std::optional<ColorScheme> scheme) override;
    std::optional<ColorScheme> appearance() const override { return m_scheme; }
    void activateIgnoringOtherApps() override;

private:
    void followWindowsShownLater();

    ActivationPolicy m_policy = ActivationPolicy::Regular;
    QPointer<QObject> m_showWatcher;
    std::optional<ColorScheme> m_scheme;
    // The desktop's palette, as it was before the program first set its own.
    std::optional<QPalette> m_desktop;
    // The palette the program set last.
    std::optional<QPalette> m_applied;
};

}  // namespace platform
