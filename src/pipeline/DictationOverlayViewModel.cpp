/*
 * Derives what the card draws from the view model's observable values. The controller has
 * phaseForStatus() sort a status text into a phase, or sets the phase itself at the outcome, and
 * then asks content() for a full description to hand to the panel. content() takes its texts from
 * headerText() and displayedTranscription() and its colours from the palette by phase. Nothing
 * here caches or notifies: a changed value reaches the panel only with the next content(), and
 * status and phase must both be assigned before that call, since the header depends on both.
 */
#include "pipeline/DictationOverlayViewModel.h"

#include "pipeline/Graphemes.h"
#include "platform/ColorOpacity.h"
#include "settings/Palette.h"

#include <cmath>

namespace quillorna {
namespace {

using platform::withOpacity;

// `share` of the way from `from` to `to`, channel by channel.
QColor mixed(const QColor& from, const QColor& to, double share)
{
    // lround takes halves away from zero: from 100 to 201 at share 0.5 gives 150.5, so 151. Alpha
    // is not mixed; the result is opaque.
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

OverlayPhase DictationOverlayViewModel::phaseForStatus(const QString& status)
{
    // "OpenAI" contains "AI": its loading status reads as processing, as it always has.
    static const std::pair<const char16_t*, OverlayPhase> tests[] = {
        {u"AI", OverlayPhase::processing},
        {u"Translating", OverlayPhase::processing},
        {u"Processing", OverlayPhase::processing},
        {u"Loading", OverlayPhase::loading},
        {u"Delivered", OverlayPhase::delivered},
        {u"error", OverlayPhase::error},
        {u"Error", OverlayPhase::error},
    };
    // Rows are tried from the top, so a text holding two of the words takes the upper row's phase.
    // Case must match: otherwise the "ai" in "Waiting" would count as "AI". That is also why
    // "error" and "Error" each need a row.
    for (const auto& [needle, phase] : tests) {
        if (status.contains(QStringView(needle), Qt::CaseSensitive)) {
            return phase;
        }
    }
    return OverlayPhase::listening;
}

QString DictationOverlayViewModel::headerText() const
{
    // finish() times the card by this text, so a delivery is timed by the 9 characters of
    // "Delivered" (0.45 seconds at 20 a second) and an error by its whole message.
    switch (phase.value()) {
    case OverlayPhase::delivered:
        return QStringLiteral("Delivered");
    case OverlayPhase::error:
        return status.value();
    default:
        break;
    }
    const QString& current = status.value();
    // update() compares this result with the status. For "Dictating: hello" the two differ, which
    // is what lets the words move to the live text below the header.
    if (current.contains(u"Hearing:") || current.contains(u"Dictating:")) {
        return QStringLiteral("Listening...");
    }
    return current;
}

QString DictationOverlayViewModel::displayedTranscription() const
{
    const QString& text = transcriptionText.value();
    if (graphemeCount(text) < 81) {
        return text;
    }
    // Three dots and 77 characters fill the same 80 places, so a text of 81 loses its first four
    // characters and keeps the newest words.
    return QStringLiteral("...") + lastGraphemes(text, 77);
}

platform::OverlayContent DictationOverlayViewModel::content() const
{
    using Icon = platform::OverlayContent::Icon;
    const QColor& foreground = Palette::hudForeground();
    const QColor& background = Palette::hudBackground();
    const QColor& accent = Palette::accentPurple();
    const QColor& success = Palette::statusSuccess();
    const QColor& danger = Palette::statusDanger();

    platform::OverlayContent content;
    content.headerText = headerText();
    content.profileName = profileName.value();
    content.languageInfo = languageInfo.value();
    // The accent itself is too dark to read as text on the card; lightened halfway to the
    // foreground it keeps its violet and reads well.
    const QColor readableAccent = mixed(accent, foreground, 0.5);
    content.languageColor = readableAccent;
    content.transcript = displayedTranscription();
    content.background = background;
    content.foreground = foreground;
    content.accent = accent;
    content.showsStop = canStop.value();

    // Each phase must set its own icon and colours, as nothing is filled in afterwards. Idle,
    // loading and listening leave iconBackground at its default; a phase added without a case
    // would leave all of these fields so.
    switch (phase.value()) {
    case OverlayPhase::idle:
    case OverlayPhase::loading:
        // Idle and loading share one muted look; only the spinner tells them apart.
        content.icon = phase.value() == OverlayPhase::idle ? Icon::none : Icon::spinner;
        content.iconColor = foreground;
        content.headerColor = withOpacity(foreground, 0.7);
        content.borderColor = withOpacity(foreground, 0.1);
        content.shadowColor = withOpacity(background, 0.3);
        break;
    case OverlayPhase::listening:
        content.icon = Icon::waveform;
        content.iconColor = accent;
        content.headerColor = foreground;
        content.borderColor = withOpacity(accent, 0.4);
        content.shadowColor = withOpacity(accent, 0.2);
        break;
    case OverlayPhase::processing:
        content.icon = Icon::sparkles;
        content.iconColor = withOpacity(accent, 0.7);
        content.iconBackground = withOpacity(accent, 0.2);
        content.headerColor = readableAccent;
        content.borderColor = withOpacity(accent, 0.5);
        content.shadowColor = withOpacity(accent, 0.2);
        break;
    case OverlayPhase::delivered:
        content.icon = Icon::checkmark;
        content.iconColor = success;
        content.iconBackground = withOpacity(success, 0.2);
        content.headerColor = success;
        content.borderColor = withOpacity(success, 0.4);
        content.shadowColor = withOpacity(success, 0.15);
        break;
    case OverlayPhase::error:
        content.icon = Icon::warning;
        content.iconColor = danger;
        content.iconBackground = withOpacity(danger, 0.2);
        content.headerColor = danger;
        content.borderColor = withOpacity(danger, 0.4);
        content.shadowColor = withOpacity(background, 0.3);
        break;
    }
    return content;
}

}  // namespace quillorna
