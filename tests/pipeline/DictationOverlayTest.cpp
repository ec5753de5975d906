/*
 * Checks how a dictation's status text becomes the card a user sees, first on a bare view model
 * and then through the controller that owns the panel. The view-model tests assign phase, status
 * or live text and read back the derived header, transcript or card content. The controller tests
 * share a fixture whose factory supplies scripted panels and whose time moves when a test advances
 * the fake clock. A dictation there runs as show, then update or setTranscriptionText, then
 * finish, after which the panel goes once its delay has passed.
 */
#include "pipeline/DictationOverlayController.h"
#include "platform/linux/OverlayCardLayout.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/ScriptedOverlayPanel.h"
#include "settings/Palette.h"
#include "support/Contrast.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using quillorna::DictationOverlayViewModel;
using quillorna::OverlayPhase;
using Icon = platform::OverlayContent::Icon;

// Gives a phase as a word so that a failed check can be read. The words are picked by the
// enumerator's number, so their order has to be the order of OverlayPhase.
const char* phaseName(OverlayPhase phase)
{
    static const char* names[] = {"idle", "loading", "listening", "processing", "delivered", "error"};
    // The index is not checked: a phase numbered above 5 would read past the array, so a new phase
    // needs its word in the table as well.
    return names[int(phase)];
}

// The phase is read out of the status wording alone, so rewording a status can change the icon and
// colours of the card.
TEST(OverlayPhaseTest, StatusTextChoosesThePhase)
{
    // The order of the tests matters where a status fits two of them, and so does letter case:
    // "Processing..." gives processing, while "processing in lower case" matches nothing and falls
    // back to listening. The word error counts with either first letter and also in the middle of
    // a text. A null string takes the fallback too.
    const std::pair<QString, OverlayPhase> cases[] = {
        // "OpenAI" contains "AI", and that test comes first.
        {QStringLiteral("Loading OpenAI Realtime (cloud)..."), OverlayPhase::processing},
        {QStringLiteral("Loading Built-in (PocketSphinx)..."), OverlayPhase::loading},
        {QStringLiteral("AI processing..."), OverlayPhase::processing},
        {QStringLiteral("Translating to German..."), OverlayPhase::processing},
        {QStringLiteral("Processing..."), OverlayPhase::processing},
        {QStringLiteral("Delivered"), OverlayPhase::delivered},
        {QStringLiteral("Error: no microphone"), OverlayPhase::error},
        {QStringLiteral("network error"), OverlayPhase::error},
        {QStringLiteral("Listening..."), OverlayPhase::listening},
        {QStringLiteral("processing in lower case"), OverlayPhase::listening},
        {QString(), OverlayPhase::listening},
    };
    for (const auto& [status, phase] : cases) {
        EXPECT_STREQ(phaseName(DictationOverlayViewModel::phaseForStatus(status)), phaseName(phase))
            << status.toStdString();
    }
}

// A status that starts with "Hearing:" or "Dictating:" carries live words, so the header says
// "Listening..." in its place. The delivered and error phases are decided before that: delivered
// has a fixed header, and error shows its status as it is, even with such a prefix.
TEST(OverlayTextsTest, HeaderFollowsPhaseAndStatus)
{
    struct HeaderCase {
        OverlayPhase phase;
        QString status;
        QString header;
    };
    const HeaderCase cases[] = {
        {OverlayPhase::listening, QStringLiteral("Hearing: hello"), QStringLiteral("Listening...")},
        {OverlayPhase::processing, QStringLiteral("Dictating: hello"), QStringLiteral("Listening...")},
        {OverlayPhase::delivered, QStringLiteral("Hearing: hello"), QStringLiteral("Delivered")},
        {OverlayPhase::delivered, QStringLiteral("anything"), QStringLiteral("Delivered")},
        {OverlayPhase::error, QStringLiteral("Hearing: hello"), QStringLiteral("Hearing: hello")},
        {OverlayPhase::loading, QStringLiteral("Loading Whisper..."), QStringLiteral("Loading Whisper...")},
    };
    for (const HeaderCase& c : cases) {
        // A new model for each row keeps the phase and status of one row out of the next.
        DictationOverlayViewModel model;
        model.phase.assign(c.phase);
        model.status.assign(c.status);
        EXPECT_EQ(model.headerText(), c.header) << phaseName(c.phase) << " " << c.status.toStdString();
    }
}

