#include "pipeline/DictationOverlayViewModel.h"

#include "pipeline/Graphemes.h"
#include "platform/ColorOpacity.h"
#include "settings/Palette.h"

#include <cmath>

namespace quillorna {
namespace {

using platform::withOpacity;

// How the card shows one phase: its icon and the colours that tint it.
struct PhaseLook {
    platform::OverlayContent::Icon icon = platform::OverlayContent::Icon::none;
    QColor iconColor;
    // Invalid: no disc behind the icon.
    QColor iconBackground;
    QColor headerColor;
    QColor borderColor;
    QColor shadowColor;
};

// `share` of the way from `from` to `to`, channel by channel.
QColor mixed(const QColor& from, const QColor& to, double share)
{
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
    for (const auto& [needle, phase] : tests) {
        if (status.contains(QStringView(needle), Qt::CaseSensitive)) {
            return phase;
        }
    }
    return OverlayPhase::listening;
}

QString DictationOverlayViewModel::headerText() const
{
    switch (phase.value()) {
    case OverlayPhase::delivered:
        return QStringLiteral("Delivered");
    case OverlayPhase::error:
        return status.value();
    default:
        break;
    }
    const QString& current = status.value();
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

    const PhaseLook look = [&]() -> PhaseLook {
        switch (phase.value()) {
        case OverlayPhase::idle:
        case OverlayPhase::loading:
            return {.icon = phase.value() == OverlayPhase::idle ? Icon::none : Icon::spinner,
                .iconColor = foreground,
                .headerColor = withOpacity(foreground, 0.7),
                .borderColor = withOpacity(foreground, 0.1),
                .shadowColor = withOpacity(background, 0.3)};
        case OverlayPhase::listening:
            return {.icon = Icon::waveform,
                .iconColor = accent,
                .headerColor = foreground,
                .borderColor = withOpacity(accent, 0.4),
                .shadowColor = withOpacity(accent, 0.2)};
        case OverlayPhase::processing:
            return {.icon = Icon::sparkles,
                .iconColor = withOpacity(accent, 0.7),
                .iconBackground = withOpacity(accent, 0.2),
                .headerColor = readableAccent,
                .borderColor = withOpacity(accent, 0.5),
                .shadowColor = withOpacity(accent, 0.2)};
        case OverlayPhase::delivered:
            return {.icon = Icon::checkmark,
                .iconColor = success,
                .iconBackground = withOpacity(success, 0.2),
                .headerColor = success,
                .borderColor = withOpacity(success, 0.4),
                .shadowColor = withOpacity(success, 0.15)};
        case OverlayPhase::error:
            return {.icon = Icon::warning,
                .iconColor = danger,
                .iconBackground = withOpacity(danger, 0.2),
                .headerColor = danger,
                .borderColor = withOpacity(danger, 0.4),
                .shadowColor = withOpacity(background, 0.3)};
        }
        return {};
    }();
    content.icon = look.icon;
    content.iconColor = look.iconColor;
    content.iconBackground = look.iconBackground;
    content.headerColor = look.headerColor;
    content.borderColor = look.borderColor;
    content.shadowColor = look.shadowColor;
    return content;
}

}  // namespace quillorna
