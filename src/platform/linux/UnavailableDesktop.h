#pragma once

#include "platform/GlobalKeyboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyboardCapture.h"
#include "platform/Workspace.h"

namespace platform {

// What stands in for the desktop services when Qt does not run on X11 (a Wayland session,
// the offscreen platform): no other application is visible, no key can be synthesized or
// grabbed, and each says why.

class DetachedWorkspace : public Workspace
{
    Q_OBJECT

public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    QList<RunningApplication> runningApplications() const override { return {}; }
    void activate(const RunningApplication&) override { }
    std::optional<QString> focusedWindowTitle(const RunningApplication&) const override { return std::nullopt; }
    QStringList windowTitles(const RunningApplication&) const override { return {}; }
};

// The sentence both services below give: which session this is and what would work.
QString nonX11SessionExplanation();

class UnavailableKeySynthesizer : public KeySynthesizer
{
public:
    bool canSynthesize() const override { return false; }
    QString whatIsMissing() const override;
    bool preparePasteShortcut(PasteKeys) override { return false; }
    void postPasteShortcut() override { }
};

class UnavailableGlobalKeyboard : public GlobalKeyboard
{
public:
    std::optional<QString> grabCombination(std::uint32_t, std::uint32_t, KeyHandler) override;
    std::optional<QString> watchKey(std::uint32_t, KeyHandler) override;
    void releaseAll() override { }
    std::optional<QString> tryCombination(std::uint32_t, std::uint32_t) override;
};

// Without X11 no window can take the keyboard, and no key can be told apart from its
// layout; the recorder then relies on the program's own key events.
class UnavailableKeyboardCapture : public KeyboardCapture
{
public:
    std::optional<QString> grab(quintptr) override { return nonX11SessionExplanation(); }
    void release() override { }
    std::optional<quint32> unshiftedKeysym(quint32) const override { return std::nullopt; }
};

}  // namespace platform
