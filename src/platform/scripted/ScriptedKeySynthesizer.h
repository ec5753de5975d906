#pragma once

#include "platform/KeySynthesizer.h"

#include <functional>
#include <vector>

namespace platform {

// Records the paste key presses it is asked for.
class ScriptedKeySynthesizer : public KeySynthesizer
{
public:
    bool canSynthesize() const override { return trusted; }
    QString whatIsMissing() const override { return missing; }
    bool preparePasteShortcut(PasteKeys keys) override
    {
        preparedKeys = keys;
        return eventsCanBeMade;
    }
    void postPasteShortcut() override
    {
        ++pastes;
        pastedWith.push_back(preparedKeys);
        if (onPaste) {
            onPaste();
        }
    }

    bool trusted = true;
    bool eventsCanBeMade = true;
    QString missing = QStringLiteral("This session cannot press keys for you.");
    int pastes = 0;
    // The keys of each paste, in order.
    std::vector<PasteKeys> pastedWith;
    // Runs at each paste, for instance to look at the clipboard at that moment.
    std::function<void()> onPaste;

private:
    PasteKeys preparedKeys = PasteKeys::controlV;
};

}  // namespace platform
