/*
 * Reads and edits one rule's contact filter and finds window titles that can serve as one. It
 * keeps the rule's id instead of a copy, so each reading goes through the binding and a removed
 * rule simply yields nothing. Detection stores a single title directly; with several it raises a
 * flag whose signal makes the row offer them, and selecting or dismissing lowers the flag.
 */
#include "ui/ai-profiles/ContactRowModel.h"

#include "pipeline/WindowTitle.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace quillorna {

QStringList windowTitles(const platform::Workspace& workspace, const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty()) {
        return {};
    }
    const QList<platform::RunningApplication> running = workspace.runningApplications();
    // The first match supplies the titles. An application without an identifier cannot match, as
    // an empty optional equals no string.
    const auto application = std::find_if(running.cbegin(), running.cend(),
        [&](const platform::RunningApplication& candidate) { return candidate.bundleIdentifier == bundleIdentifier; });
    if (application == running.cend()) {
        return {};
    }
    QStringList titles;
    for (const QString& title : workspace.windowTitles(*application)) {
        // The matcher compares filters with this same cleaned form.
        const QString cleaned = cleanedWindowTitle(title);
        // Compared after cleaning, so two windows whose titles clean to the same text count once,
        // and detect can then fill it in without asking.
        if (!cleaned.isEmpty() && !titles.contains(cleaned)) {
            titles.append(cleaned);
        }
    }
    return titles;
}

ContactRowModel::ContactRowModel(ProfileBinding binding, QUuid ruleId, platform::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_binding(std::move(binding))
    , m_ruleId(ruleId)
    , m_workspace(workspace)
{
}

std::optional<DetectionRule> ContactRowModel::rule() const
{
    const std::optional<Profile> profile = m_binding.profile();
    if (!profile) {
        return std::nullopt;
    }
    const DetectionRule* found = profile->detectionRule(m_ruleId);
    // Copied out, because the profile it was found in is local to this call.
    return found ? std::optional<DetectionRule>(*found) : std::nullopt;
}

void ContactRowModel::setContactFilter(const QString& filter)
{
    m_binding.update([&](Profile& profile) {
        DetectionRule* rule = profile.detectionRule(m_ruleId);
        if (!rule) {
            // The rule may have been removed since the row was built; returning false reports that
            // nothing was altered.
            return false;
        }
        rule->contactFilter = filter;
        return true;
    });
}

bool ContactRowModel::canDetect() const
{
    const std::optional<DetectionRule> current = rule();
    return current && !current->appBundleIdentifier.isEmpty();
}

QString ContactRowModel::caption() const
{
    const std::optional<DetectionRule> current = rule();
    return current ? captionFor(current->contactFilter) : QString();
}

// Needs no model state, so a row can caption the rule it was handed without reading the settings
// again.
QString ContactRowModel::captionFor(const QString& contactFilter)
{
    if (contactFilter.isEmpty()) {
        return {};
    }
    return QStringLiteral("Matches when window title contains: \"") + contactFilter + u'"';
}

void ContactRowModel::detect()
{
    const std::optional<DetectionRule> current = rule();
    if (!current) {
        return;
    }
    const QStringList titles = windowTitles(m_workspace, current->appBundleIdentifier);
    // Also covers a rule without an application, for which windowTitles returns an empty list; the
    // filter keeps its text.
    if (titles.isEmpty()) {
        return;
    }
    if (titles.size() == 1) {
        setContactFilter(titles.constFirst());
        return;
    }
    // Stored before the flag is raised, because the row reads the titles while handling the
    // signal.
    m_detectedTitles = titles;
    setShowingTitlePicker(true);
}

void ContactRowModel::selectTitle(const QString& title)
{
    setContactFilter(title);
    setShowingTitlePicker(false);
}

void ContactRowModel::dismissTitles()
{
    setShowingTitlePicker(false);
}

void ContactRowModel::setShowingTitlePicker(bool shown)
{
    // Signalling real changes only ends the round trip: selectTitle lowers the flag, the row
    // closes its popover, and the dismissTitles call that follows finds the flag already down.
    if (m_showingTitlePicker != shown) {
        m_showingTitlePicker = shown;
        emit titlePickerShownChanged(shown);
    }
}

}  // namespace quillorna