// Live text is cut at the front, because the newest words are at its end. Up to 80 characters pass
// unchanged; a longer text becomes three dots and its last 77 characters, which is 80 again.
TEST(OverlayTextsTest, LongLiveTextKeepsItsEnd)
{
    // The differing end letters show which end was cut: 79 times "a" and then "z" fits exactly,
    // and the "b" put in front below makes 81 and has to be gone from the result.
    const QString eighty = QString(79, u'a') + u'z';
    const QString eightyOne = u'b' + eighty;
    // Eighty-one user-perceived characters that take more UTF-16 units.
    const QString accented = QString(81, u'x').replace(u'x', QStringLiteral("e\u0301"));

    // Length is counted in characters as a reader sees them. An "e" with a combining accent is two
    // UTF-16 units, so 81 of them are 162 units, of which the last 77 * 2 = 154 stay. Eighty of
    // them are 160 units and still pass whole; counting units would cut them, and could part a
    // letter from its accent.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {eighty, eighty},
        {eightyOne, QStringLiteral("...") + eightyOne.right(77)},
        {accented, QStringLiteral("...") + accented.right(77 * 2)},
        {QString(80, u'x').replace(u'x', QStringLiteral("e\u0301")),
            QString(80, u'x').replace(u'x', QStringLiteral("e\u0301"))},
    };
    for (const auto& [text, shown] : cases) {
        DictationOverlayViewModel model;
        model.transcriptionText.assign(text);
        EXPECT_EQ(model.displayedTranscription(), shown) << text.size();
    }
}

// The phase alone is set here, so the icon and colours cannot depend on the status or the texts.
TEST(OverlayTextsTest, EachPhaseHasItsIconAndPaletteColours)
{
    using quillorna::Palette;
    // Multiplies the alpha the colour already has and does not replace it: a palette colour at 0.5
    // faded by 0.4 ends at 0.2. Expected values built by setting the alpha outright would be wrong
    // for a translucent palette colour.
    const auto faded = [](QColor color, double opacity) {
        color.setAlphaF(color.alphaF() * opacity);
        return color;
    };
    struct StyleCase {
        OverlayPhase phase;
        Icon icon;
        QColor header;
        QColor border;
        QColor shadow;
    };
    // Idle and loading share their colours and differ by icon. Error has a red border but keeps
    // the neutral shadow of those two, where listening, processing and delivered cast a coloured
    // one.
    const StyleCase cases[] = {
        {OverlayPhase::idle, Icon::none, faded(Palette::hudForeground(), 0.7), faded(Palette::hudForeground(), 0.1),
            faded(Palette::hudBackground(), 0.3)},
        {OverlayPhase::loading, Icon::spinner, faded(Palette::hudForeground(), 0.7),
            faded(Palette::hudForeground(), 0.1), faded(Palette::hudBackground(), 0.3)},
        {OverlayPhase::listening, Icon::waveform, Palette::hudForeground(), faded(Palette::accentPurple(), 0.4),
            faded(Palette::accentPurple(), 0.2)},
        // The accent lightened halfway to the foreground, to read on the card.
        {OverlayPhase::processing, Icon::sparkles, QColor(0xB8, 0x9F, 0xFD), faded(Palette::accentPurple(), 0.5),
            faded(Palette::accentPurple(), 0.2)},
        {OverlayPhase::delivered, Icon::checkmark, Palette::statusSuccess(), faded(Palette::statusSuccess(), 0.4),
            faded(Palette::statusSuccess(), 0.15)},
        {OverlayPhase::error, Icon::warning, Palette::statusDanger(), faded(Palette::statusDanger(), 0.4),
            faded(Palette::hudBackground(), 0.3)},
    };
    for (const StyleCase& c : cases) {
        DictationOverlayViewModel model;
        model.phase.assign(c.phase);
        const platform::OverlayContent content = model.content();
        EXPECT_EQ(content.icon, c.icon) << phaseName(c.phase);
        EXPECT_EQ(content.headerColor, c.header) << phaseName(c.phase);
        EXPECT_EQ(content.borderColor, c.border) << phaseName(c.phase);
        EXPECT_EQ(content.shadowColor, c.shadow) << phaseName(c.phase);
        // The background does not follow the phase, so text colours can be chosen against one card
        // tint.
        EXPECT_EQ(content.background, Palette::hudBackground());
    }
}

