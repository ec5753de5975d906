#pragma once

#include "platform/KeySynthesizer.h"

#include <functional>

namespace platform {

// Records the paste key presses it is asked for.
class ScriptedKeySynthesizer : public KeySynthesizer
{
public:
    bool canSynthesize() const override { return trusted; }
    QString whatIsMissing() const override { return missing; }
    bool preparePasteShortcut() override { return eventsCanBeMade; }
    void postPasteShortcut() override
    {
        ++pastes;
        if (onPaste) {
            onPaste();
        }
    }

    bool trusted = true;
    bool eventsCanBeMade = true;
    QString missing = QStringLiteral("This session cannot press keys for you.");
    int pastes = 0;
    // Runs at each paste, for instance to look at the clipboard at that moment.
    std::function<void()> onPaste;
};

}  // namespace platform
