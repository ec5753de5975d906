#pragma once

#include "platform/BackgroundWork.h"
#include "support/EventLoopWait.h"

#include "settings/AppSettings.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ui_test {

// A settings object on in-memory defaults, so no view test reads or writes a real file.
class UiFixture : public ::testing::Test
{
protected:
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    std::unique_ptr<quillorna::AppSettings> settings
        = std::make_unique<quillorna::AppSettings>(defaults, updater, application);
};

// Runs the deletions that widgets asked for with deleteLater().
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click at `point` inside the widget (its centre when none is given), as a user makes it.
// Clicks, then lets the keyring answer what the click asked of it.
inline void click(QWidget* widget, QPoint point = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point.isNull() ? widget->rect().center() : point);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
}

}  // namespace ui_test