// The output language is drawn in a colour that reads on the card: at least 4.5:1 against
// the card's tint shown over black (no compositor) and over white (a compositor with a
// light window behind).
TEST(OverlayTextsTest, TheOutputLanguageReadsOnTheCard)
{
    using testing_support::contrastRatio;
    using testing_support::over;
    // The colour is taken from the computed layout and not from the model, so the check covers
    // what is finally drawn.
    DictationOverlayViewModel model;
    model.profileName.assign(QStringLiteral("Work"));
    model.languageInfo.assign(QStringLiteral("→ English"));
    for (const OverlayPhase phase : {OverlayPhase::listening, OverlayPhase::delivered, OverlayPhase::error}) {
        model.phase.assign(phase);
        const platform::OverlayContent content = model.content();
        // The card is laid out at 480 by 120 with the default font. The contrast below uses the
        // colour of the run, not its position or size.
        const platform::OverlayCardLayout layout = platform::OverlayCardLayout::compute(content, QFont(), {480, 120});
        // The run is found by its exact text, so the language has to stay a run of its own.
        // Joining it with the profile name in one run would make this search fail.
        const auto drawn = std::find_if(layout.texts.begin(), layout.texts.end(),
            [](const platform::OverlayTextRun& run) { return run.text == QStringLiteral("→ English"); });
        // An assertion that ends the test is needed here, because the iterator is dereferenced
        // below.
        ASSERT_NE(drawn, layout.texts.end());
        for (const QColor behind : {QColor(Qt::black), QColor(Qt::white)}) {
            // Blending goes from back to front: first the translucent card over what lies behind,
            // then the text colour over that card. The contrast is then taken between two
            // flattened colours, the ones that reach the eye.
            const QColor card = over(content.background, behind);
            EXPECT_GE(contrastRatio(over(drawn->color, card), card), 4.5)
                << phaseName(phase) << " over " << behind.name().toStdString();
        }
    }
}

// A scripted panel that tells the test when it is dismissed and destroyed.
class TrackedPanel : public platform::ScriptedOverlayPanel
{
public:
    // Keeps a reference to the caller's list, so the list has to outlive the panel: the destructor
    // still writes to it.
    explicit TrackedPanel(QStringList& events)
        : m_events(events)
    {
    }
    ~TrackedPanel() override { m_events.append(QStringLiteral("destroyed")); }
    // The base class does its part first, and the event is noted afterwards, so "dismissed" in the
    // list means that the dismissal has run.
    void dismiss() override
    {
        ScriptedOverlayPanel::dismiss();
        m_events.append(QStringLiteral("dismissed"));
    }

private:
    QStringList& m_events;
};

// The controller on a scripted panel and a fake clock.
class OverlayControllerTest : public ::testing::Test
{
protected:
    platform::FakeClock clock;
    // Borrowed pointers, one for each panel ever built. The size counts the factory's calls; an
    // entry dangles once its panel has been destroyed.
    std::vector<platform::ScriptedOverlayPanel*> panels;
    QStringList panelEvents;
    // The factory notes the raw pointer before it hands over ownership, which lets a test look
    // into a panel that the controller holds.
    quillorna::DictationOverlayController controller {[this] {
                                                          auto panel = std::make_unique<TrackedPanel>(panelEvents);
                                                          panels.push_back(panel.get());
                                                          return panel;
                                                      },
        clock};

    DictationOverlayViewModel& model() { return controller.viewModel(); }
    // The panel built last. Use it after a show and before the hide: with no panel built the
    // vector is empty, and after a hide the pointer is stale, which is why tests ask
    // controller.panel() whether the card is gone.
    platform::ScriptedOverlayPanel& panel() { return *panels.back(); }
};

// The model is ready before any show, but no panel is built until one is needed.
TEST_F(OverlayControllerTest, StartsWithTheListeningState)
{
    EXPECT_EQ(model().status.value(), QStringLiteral("Listening..."));
    EXPECT_EQ(model().phase.value(), OverlayPhase::listening);
    EXPECT_EQ(controller.panel(), nullptr);
}

// A second show while the card is up reuses the panel and starts the model afresh.
TEST_F(OverlayControllerTest, ShowBuildsOnePanelAndFillsTheModel)
{
    controller.show(
        QStringLiteral("Loading Built-in (PocketSphinx)..."), QStringLiteral("Work"), QStringLiteral("→ German"));

    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(model().phase.value(), OverlayPhase::loading);
    EXPECT_EQ(panel().content.headerText, QStringLiteral("Loading Built-in (PocketSphinx)..."));
    EXPECT_EQ(panel().content.profileName, QStringLiteral("Work"));
    EXPECT_EQ(panel().content.languageInfo, QStringLiteral("→ German"));

    // Leftover words from the dictation before, which the next show has to clear.
    model().transcriptionText.assign(QStringLiteral("old"));
    controller.show(QStringLiteral("Listening..."), std::nullopt, QStringLiteral("→ German"));
    EXPECT_EQ(panels.size(), 1u);
    // The count stays at 1: the new content reaches the card already on screen without presenting
    // it again.
    EXPECT_EQ(panel().presentCount, 1);
    EXPECT_EQ(model().transcriptionText.value(), QString());
    // An absent profile name overwrites the earlier "Work"; it does not mean "leave as it was".
    EXPECT_EQ(model().profileName.value(), std::nullopt);
    EXPECT_EQ(panel().content.headerText, QStringLiteral("Listening..."));
}

