#pragma once

#include "platform/DesktopApplication.h"

namespace platform {

// The application object under Qt: the activation policy decides whether our top-level
// windows are ordinary windows (in the task bar) or tool windows (skipped by it), and the
// appearance swaps the application palette.
class QtDesktopApplication : public DesktopApplication
{
public:
    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setAppearance(std::optional<ColorScheme> scheme) override;
    std::optional<ColorScheme> appearance() const override { return m_scheme; }

private:
    ActivationPolicy m_policy = ActivationPolicy::Regular;
    std::optional<ColorScheme> m_scheme;
};

}  // namespace platform
