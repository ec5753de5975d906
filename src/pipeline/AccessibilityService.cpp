#include "pipeline/AccessibilityService.h"

#include "pipeline/Graphemes.h"
#include "pipeline/PasteKeyChoice.h"
#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/TrustPrompt.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillorna {
namespace {

using namespace std::chrono_literals;

constexpr double activationTimeoutSeconds = 0.6;
constexpr auto activationPollInterval = 25ms;
// How much longer than the restore delay a restore waits for a slow application to take
// the pasted text, and how often it looks.
constexpr auto untakenPasteGrace = 2s;
constexpr auto handOverPollInterval = 25ms;
// How long the paste waits, on the event loop and for both clipboards together, for the
// questions for their earlier first formats to go out (an owner that answers at all has
// long said which formats it has), how often it looks, and how long the restore waits for
// the formats asked for to arrive.
constexpr auto firstQuestionWait = 1s;
constexpr auto firstQuestionPollInterval = 25ms;
constexpr auto clipboardArrivalWait = 10s;

bool isSameApplication(const platform::RunningApplication& a, const platform::RunningApplication& b)
{
    // Windows without a process identifier are told apart by window and identifier.
    if (a.processIdentifier != 0 && b.processIdentifier != 0) {
        return a.processIdentifier == b.processIdentifier;
    }
    return a.windowHandle == b.windowHandle && a.bundleIdentifier == b.bundleIdentifier;
}

// What comes back of an earlier clipboard once the restore stops waiting: all of it when it
// arrived; otherwise the formats that arrived whole by then (the text is asked for first),
// and the reading ends; nothing when none did, which `notArrived` says.
std::optional<platform::ClipboardContents> whatCameBack(const std::optional<platform::ClipboardContents>& whole,
    platform::ClipboardReading& reading, const QString& whose, const QString& notArrived)
{
    if (whole) {
        return whole;
    }
    platform::ClipboardContents arrived = reading.arrivedSoFar();
    reading.cancel();
    if (arrived.isEmpty()) {
        platform::logLine(notArrived);
        return std::nullopt;
    }
    platform::logLine(QStringLiteral("[Quillorna][clipboard] Not every format of the %1 earlier contents arrived in "
                                     "time; the %2 that did are put back")
                          .arg(whose)
                          .arg(arrived.formats.size()));
    return arrived;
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
    if (m_waitingPaste) {
        m_waitingPaste->work.cancel();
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
    finishWaitingPaste();
    m_desktop.clipboard.setText(text);
}

bool AccessibilityService::insertText(const QString& text, const std::optional<platform::RunningApplication>& target)
{
    // What an earlier paste still waits to put on the clipboard goes out before this text.
    finishWaitingPaste();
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
    // Read away from this thread: the program that owns a large image takes long to send it,
    // and this thread shows the overlay and hears the stop shortcut meanwhile.
    if (m_rememberedClipboard) {
        m_rememberedClipboard->reading->cancel();
    }
    m_rememberedClipboard = RememberedClipboard {changeCount, clipboard.startReadingContents()};
}

bool AccessibilityService::pasteWithCommandV(const QString& text)
{
    finishWaitingPaste();
    platform::Clipboard& clipboard = m_desktop.clipboard;
    const bool restores = !m_settings.keepInClipboard();
    // The window that will get the keys: terminals paste with keys of their own, and those
    // of the xterm family paste the primary selection.
    const auto front = m_desktop.workspace.frontmostApplication();
    const std::optional<QString> windowClass = front ? front->bundleIdentifier : std::nullopt;
    const platform::PasteKeys keys = pasteKeysForWindowClass(windowClass);
    const bool pastesSelection = keys == platform::PasteKeys::shiftInsert;

    // While an earlier paste's restore is still pending and the clipboard holds that
    // dictation, what the user had before is the thing to bring back, not our dictation.
    // Otherwise what was noted during the dictation, unless the clipboard changed since.
    std::shared_ptr<platform::ClipboardReading> previous;
    const quint64 changeCount = clipboard.changeCount();
    if (m_pendingRestore && changeCount == m_pendingRestore->expectedChangeCount) {
        previous = m_pendingRestore->original;
    } else if (m_rememberedClipboard && changeCount == m_rememberedClipboard->changeCount) {
        previous = m_rememberedClipboard->reading;
    } else if (restores) {
        previous = clipboard.startReadingContents();
    }
    if (m_rememberedClipboard && m_rememberedClipboard->reading != previous) {
        m_rememberedClipboard->reading->cancel();
    }
    m_rememberedClipboard.reset();
    // The primary selection the same way, read when these keys paste it; one an earlier
    // paste took over stays due for its restore, whatever keys this paste uses.
    std::shared_ptr<platform::ClipboardReading> previousSelection;
    if (m_pendingRestore && m_pendingRestore->selection
        && clipboard.selectionChangeCount() == m_pendingRestore->selection->expectedChangeCount) {
        previousSelection = m_pendingRestore->selection->original;
    } else if (restores && pastesSelection) {
        previousSelection = clipboard.startReadingSelection();
    }
    if (m_pendingRestore) {
        m_pendingRestore->work.cancel();
        m_pendingRestore.reset();
    }

    if (!m_desktop.keys.preparePasteShortcut(keys)) {
        clipboard.setText(text);
        if (pastesSelection) {
            clipboard.setSelectionText(text);
        }
        platform::logLine(QStringLiteral(
            "[Murmelink] Could not synthesize Cmd+V event — leaving text on clipboard for manual paste"));
        return true;
    }
    m_waitingPaste = WaitingPaste {
        text, keys, windowClass, restores, pastesSelection, std::move(previous), std::move(previousSelection), {}};
    pasteOnceAsked(firstQuestionWait);
    return false;
}

void AccessibilityService::finishWaitingPaste()
{
    if (!m_waitingPaste) {
        return;
    }
    m_waitingPaste->work.cancel();
    WaitingPaste paste = std::move(*m_waitingPaste);
    m_waitingPaste.reset();
    goThroughWithPaste(std::move(paste));
}

void AccessibilityService::pasteOnceAsked(std::chrono::milliseconds waitLeft)
{
    if (!m_waitingPaste) {
        return;
    }
    // The owners of what the user had must have been asked for its first format before this
    // program takes the clipboards over: a question after that would come to this program.
    // An owner slow to say which formats it has is waited for a while on the event loop,
    // both owners together; what was asked for arrives meanwhile, and the restore waits for it.
    bool asked = true;
    if (m_waitingPaste->restores) {
        if (m_waitingPaste->previous) {
            asked = m_waitingPaste->previous->stopAsking(0ms) && asked;
        }
        if (m_waitingPaste->previousSelection && m_waitingPaste->pastesSelection) {
            asked = m_waitingPaste->previousSelection->stopAsking(0ms) && asked;
        }
    }
    if (!asked && waitLeft > 0ms) {
        const auto step = std::min<std::chrono::milliseconds>(firstQuestionPollInterval, waitLeft);
        m_waitingPaste->work
            = m_clock.schedule(step, this, [this, waitLeft, step] { pasteOnceAsked(waitLeft - step); });
        return;
    }
    finishWaitingPaste();
}

void AccessibilityService::goThroughWithPaste(WaitingPaste paste)
{
    platform::Clipboard& clipboard = m_desktop.clipboard;
    // Until the paste keys are out (this function returns), the owners send no more of a
    // large image: the X server copying a piece of it keeps each of our requests waiting.
    std::vector<std::shared_ptr<platform::ClipboardReading>> heldBack;
    for (const auto& reading : {paste.previous, paste.previousSelection}) {
        if (reading && paste.restores) {
            reading->holdBack();
            heldBack.push_back(reading);
        }
    }
    const auto resumeReadings = qScopeGuard([heldBack] {
        for (const auto& reading : heldBack) {
            reading->resume();
        }
    });
    // An earlier paste's restore that came due while this one waited.
    if (m_pendingRestore) {
        m_pendingRestore->work.cancel();
        m_pendingRestore.reset();
    }

    clipboard.setText(paste.text);
    if (paste.pastesSelection) {
        clipboard.setSelectionText(paste.text);
    }
    const quint64 expectedChangeCount = clipboard.changeCount();
    const quint64 handOversBeforePaste = clipboard.handOverCount();

    platform::logLine(QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=%1)").arg(graphemeCount(paste.text)));
    platform::logLine(
        QStringLiteral("[Quillorna][paste] keys: %1 (window class %2)")
            .arg(platform::pasteKeysName(paste.keys), paste.windowClass.value_or(QStringLiteral("unknown"))));
    m_desktop.keys.postPasteShortcut();

    if (!paste.restores) {
        return;
    }
    const auto delay
        = std::chrono::milliseconds(std::llround(std::max(0.0, m_settings.clipboardRestoreDelay()) * 1000));
    PendingRestore pending {expectedChangeCount, handOversBeforePaste, std::move(paste.previous), std::nullopt, {}};
    if (paste.previousSelection) {
        pending.selection
            = PendingRestore::Selection {clipboard.selectionChangeCount(), std::move(paste.previousSelection)};
    }
    pending.work
        = m_clock.schedule(delay, this, [this] { restoreOncePasted(untakenPasteGrace, clipboardArrivalWait); });
    m_pendingRestore = std::move(pending);
}

void AccessibilityService::restoreOncePasted(std::chrono::milliseconds graceLeft, std::chrono::milliseconds arrivalLeft)
{
    if (!m_pendingRestore) {
        return;
    }
    // An application that is slow to answer the paste asks for the text after the delay;
    // the old clipboard back by then would be pasted in place of the dictation.
    const platform::Clipboard& clipboard = m_desktop.clipboard;
    const bool waitingForThePaste = clipboard.handOverCount() == m_pendingRestore->handOversBeforePaste
        && clipboard.changeCount() == m_pendingRestore->expectedChangeCount;
    // The owner of a large image may still be sending it.
    const std::optional<platform::ClipboardContents> original
        = m_pendingRestore->original->waitForContents(std::chrono::milliseconds(0));
    const std::optional<platform::ClipboardContents> originalSelection = m_pendingRestore->selection
        ? m_pendingRestore->selection->original->waitForContents(std::chrono::milliseconds(0))
        : std::nullopt;
    const bool arrived = original && (!m_pendingRestore->selection || originalSelection);
    if ((waitingForThePaste && graceLeft > 0ms) || (!arrived && arrivalLeft > 0ms)) {
        const auto step = std::chrono::milliseconds(handOverPollInterval);
        m_pendingRestore->work = m_clock.schedule(step, this, [this, graceLeft, arrivalLeft, step] {
            restoreOncePasted(std::max(graceLeft - step, 0ms), std::max(arrivalLeft - step, 0ms));
        });
        return;
    }
    const PendingRestore due = std::move(*m_pendingRestore);
    m_pendingRestore.reset();
    if (due.selection) {
        const std::optional<platform::ClipboardContents> selectionBack = whatCameBack(originalSelection,
            *due.selection->original, QStringLiteral("primary selection's"),
            QStringLiteral("[Quillorna][clipboard] The primary selection's earlier contents did not arrive in time; "
                           "they are not put back"));
        // Unless the user selected something after the paste.
        if (selectionBack && m_desktop.clipboard.selectionChangeCount() == due.selection->expectedChangeCount) {
            m_desktop.clipboard.setSelectionContents(*selectionBack);
        }
    }
    if (const auto back = whatCameBack(original, *due.original, QStringLiteral("clipboard's"),
            QStringLiteral("[Quillorna][clipboard] The clipboard's earlier contents did not arrive in time; they are "
                           "not put back"))) {
        restoreClipboard(due.expectedChangeCount, *back);
    }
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
