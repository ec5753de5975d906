// What the tray menu shows for each dictation state, decided without a display.

#include "app/StatusMenuModel.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using quillorna::describeStatusMenu;
using quillorna::StatusMenuInput;
using quillorna::StatusMenuState;

// Each row pairs an input with the whole menu state it must produce, and one parameterized test
// runs describeStatusMenu on the input and compares the result field by field. Two builders make
// the inputs, one with a manager and one without. The wrappers take an input by value, set one
// more field and return it, so a row can nest them around a builder and stay a single expression.
struct MenuCase {
    const char* name;
    // Holds everything the menu is decided from; the test passes nothing else to
    // describeStatusMenu.
    StatusMenuInput input;
    // Rows fill this by position: status line, toggle title, whether the last-dictation items are
    // enabled, icon symbol.
    StatusMenuState expected;
};

// The defaults stand for no active profile and a last dictation at hand. With "Ready", "Work" and
// "de" the expected line is "Ready | Work (DE)"; with no profile it is plain "Ready", without a
// separator.
StatusMenuInput managerInput(QString status, bool dictating, std::optional<QString> profile = std::nullopt,
    QString output = {}, bool available = true)
{
    StatusMenuInput input;
    input.hasManager = true;
    input.statusText = std::move(status);
    input.isDictating = dictating;
    input.profileName = std::move(profile);
    input.profileOutputLanguageCode = std::move(output);
    input.lastDictationAvailable = available;
    return input;
}

// The next dictation's engine cannot transcribe in this build.
StatusMenuInput withIncapableEngine(StatusMenuInput input)
{
    // The expected line puts this name before "cannot transcribe in this build" and keeps the
    // profile suffix. A status that begins with "Error:" stays as it is.
    input.engineThatCannotTranscribe = QStringLiteral("Whisper (local, offline)");
    return input;
}

// Sets a listening status, the dictating flag and a profile on purpose: if any of them leaked
// through, the row would show "Stop Dictation" or "Work (DE)". Only the availability of the last
// dictation may change the result.
StatusMenuInput noManager(bool available)
{
    StatusMenuInput input;
    input.statusText = QStringLiteral("Listening (Built-in (PocketSphinx))...");
    input.isDictating = true;
    input.profileName = QStringLiteral("Work");
    input.profileOutputLanguageCode = QStringLiteral("de");
    input.lastDictationAvailable = available;
    return input;
}

// A notice replaces the whole line, profile suffix included, and leaves the title, icon and
// enabled items alone. It shows even without a manager.
StatusMenuInput withNotice(StatusMenuInput input)
{
    input.notice = QStringLiteral("No window to paste into");
    return input;
}

class StatusMenuModelTest : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(StatusMenuModelTest, DescribesTheMenu)
{
    const MenuCase& row = GetParam();
    const StatusMenuState state = describeStatusMenu(row.input);
    // These are expectations, not assertions, so one run reports every field that differs.
    EXPECT_EQ(state.statusLine, row.expected.statusLine);
    EXPECT_EQ(state.toggleTitle, row.expected.toggleTitle);
    EXPECT_EQ(state.lastDictationItemsEnabled, row.expected.lastDictationItemsEnabled);
    EXPECT_EQ(state.iconSymbol, row.expected.iconSymbol);
}

// The last argument names each test after its row, so row names must be unique and made of
// letters, digits or underscores. The profile called "%1 and %2" catches text built by chained
// arg() calls, where a later call would fill placeholders that came in with the name.
INSTANTIATE_TEST_SUITE_P(Cases, StatusMenuModelTest,
    ::testing::Values(
        // Before the manager exists nothing of a dictation shows, whatever the input says.
        MenuCase {"noManager", noManager(false), {"Ready", "Start Dictation", false, "waveform"}},
        MenuCase {"noManagerWithLastDictation", noManager(true), {"Ready", "Start Dictation", true, "waveform"}},
        MenuCase {"idleWithProfile", managerInput("Ready", false, "Work", "de"),
            {"Ready | Work (DE)", "Start Dictation", true, "waveform"}},
        MenuCase {"automaticOutput", managerInput("Ready", false, "Notes", "auto"),
            {"Ready | Notes (AUTO)", "Start Dictation", true, "waveform"}},
        MenuCase {"regionalCodeKeepsItsHyphen", managerInput("Ready", false, "Brasil", "pt-br"),
            {"Ready | Brasil (PT-BR)", "Start Dictation", true, "waveform"}},
        MenuCase {"noProfile", managerInput("Ready", false, std::nullopt, {}, false),
            {"Ready", "Start Dictation", false, "waveform"}},
        MenuCase {"dictating", managerInput("Listening (Built-in (PocketSphinx))...", true, "Work", "de"),
            {"Listening (Built-in (PocketSphinx))... | Work (DE)", "Stop Dictation", true, "waveform.badge.mic"}},
        MenuCase {"profileNameWithPlaceholders", managerInput("Ready", false, "%1 and %2", "en"),
            {"Ready | %1 and %2 (EN)", "Start Dictation", true, "waveform"}},
        // An engine that cannot transcribe is named in place of "Ready", never over another status.
        MenuCase {"idleEngineCannotTranscribe", withIncapableEngine(managerInput("Ready", false, "Work", "de")),
            {"Whisper (local, offline) cannot transcribe in this build | Work (DE)", "Start Dictation", true,
                "waveform"}},
        MenuCase {"refusalKeepsItsReason",
            withIncapableEngine(managerInput("Error: Whisper does not run here.", false, std::nullopt, {}, false)),
            {"Error: Whisper does not run here.", "Start Dictation", false, "waveform"}},
        MenuCase {"noticeInPlaceOfTheStatus", withNotice(managerInput("Ready", false, "Work", "de")),
            {"No window to paste into", "Start Dictation", true, "waveform"}},
        MenuCase {"noticeBeforeTheManager", withNotice(noManager(true)),
            {"No window to paste into", "Start Dictation", true, "waveform"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