// The header shows a status whole: only a status it does not show ("Dictating: …", shown
// as "Listening...") is copied into the live text, never a second time what the header says.
TEST_F(OverlayControllerTest, UpdateCopiesAStatusIntoTheLiveTextOnlyWhenTheHeaderDoesNotShowIt)
{
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
    // Two lengths side by side, 40 and 41, show that the length of a status does not decide
    // whether it is copied.
    const QString forty(40, u's');
    const QString fortyOne(41, u's');

    controller.update(forty);
    EXPECT_EQ(model().transcriptionText.value(), QString());
    controller.update(QStringLiteral("Dictating: hi"));
    EXPECT_EQ(model().transcriptionText.value(), QStringLiteral("Dictating: hi"));
    EXPECT_EQ(panel().content.headerText, QStringLiteral("Listening..."));
    // The header takes the long status whole, and the live text keeps the words copied one step
    // earlier, because an update that copies nothing does not clear it.
    controller.update(fortyOne);
    EXPECT_EQ(panel().content.headerText, fortyOne);
    EXPECT_EQ(panel().content.transcript, QStringLiteral("Dictating: hi"));
    controller.update(QStringLiteral("Error: lost"));
    EXPECT_EQ(model().phase.value(), OverlayPhase::error);
}

// A service that ends the session mid-dictation: its reason stands once, in the header,
// and the words heard so far stay under it for the stop to deliver.
TEST_F(OverlayControllerTest, AnEndedSessionSaysItsReasonOnceAndKeepsTheWordsHeard)
{
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
    controller.setTranscriptionText(QStringLiteral("first sentence."));
    const QString reason = QStringLiteral("Error: Deepgram could not be reached (Host api.deepgram.com not found).");

    // An update to the error phase is not yet the end: unlike finish, it leaves the stop button
    // standing and starts from the words already in the live text.
    controller.update(reason);

    EXPECT_EQ(panel().content.headerText, reason);
    EXPECT_EQ(panel().content.transcript, QStringLiteral("first sentence."));
    EXPECT_TRUE(panel().content.showsStop) << "the stop still delivers what was heard";
}

// The stop button stands while a dictation runs and goes with its outcome, whichever it is.
TEST_F(OverlayControllerTest, TheStopButtonGoesWhenTheDictationHasItsOutcome)
{
    // The last outcome has the processing phase, the same as the update just before it. The phase
    // alone therefore cannot tell whether the button stands; the call to finish has to.
    const std::pair<QString, OverlayPhase> outcomes[] = {
        {QStringLiteral("Delivered"), OverlayPhase::delivered},
        {QStringLiteral("Error: no microphone"), OverlayPhase::error},
        {QStringLiteral("No speech detected"), OverlayPhase::processing},
    };
    // The clock is not advanced between the rows, so each later show arrives while the hide of the
    // row before is still pending.
    for (const auto& [status, phase] : outcomes) {
        SCOPED_TRACE(status.toStdString());
        controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
        EXPECT_TRUE(panel().content.showsStop);
        controller.update(QStringLiteral("Processing..."));
        EXPECT_TRUE(panel().content.showsStop);
        controller.finish(status, phase, 0.8);
        EXPECT_FALSE(panel().content.showsStop);
    }
    // The next dictation has its button again, on the card still shown.
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
    EXPECT_TRUE(panel().content.showsStop);
}

TEST_F(OverlayControllerTest, FinishShowsTheGivenPhaseAndHidesAfterTheDelay)
{
    controller.show(QStringLiteral("Listening..."), QStringLiteral("Work"), QStringLiteral("→ German"));
    controller.setTranscriptionText(QStringLiteral("hello"));

    // The phase comes from the argument and is not derived from the status. The text has 39
    // characters, which at 50 ms each is 1950 ms, so the longer delay of 2.5 seconds decides.
    controller.finish(QStringLiteral("Copied to clipboard — paste with Ctrl+V"), OverlayPhase::processing, 2.5);
    EXPECT_EQ(model().phase.value(), OverlayPhase::processing);
    EXPECT_EQ(panel().content.headerText, QStringLiteral("Copied to clipboard — paste with Ctrl+V"));

    // One millisecond before the end the card still stands; the next step reaches exactly 2500 ms
    // and hides it.
    clock.advance(2499ms);
    EXPECT_TRUE(panel().visible);
    clock.advance(1ms);
    EXPECT_EQ(controller.panel(), nullptr);
    // The panel is dismissed before it is destroyed. The event list is read because the pointer to
    // the panel is stale by now.
    EXPECT_EQ(panelEvents, (QStringList {QStringLiteral("dismissed"), QStringLiteral("destroyed")}));
    // Hiding sets the phase back to idle and empties the live text.
    EXPECT_EQ(model().phase.value(), OverlayPhase::idle);
    EXPECT_EQ(model().transcriptionText.value(), QString());
    // The rest stays until the next show.
    EXPECT_EQ(model().status.value(), QStringLiteral("Copied to clipboard — paste with Ctrl+V"));
    EXPECT_EQ(model().profileName.value(), QStringLiteral("Work"));
}

