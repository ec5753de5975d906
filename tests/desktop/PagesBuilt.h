#pragma once

#include "platform/BackgroundWork.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/EngineSettingsView.h"

#include "support/EventLoopWait.h"

#include <QWidget>

namespace testing_support {

// Runs the event loop until every Dictation and engine page in `window` (or `window` itself)
// has built and filled the parts below its first screen, every key row on screen has the
// keyring's answer, and every answer from off the main thread has arrived: the window as a
// user sees it once it has settled.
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
        for (const auto* row : window.findChildren<quillorna::APIKeyRow*>()) {
            if (row->isVisible() && row->model().keyState() == quillorna::APIKeyRowModel::KeyState::reading) {
                return false;
            }
        }
        for (const auto* page : window.findChildren<quillorna::DictationSettingsView*>()) {
            if (!page->cardsShown()) {
                return false;
            }
        }
        if (const auto* page = qobject_cast<const quillorna::DictationSettingsView*>(&window)) {
            return page->cardsShown();
        }
        return true;
    });
}

}  // namespace testing_support
