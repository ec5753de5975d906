#pragma once

#include "platform/BackgroundWork.h"
#include "ui/settings/EngineSettingsView.h"

#include "support/EventLoopWait.h"

#include <QWidget>

namespace testing_support {

// Runs the event loop until every engine page in `window` has built and filled the sections
// below its first screen, and every answer from off the main thread has arrived: the window
// as a user sees it once it has settled.
inline bool pagesBuilt(const QWidget& window)
{
    return runEventLoopUntil([&] {
        if (platform::backgroundWorkInFlight() != 0) {
            return false;
        }
        for (const auto* page : window.findChildren<quillorna::EngineSettingsView*>()) {
            if (!page->lowerSectionsShown()) {
                return false;
            }
        }
        return true;
    });
}

}  // namespace testing_support
