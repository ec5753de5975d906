#pragma once

#include "pipeline/DictationCollaborators.h"
#include "pipeline/DictationOverlayViewModel.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Clock;
class OverlayPanel;
}  // namespace platform

namespace quillorna {

// Drives the floating dictation card for the dictation manager: builds the panel when a
// dictation starts and none is on screen, keeps the view model current at each stage, and
// hides the panel a while after the outcome, not before the outcome can have been read.
// Only assigns values while the panel is up.
class DictationOverlayController : public QObject, public DictationOverlay
{
    Q_OBJECT

public:
    using PanelFactory = std::function<std::unique_ptr<platform::OverlayPanel>()>;

    DictationOverlayController(PanelFactory makePanel, platform::Clock& clock, QObject* parent = nullptr);
    ~DictationOverlayController() override;

    void show(const QString& status, const std::optional<QString>& profileName,
        const std::optional<QString>& languageInfo) override;
    void update(const QString& status) override;
    void finish(const QString& status, OverlayPhase phase, double delaySeconds) override;
    void setTranscriptionText(const QString& text) override;
    void setOnStop(std::function<void()> onStop) override { m_onStop = std::move(onStop); }

    // The stop button's route.
    void stopTapped();

    DictationOverlayViewModel& viewModel() { return m_viewModel; }
    // The panel while it is on screen.
    platform::OverlayPanel* panel() const { return m_panel.get(); }

private:
    void hide();
    void render();

    PanelFactory m_makePanel;
    platform::Clock& m_clock;
    DictationOverlayViewModel m_viewModel;
    std::unique_ptr<platform::OverlayPanel> m_panel;
    std::function<void()> m_onStop;
    // A hide scheduled before the latest show belongs to an earlier dictation.
    std::uint64_t m_showCount = 0;
};

}  // namespace quillorna
