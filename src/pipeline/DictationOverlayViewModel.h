#pragma once

#include "pipeline/OverlayPhase.h"
#include "platform/OverlayPanel.h"
#include "platform/Published.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillorna {

// What the dictation overlay shows, as observable values, and the texts and colours the
// card derives from them.
class DictationOverlayViewModel
{
public:
    platform::Published<QString> status {QStringLiteral("Listening...")};
    platform::Published<OverlayPhase> phase {OverlayPhase::listening};
    platform::Published<QString> transcriptionText;
    platform::Published<std::optional<QString>> profileName;
    // The output-language line, an arrow and the language's name.
    platform::Published<std::optional<QString>> languageInfo;
    // The stop button's action.
    std::function<void()> onStop;
    // A dictation is under way for the stop button to end: from its show until its outcome.
    platform::Published<bool> canStop {true};

    // The phase a status text stands for; the first matching test wins.
    static OverlayPhase phaseForStatus(const QString& status);

    QString headerText() const;
    // The end of the live text: whole up to 80 characters, else "..." and the last 77.
    QString displayedTranscription() const;
    // Everything the card draws, with the palette's colours for the current phase.
    platform::OverlayContent content() const;
};

}  // namespace quillorna