// An outcome stays until it can be read, at twenty characters a second, within the
// manager's delay and twelve seconds.
TEST_F(OverlayControllerTest, AnOutcomeStaysLongEnoughToBeRead)
{
    // This text has 139 characters, so at 50 ms each it stays for 6950 ms, well beyond the 2.5
    // seconds asked for.
    const QString whisper = QStringLiteral(
        "Error: Whisper transcription does not run on Linux in this build: no on-device Whisper inference is "
        "included. Choose another speech engine.");
    struct ReadingCase {
        QString status;
        OverlayPhase phase;
        double delaySeconds;
        std::chrono::milliseconds shown;
    };
    // The longer of delay and reading time counts, up to the limit. The second row has 1007
    // characters, 50.35 seconds, and is cut to 12. "No speech detected" needs 900 ms, so its delay
    // of one second holds. The last row is measured by its header: "Delivered" takes 450 ms and
    // leaves 800 ms, where its 200-character status would have taken ten seconds.
    const ReadingCase cases[] = {
        {whisper, OverlayPhase::error, 2.5, std::chrono::milliseconds(whisper.size() * 50)},
        {QStringLiteral("Error: ") + QString(1000, u'x'), OverlayPhase::error, 2.5, 12s},
        {QStringLiteral("No speech detected"), OverlayPhase::processing, 1.0, 1s},
        // The header says "Delivered" whatever the status.
        {QString(200, u'x'), OverlayPhase::delivered, 0.8, 800ms},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.status.left(40).toStdString());
        controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
        controller.finish(c.status, c.phase, c.delaySeconds);
        // Both sides of the limit are checked, so a card that goes too early fails as well as one
        // that stays too long.
        clock.advance(c.shown - 1ms);
        EXPECT_NE(controller.panel(), nullptr);
        clock.advance(1ms);
        EXPECT_EQ(controller.panel(), nullptr);
    }
}

// The hide planned by the first finish is due at 800 ms. The new show comes at 300 ms and has to
// cancel it, or the old timer would take the card away from the running dictation.
TEST_F(OverlayControllerTest, NewDictationWithinTheDelayKeepsItsPanel)
{
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
    controller.finish(QStringLiteral("Delivered"), OverlayPhase::delivered, 0.8);
    clock.advance(300ms);

    controller.show(QStringLiteral("Loading Built-in (PocketSphinx)..."), std::nullopt, std::nullopt);
    // Moves to 1300 ms, past the moment at which the first hide was due.
    clock.advance(1s);

    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(model().phase.value(), OverlayPhase::loading);

    // Cancelling the old hide must not block later ones: the second finish counts its own 800 ms
    // from here.
    controller.finish(QStringLiteral("Delivered"), OverlayPhase::delivered, 0.8);
    clock.advance(800ms);
    EXPECT_EQ(controller.panel(), nullptr);
}

// After a hide the controller holds no panel, so the next show calls the factory again. Two
// entries in the list prove that the old panel was not brought back.
TEST_F(OverlayControllerTest, NextShowAfterHideBuildsAFreshPanel)
{
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);
    controller.finish(QStringLiteral("Delivered"), OverlayPhase::delivered, 0.8);
    clock.advance(1s);
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);

    EXPECT_EQ(panels.size(), 2u);
    EXPECT_TRUE(panel().visible);
}

// Both ways in, the panel's own callback and stopTapped, lead to the same handler. Two calls must
// give exactly two stops, so neither path may fire twice or be swallowed.
TEST_F(OverlayControllerTest, StopButtonReachesTheManagersStop)
{
    int stops = 0;
    controller.setOnStop([&] { ++stops; });
    controller.show(QStringLiteral("Listening..."), std::nullopt, std::nullopt);

    panel().onStop();
    controller.stopTapped();

    EXPECT_EQ(stops, 2);
}

}  // namespace
