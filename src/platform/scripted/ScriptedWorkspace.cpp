/*
 * Plays the desktop from values a test sets, with titles keyed by window handle. An activation is
 * first only pending; looking at the frontmost application is what moves it forward and completes
 * it.
 */
#include "platform/scripted/ScriptedWorkspace.h"

namespace platform {

std::optional<RunningApplication> ScriptedWorkspace::frontmostApplication() const
{
    ++frontmostQueries;
    if (m_pendingActivation) {
        // With looksUntilActivated at 2, two looks still return the old application and the third
        // returns the new one; at 0 the first look does.
        if (m_looksLeft <= 0) {
            const_cast<ScriptedWorkspace*>(this)->m_frontmost = std::exchange(m_pendingActivation, std::nullopt);
        } else {
            --m_looksLeft;
        }
    }
    return m_frontmost;
}

void ScriptedWorkspace::activate(const RunningApplication& application)
{
    // Recorded even when activation is set to fail.
    activationRequests.append(application);
    if (activationSucceeds) {
        m_pendingActivation = application;
        m_looksLeft = looksUntilActivated;
    }
}

std::optional<QString> ScriptedWorkspace::focusedWindowTitle(const RunningApplication& application) const
{
    ++titleQueries;
    // An unknown window gives no title, the same as one set to nothing.
    return m_titles.value(application.windowHandle);
}

QStringList ScriptedWorkspace::windowTitles(const RunningApplication& application) const
{
    // A list that was set wins even when empty, which means no windows; otherwise a missing or
    // empty title gives an empty list.
    if (const auto titles = m_windowTitles.constFind(application.windowHandle); titles != m_windowTitles.cend()) {
        return *titles;
    }
    QStringList titles;
    if (const auto title = m_titles.value(application.windowHandle); title && !title->isEmpty()) {
        titles.append(*title);
    }
    return titles;
}

void ScriptedWorkspace::bringToFront(const RunningApplication& application)
{
    m_frontmost = application;
    emit applicationActivated(application);
}

void ScriptedWorkspace::setTitle(const RunningApplication& application, const std::optional<QString>& title)
{
    m_titles.insert(application.windowHandle, title);
}

void ScriptedWorkspace::setWindowTitles(const RunningApplication& application, const QStringList& titles)
{
    m_windowTitles.insert(application.windowHandle, titles);
}

}  // namespace platform
