#pragma once

#include "settings/AppSettings.h"
#include "settings/LastDictationPurger.h"
#include "support/LogCapture.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace settings_test {

class RecordingPurger : public quillorna::LastDictationPurger
{
public:
    void purgePersistedLastDictation() override { ++purgeCount; }
    int purgeCount = 0;
};

// A store, an update controller and an application that record what the settings do
// with them; load() builds a settings object on them as the program would at launch.
class SettingsFixture : public ::testing::Test
{
protected:
    std::unique_ptr<quillorna::AppSettings> load(platform::UserDefaults& store)
    {
        return std::make_unique<quillorna::AppSettings>(store, updater, application);
    }
    // Loads from `defaults` with its counters set back, so the counts show only what the
    // load itself did.
    std::unique_ptr<quillorna::AppSettings> load()
    {
        defaults.writeCount = 0;
        defaults.synchronizeCount = 0;
        return load(defaults);
    }

    void storeJson(const QString& key, const QJsonValue& json)
    {
        defaults.setData(
            key, json.isArray() ? QJsonDocument(json.toArray()).toJson() : QJsonDocument(json.toObject()).toJson());
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    testing_support::LogCapture log;
};

inline QJsonObject profileJson(const QString& name)
{
    return QJsonObject {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"name", name}};
}

}  // namespace settings_test
