#pragma once

#include <optional>

namespace platform {

// Whether our windows show in the desktop's task bar (regular) or only the tray icon
// stands for the program (accessory).
enum class ActivationPolicy { Regular, Accessory };

// Light or dark; none means the desktop's own choice.
enum class ColorScheme { Light, Dark };

// What the settings and the theme need of the application object.
class DesktopApplication
{
public:
    virtual ~DesktopApplication() = default;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    // Forces a colour scheme on every window of the program, or follows the desktop.
    virtual void setAppearance(std::optional<ColorScheme> scheme) = 0;
    virtual std::optional<ColorScheme> appearance() const = 0;
    // Brings the program's visible windows to the front, whichever application is in front.
    virtual void activateIgnoringOtherApps() = 0;

    static DesktopApplication& shared();
};

// Remembers what it was told; for tests.
class RecordingDesktopApplication : public DesktopApplication
{
public:
    void setActivationPolicy(ActivationPolicy policy) override
    {
        m_policy = policy;
        ++activationPolicyChanges;
    }
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setAppearance(std::optional<ColorScheme> scheme) override
    {
        m_scheme = scheme;
        ++appearanceChanges;
    }
    std::optional<ColorScheme> appearance() const override { return m_scheme; }
    void activateIgnoringOtherApps() override { ++activations; }

    int activationPolicyChanges = 0;
    int appearanceChanges = 0;
    int activations = 0;

private:
    ActivationPolicy m_policy = ActivationPolicy::Regular;
    std::optional<ColorScheme> m_scheme;
};

}  // namespace platform
