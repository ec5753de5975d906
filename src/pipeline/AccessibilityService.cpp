#include "pipeline/AccessibilityService.h"

#include "pipeline/Graphemes.h"
#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/TrustPrompt.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace quillorna {
namespace {

using namespace std::chrono_literals;

constexpr double activationTimeoutSeconds = 0.6;
constexpr auto activationPollInterval = 25ms;
// How much longer than the restore delay a restore waits for a slow application to take
// the pasted text, and how often it looks.
constexpr auto untakenPasteGrace = 2s;
constexpr auto handOverPollInterval = 25ms;

bool isSameApplication(const platform::RunningApplication& a, const platform::RunningApplication& b)
{
    // Windows without a process identifier are told apart by window and identifier.
    if (a.processIdentifier != 0 && b.processIdentifier != 0) {
        return a.processIdentifier == b.processIdentifier;
    }
    return a.windowHandle == b.windowHandle && a.bundleIdentifier == b.bundleIdentifier;
}

}  // namespace

AccessibilityService::AccessibilityService(
    Desktop desktop, AppSettings& settings, platform::Clock& clock, BlockingWait wait, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_clock(clock)
    , m_wait(std::move(wait))
{
    connect(&m_desktop.workspace, &platform::Workspace::applicationActivated, this,
        &AccessibilityService::handleActivation);
    if (const auto frontmost = m_desktop.workspace.frontmostApplication();
        frontmost && !m_desktop.workspace.isOwnApplication(*frontmost)) {
        m_lastTargetApp = frontmost;
    }
}

AccessibilityService::~AccessibilityService()
{
    if (m_pendingRestore) {
        m_pendingRestore->work.cancel();
    }
}

AccessibilityService& AccessibilityService::shared()
{
    // Lives as long as the process; never destroyed after the application object.
    static AccessibilityService* const service
        = new AccessibilityService(Desktop {platform::Workspace::shared(), platform::Clipboard::shared(),
                                       platform::KeySynthesizer::shared(), platform::TrustPrompt::shared()},
            AppSettings::shared(), platform::Clock::system(),
            [](std::chrono::milliseconds duration) { QThread::msleep(static_cast<unsigned long>(duration.count())); });
    return *service;
}

void AccessibilityService::handleActivation(const platform::RunningApplication& application)
{
    if (m_desktop.workspace.isOwnApplication(application)) {
        return;
    }
    m_lastTargetApp = application;
}

bool AccessibilityService::isProcessTrusted() const
{
    return m_desktop.keys.canSynthesize();
}

void AccessibilityService::promptForTrust()
{
    m_desktop.trustPrompt.request(m_desktop.keys.whatIsMissing());
}

void AccessibilityService::putOnClipboard(const QString& text)
{
    m_desktop.clipboard.setText(text);
}

bool AccessibilityService::insertText(const QString& text, const std::optional<platform::RunningApplication>& target)
{
    if (!isProcessTrusted()) {
        platform::logLine(QStringLiteral("[Murmelink] No accessibility permission"));
        promptForTrust();
        putOnClipboard(text);
        return true;
    }
    if (!target) {
        return pasteWithCommandV(text);
    }
    platform::logLine(QStringLiteral("[Murmelink] Target app: %1 (%2)")
                          .arg(target->localizedName.value_or(QStringLiteral("unknown")),
                              target->bundleIdentifier.value_or(QStringLiteral("?"))));
    m_desktop.workspace.activate(*target);

    double elapsed = 0;
    const bool verified = waitUntilFrontmost(*target, elapsed);
    const QString seconds = QString::asprintf("%.3f", elapsed);
    if (!verified) {
        platform::logLine(QStringLiteral("[Murmelink] Target activation NOT verified after ") + seconds
            + QStringLiteral("s — leaving on clipboard"));
        putOnClipboard(text);
        return true;
    }
    platform::logLine(QStringLiteral("[Murmelink] Target activation verified in ") + seconds + QStringLiteral("s"));
    return pasteWithCommandV(text);
}

bool AccessibilityService::waitUntilFrontmost(const platform::RunningApplication& target, double& elapsedSeconds)
{
    const double start = m_clock.monotonicSeconds();
    bool verified = false;
    for (;;) {
        const auto frontmost = m_desktop.workspace.frontmostApplication();
        if (frontmost && isSameApplication(*frontmost, target)) {
            verified = true;
            break;
        }
        if (m_clock.monotonicSeconds() - start >= activationTimeoutSeconds) {
            break;
        }
        m_wait(activationPollInterval);
    }
    elapsedSeconds = m_clock.monotonicSeconds() - start;
    return verified;
}

void AccessibilityService::rememberClipboard()
{
    platform::Clipboard& clipboard = m_desktop.clipboard;
    const quint64 changeCount = clipboard.changeCount();
    // Nothing will be put back, or the pending restore knows already what to put back, or
    // nothing changed since the last look.
    if (m_settings.keepInClipboard() || (m_pendingRestore && changeCount == m_pendingRestore->expectedChangeCount)
        || (m_rememberedClipboard && changeCount == m_rememberedClipboard->changeCount)) {
        return;
    }
    m_rememberedClipboard = RememberedClipboard {changeCount, clipboard.contents()};
}

bool AccessibilityService::pasteWithCommandV(const QString& text)
{
    platform::Clipboard& clipboard = m_desktop.clipboard;
    const bool restores = !m_settings.keepInClipboard();
    // While an earlier paste's restore is still pending and the clipboard holds that
    // dictation, what the user had before is the thing to bring back, not our dictation.
    // Otherwise what was noted during the dictation, unless the clipboard changed since.
    platform::ClipboardContents previous;
    const quint64 changeCount = clipboard.changeCount();
    if (m_pendingRestore && changeCount == m_pendingRestore->expectedChangeCount) {
        previous = m_pendingRestore->original;
    } else if (m_rememberedClipboard && changeCount == m_rememberedClipboard->changeCount) {
        previous = std::move(m_rememberedClipboard->contents);
    } else if (restores) {
        previous = clipboard.contents();
    }
    m_rememberedClipboard.reset();
    if (m_pendingRestore) {
        m_pendingRestore->work.cancel();
        m_pendingRestore.reset();
    }

    clipboard.setText(text);
    const quint64 expectedChangeCount = clipboard.changeCount();
    const quint64 handOversBeforePaste = clipboard.handOverCount();

    if (!m_desktop.keys.preparePasteShortcut()) {
        platform::logLine(QStringLiteral(
            "[Murmelink] Could not synthesize Cmd+V event — leaving text on clipboard for manual paste"));
        return true;
    }
    platform::logLine(QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=%1)").arg(graphemeCount(text)));
    m_desktop.keys.postPasteShortcut();

    if (!restores) {
        return false;
    }
    const auto delay
        = std::chrono::milliseconds(std::llround(std::max(0.0, m_settings.clipboardRestoreDelay()) * 1000));
    PendingRestore pending {expectedChangeCount, handOversBeforePaste, previous, {}};
    pending.work = m_clock.schedule(delay, this, [this] { restoreOncePasted(untakenPasteGrace); });
    m_pendingRestore = std::move(pending);
    return false;
}

void AccessibilityService::restoreOncePasted(std::chrono::milliseconds graceLeft)
{
    if (!m_pendingRestore) {
        return;
    }
    // An application that is slow to answer the paste asks for the text after the delay;
    // the old clipboard back by then would be pasted in place of the dictation.
    const platform::Clipboard& clipboard = m_desktop.clipboard;
    const bool waitingForThePaste = clipboard.handOverCount() == m_pendingRestore->handOversBeforePaste
        && clipboard.changeCount() == m_pendingRestore->expectedChangeCount;
    if (waitingForThePaste && graceLeft > 0ms) {
        const auto step = std::min(graceLeft, std::chrono::milliseconds(handOverPollInterval));
        m_pendingRestore->work
            = m_clock.schedule(step, this, [this, left = graceLeft - step] { restoreOncePasted(left); });
        return;
    }
    const PendingRestore due = std::move(*m_pendingRestore);
    m_pendingRestore.reset();
    restoreClipboard(due.expectedChangeCount, due.original);
}

void AccessibilityService::restoreClipboard(quint64 expectedChangeCount, const platform::ClipboardContents& previous)
{
    if (m_desktop.clipboard.changeCount() != expectedChangeCount) {
        // Someone copied something after the paste; that stays.
        return;
    }
    m_desktop.clipboard.setContents(previous);
}

std::optional<bool> AccessibilityService::insertTextIntoFrontmost(const QString& text)
{
    if (const auto frontmost = m_desktop.workspace.frontmostApplication();
        frontmost && !m_desktop.workspace.isOwnApplication(*frontmost)) {
        m_lastTargetApp = frontmost;
    }
    if (!m_lastTargetApp) {
        // The paste keys would go to whatever has the focus, and nobody would know where.
        platform::logLine(QStringLiteral("[Quillorna] No window to paste the last dictation into"));
        return std::nullopt;
    }
    return insertText(text, m_lastTargetApp);
}

}  // namespace quillorna
