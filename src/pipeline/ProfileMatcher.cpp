/*
 * Keeps a published profile in step with the application in front. Construction connects to the
 * workspace's activation signal and matches once; later activations and direct calls run the same
 * search and assign its result. The search goes from the narrowest rule to the widest and reads
 * the settings and the workspace afresh on each run, so a changed setting takes effect with the
 * next match.
 */
#include "pipeline/ProfileMatcher.h"

#include "pipeline/WindowTitle.h"
#include "platform/Log.h"
#include "platform/RunningApplication.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

namespace quillorna {
namespace {

// Case-insensitive, nothing trimmed. A filter the user took from a cleaned title (as
// contact detection offers them) matches the title it came from as well.
bool titleMentionsContact(const QString& title, const QString& contactFilter)
{
    return title.contains(contactFilter, Qt::CaseInsensitive)
        || cleanedWindowTitle(title).contains(contactFilter, Qt::CaseInsensitive);
}

}  // namespace

// The settings and the workspace are held by reference, so both must outlive the matcher.
ProfileMatcher::ProfileMatcher(AppSettings& settings, platform::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_workspace(workspace)
{
    startObserving();
    matchActiveProfile();
}

void ProfileMatcher::startObserving()
{
    // The connection ends with the matcher, so activations never reach a matcher that is gone.
    connect(&m_workspace, &platform::Workspace::applicationActivated, this, [this] { matchActiveProfile(); });
}

platform::Subscription ProfileMatcher::observeActiveProfile(std::function<void(const std::optional<Profile>&)> observer)
{
    return m_activeProfile.subscribe(std::move(observer));
}

std::optional<QString> ProfileMatcher::focusedWindowTitle(const platform::RunningApplication& application) const
{
    return m_workspace.focusedWindowTitle(application);
}

void ProfileMatcher::matchActiveProfile()
{
    // Assigned even when nothing was found, so that the profile of the previous application does
    // not stay active.
    m_activeProfile.assign(findProfile());
}

std::optional<Profile> ProfileMatcher::findProfile() const
{
    const std::optional<platform::RunningApplication> frontmost = m_workspace.frontmostApplication();
    // Without an application in front, or without its identifier, no rule can be checked and the
    // fallback at the end decides.
    if (frontmost && frontmost->bundleIdentifier) {
        const QString& bundleIdentifier = *frontmost->bundleIdentifier;

        // A flag of its own, because a missing title is also an answer: testing the optional
        // instead would ask again for each further rule.
        bool titleFetched = false;
        std::optional<QString> title;
        for (const Profile& profile : m_settings.profiles()) {
            for (const DetectionRule& rule : profile.detectionRules) {
                // Rules without a contact wait for the second search. If profile A names the
                // application alone and a later profile B adds the contact "Anna", a title with
                // "Anna" must give B, although A comes first.
                if (!platform::isSameApplication(rule.appBundleIdentifier, bundleIdentifier)
                    || rule.contactFilter.isEmpty()) {
                    continue;
                }
                if (!titleFetched) {
                    // Asked once per run, and only when some rule needs it.
                    title = focusedWindowTitle(*frontmost);
                    titleFetched = true;
                    platform::logLine(QStringLiteral("[Quillorna] Window title for %1: \"%2\"")
                                          .arg(bundleIdentifier, title.value_or(QStringLiteral("<none>"))));
                }
                // The filter is not empty here, which matters because an empty one would be found
                // in every title.
                if (titleMentionsContact(title.value_or(QString()), rule.contactFilter)) {
                    platform::logLine(
                        QStringLiteral("[Quillorna] Matched (contact-specific): \"%1\" in %2 → profile \"%3\"")
                            .arg(rule.contactFilter, bundleIdentifier, profile.name));
                    return profile;
                }
            }
        }

        for (const Profile& profile : m_settings.profiles()) {
            for (const DetectionRule& rule : profile.detectionRules) {
                if (platform::isSameApplication(rule.appBundleIdentifier, bundleIdentifier)
                    && rule.contactFilter.isEmpty()) {
                    platform::logLine(
                        QStringLiteral("[Quillorna] Matched (app-wide): any contact in %1 → profile \"%2\"")
                            .arg(bundleIdentifier, profile.name));
                    return profile;
                }
            }
        }
    }

    // The order of the settings decides between several profiles without rules. Profiles whose
    // rules did not match are passed over, so the result can be empty.
    for (const Profile& profile : m_settings.profiles()) {
        if (profile.detectionRules.isEmpty()) {
            return profile;
        }
    }
    return std::nullopt;
}

}  // namespace quillorna
