/*
 * Gives each test a fresh AppSettings over in-memory defaults, holding two profiles without rules:
 * "Work", which is edited, and "Other", which shows whether a change leaks. Tests reach the edited
 * profile through binding(), which looks it up by profileId. An observer on the profile list
 * raises profileWrites, so tests can tell one update from two; helpers that prepare data set the
 * count back to zero.
 */
#pragma once

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedWorkspace.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileBinding.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace profile_editing_test {

// Settings with one profile to edit, a workspace the test arranges, and a count of the
// assignments of the profile list.
class ProfileEditingFixture : public ::testing::Test
{
protected:
    ProfileEditingFixture()
    {
        quillorna::Profile edited;
        edited.id = QUuid::createUuid();
        edited.name = QStringLiteral("Work");
        quillorna::Profile other;
        other.id = QUuid::createUuid();
        other.name = QStringLiteral("Other");
        settings->setProfiles({edited, other});
        profileId = edited.id;
        // Members are initialised before this body runs, so the observer is already attached and
        // has seen the setup.
        profileWrites = 0;
    }

    static quillorna::DetectionRule rule(const QString& bundleIdentifier, const QString& contactFilter = {})
    {
        quillorna::DetectionRule made;
        made.id = QUuid::createUuid();
        made.appBundleIdentifier = bundleIdentifier;
        made.contactFilter = contactFilter;
        return made;
    }

    // Replaces the edited profile's rules, then counts writes from zero.
    void setRules(const QList<quillorna::DetectionRule>& rules)
    {
        binding().update([&](quillorna::Profile& profile) {
            profile.detectionRules = rules;
            return true;
        });
        profileWrites = 0;
    }

    QList<quillorna::DetectionRule> rules() const { return binding().profile()->detectionRules; }
    quillorna::ProfileBinding binding() const { return quillorna::ProfileBinding(*settings, profileId); }

    static platform::RunningApplication application(
        const QString& identifier, quint64 window, platform::WindowType type = platform::WindowType::normal)
    {
        platform::RunningApplication app;
        // The window number doubles as the process id, so applications given different windows are
        // also different processes.
        app.processIdentifier = qint64(window);
        app.bundleIdentifier = identifier;
        app.windowHandle = window;
        app.windowType = type;
        return app;
    }

    // The settings are constructed with these three objects, so they come first and outlive them.
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    std::unique_ptr<quillorna::AppSettings> settings
        = std::make_unique<quillorna::AppSettings>(defaults, updater, desktop);
    platform::ScriptedWorkspace workspace;
    QUuid profileId;
    int profileWrites = 0;
    // Declared last, so it is destroyed first, while the settings and the counter its callback
    // uses still exist.
    platform::Subscription countWrites
        = settings->observeProfiles([this](const QList<quillorna::Profile>&) { ++profileWrites; });
};

}  // namespace profile_editing_test
