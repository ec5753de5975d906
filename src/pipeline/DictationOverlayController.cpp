#include "pipeline/DictationOverlayController.h"

#include "pipeline/Graphemes.h"
#include "platform/Clock.h"
#include "platform/OverlayPanel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillorna {
namespace {

// An outcome stays on the card until it can be read, at about twenty characters a second
// (a calm reading pace for a sentence met unexpectedly), and never longer than a few
// seconds more than that takes for a long error.
constexpr double charactersReadPerSecond = 20;
constexpr double longestReadingSeconds = 12;

double readingSeconds(const QString& text)
{
    return std::min(longestReadingSeconds, double(graphemeCount(text)) / charactersReadPerSecond);
}

}  // namespace

DictationOverlayController::DictationOverlayController(PanelFactory makePanel, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_makePanel(std::move(makePanel))
    , m_clock(clock)
{
}

DictationOverlayController::~DictationOverlayController() = default;

void DictationOverlayController::render()
{
    if (m_panel) {
        m_panel->setContent(m_viewModel.content());
    }
}

void DictationOverlayController::show(
    const QString& status, const std::optional<QString>& profileName, const std::optional<QString>& languageInfo)
{
    // The previous dictation's pending hide must not take the card away from this one.
    ++m_showCount;
    m_viewModel.status.assign(status);
    m_viewModel.transcriptionText.assign(QString());
    m_viewModel.profileName.assign(profileName);
    m_viewModel.languageInfo.assign(languageInfo);
    m_viewModel.phase.assign(DictationOverlayViewModel::phaseForStatus(status));
    m_viewModel.canStop.assign(true);
    if (m_panel) {
        render();
        return;
    }

    QPointer<DictationOverlayController> self(this);
    m_viewModel.onStop = [self] {
        if (self && self->m_onStop) {
            self->m_onStop();
        }
    };
    m_panel = m_makePanel();
    m_panel->setOnStop([self] {
        if (self) {
            self->stopTapped();
        }
    });
    render();
    m_panel->present();
}

void DictationOverlayController::update(const QString& status)
{
    m_viewModel.status.assign(status);
    m_viewModel.phase.assign(DictationOverlayViewModel::phaseForStatus(status));
    // A long status goes to the live text only when the header does not show it already:
    // the header shows a status whole, and the words heard so far stay under it.
    if ((status.contains(u"Dictating:") || graphemeCount(status) >= 41) && m_viewModel.headerText() != status) {
        m_viewModel.transcriptionText.assign(status);
    }
    render();
}

void DictationOverlayController::finish(const QString& status, OverlayPhase phase, double delaySeconds)
{
    m_viewModel.phase.assign(phase);
    m_viewModel.status.assign(status);
    // The dictation is over: nothing is left to stop.
    m_viewModel.canStop.assign(false);
    render();
    const std::uint64_t showAtFinish = m_showCount;
    const double shownSeconds = std::max({0.0, delaySeconds, readingSeconds(m_viewModel.headerText())});
    const auto delay = std::chrono::milliseconds(std::llround(shownSeconds * 1000));
    m_clock.schedule(delay, this, [this, showAtFinish] {
        if (m_showCount == showAtFinish) {
            hide();
        }
    });
}

void DictationOverlayController::setTranscriptionText(const QString& text)
{
    m_viewModel.transcriptionText.assign(text);
    render();
}

void DictationOverlayController::stopTapped()
{
    if (m_viewModel.onStop) {
        m_viewModel.onStop();
    }
}

void DictationOverlayController::hide()
{
    if (m_panel) {
        m_panel->dismiss();
    }
    m_panel.reset();
    m_viewModel.phase.assign(OverlayPhase::idle);
    m_viewModel.transcriptionText.assign(QString());
}

}  // namespace quillorna
