// The tray menu as the delegate builds it, keeps it current and acts on it.

#include "AppDelegateFixture.h"
#include "app/LastDictationAlert.h"
#include "support/FakeDictationServices.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>

namespace app_test {
namespace {

// Runs an onboarded user's delegate on the fakes. Each test begins straight after launch(), with
// start-up's queued work still waiting: dictationManager() and appleSpeech are null until the
// first settle(). Rows are addressed by index with separators counted: 0 status, 2 start or stop,
// 4 to 6 last dictation, 8 updates, 9 settings, 11 quit.
class AppDelegateMenuTest : public AppDelegateFixture
{
protected:
    void SetUp() override
    {
        // Must come before launch(), which builds the settings from these defaults and at once
        // runs the start-up that asks about onboarding.
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        launch();
    }

    QStringList titles() const
    {
        QStringList list;
        for (QAction* action : menu().actions()) {
            // Separators get a visible mark so that a comparison also fixes their positions.
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return list;
    }

    bool startDictation()
    {
        // The manager is made on a later turn of the loop, so without this the dereference below
        // would hit null.
        settle();
        return testing_support::startAndWaitUntilSettled(*delegate->dictationManager(), [](const auto& done) {
            // Gives up after 50 rounds, so a start that never settles fails the caller's assertion
            // instead of hanging. True means the attempt ended, which includes ending in an error.
            for (int round = 0; round < 50 && !done(); ++round) {
                settle();
            }
            return done();
        });
    }

    // The matcher (made on first use) finds a profile of this name and output language.
    void matchProfile(const QString& name, const QString& language)
    {
        settle();
        // Called only so that the matcher exists before its source is filled in.
        delegate->dictationManager()->profileMatcher();
        // A fresh profile, so nothing of an earlier match stays behind.
        profiles->profile = quillorna::Profile {};
        profiles->profile->name = name;
        profiles->profile->outputLanguageCode = language;
    }

    // Opens the menu and presses `key` in it.
    bool pressInOpenMenu(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        menu().popup(QPoint(10, 10));
        if (!QTest::qWaitForWindowExposed(&menu())) {
            return false;
        }
        QTest::keyClick(&menu(), key, modifiers);
        // True says only that the key was sent, not that an item took it. After a key no item
        // takes, the tests close the menu themselves.
        return true;
    }

    // Runs `answer` on the alert once it is shown modally, then returns.
    void answerAlert(const std::function<void(quillorna::LastDictationAlert&)>& answer)
    {
        // Has to be queued before the alert opens: the call that shows it returns only when it is
        // closed, so the timer fires inside the alert's own event loop. `answer` is captured by
        // copy because the caller's temporary is gone by then.
        QTimer::singleShot(0, [answer] {
            auto* alert = qobject_cast<quillorna::LastDictationAlert*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            answer(*alert);
        });
    }
};

TEST_F(AppDelegateMenuTest, HasTheTwelveRowsWithTheirKeysAndTags)
{
    EXPECT_EQ(titles(),
        (QStringList {"Ready", "---", "Start Dictation", "---", "Paste Last Dictation", "Copy Last Dictation",
            "Show Last Dictation\u2026", "---", "Check for Updates...", "Settings...", "---", "Quit Quillorna"}));
    // The portable form spells the keys the same way on every platform and in every language.
    const auto keys = [this](int index) { return menuItem(index)->shortcut().toString(QKeySequence::PortableText); };
    // Until a shortcut is registered, Start names none.
    EXPECT_EQ(keys(2), "");
    EXPECT_EQ(keys(4), "Ctrl+Shift+V");
    EXPECT_EQ(keys(5), "Ctrl+Shift+C");
    EXPECT_EQ(keys(6), "");
    EXPECT_EQ(keys(8), "");
    EXPECT_EQ(keys(9), "Ctrl+,");
    EXPECT_EQ(keys(11), "Ctrl+Q");
    // The tags must lead to the very same actions as the indices.
    EXPECT_EQ(menu().actionWithTag(1001), menuItem(4));
    EXPECT_EQ(menu().actionWithTag(1002), menuItem(5));
    EXPECT_EQ(menu().actionWithTag(1003), menuItem(6));
    EXPECT_FALSE(menuItem(0)->isEnabled());
    EXPECT_EQ(statusItem->menu, &menu());
}

TEST_F(AppDelegateMenuTest, UntilTheFirstRefreshTheLastDictationItemsAreEnabledAndDoNothing)
{
    for (const int index : {4, 5, 6}) {
        EXPECT_TRUE(menuItem(index)->isEnabled()) << index;
    }
    // An enabled action passes the trigger on, so this tests the handlers with an empty store; a
    // disabled one would swallow it.
    menuItem(4)->trigger();
    menuItem(5)->trigger();
    menuItem(6)->trigger();
    settle();
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_EQ(lastDictation->lastDeliveryStatus(), quillorna::DeliveryStatus::none);
}

TEST_F(AppDelegateMenuTest, StartBeforeTheManagerExistsOnlyRefreshes)
{
    ASSERT_EQ(delegate->dictationManager(), nullptr);
    menuItem(2)->trigger();

    EXPECT_EQ(menuItem(0)->text(), "Ready");
    EXPECT_EQ(menuItem(2)->text(), "Start Dictation");
    // The refresh found no last dictation.
    EXPECT_FALSE(menuItem(4)->isEnabled());
    // Makes the manager, and with it the engine read below. A count of 0 shows that the early
    // click was not kept and carried out later.
    settle();
    EXPECT_EQ(appleSpeech->startCount, 0);
}

TEST_F(AppDelegateMenuTest, AnIdleStatusNamesTheEngineThatCannotTranscribeAndFollowsTheEngineSetting)
{
    settle();
    appleSpeech->unavailableReason = QStringLiteral("The recognizer does not run here.");
    // The fixture hands the manager an engine for appleSpeech only, so nothing can report a reason
    // for this choice.
    settings->setSelectedEngine(quillorna::STTEngineType::deepgram);
    settle();
    EXPECT_EQ(menuItem(0)->text(), "Ready") << "this build has no Deepgram engine to ask";

    settings->setSelectedEngine(quillorna::STTEngineType::appleSpeech);
    settle();
    EXPECT_EQ(menuItem(0)->text(), "Built-in (PocketSphinx) cannot transcribe in this build");

    // Succeeds although no dictation runs: the attempt has settled, in the error checked next.
    ASSERT_TRUE(startDictation());
    EXPECT_EQ(menuItem(0)->text(), "Error: The recognizer does not run here.");
    EXPECT_EQ(appleSpeech->startCount, 0) << "refused before the engine was started";
}

TEST_F(AppDelegateMenuTest, TheManagersStateChangesRefreshTheStatusLineTitleAndIcon)
{
    // Set before the start so that the listening line can name the profile, with its language code
    // in capitals: "de" shows as "DE".
    matchProfile(QStringLiteral("Work"), QStringLiteral("de"));

    ASSERT_TRUE(startDictation());
    EXPECT_EQ(menuItem(0)->text(), "Listening (Built-in (PocketSphinx))... | Work (DE)");
    EXPECT_EQ(menuItem(2)->text(), "Stop Dictation");
    EXPECT_EQ(statusItem->symbol, "waveform.badge.mic");

    // The text the fake engine hands over when stopped; it has to be in place before the same row,
    // now "Stop Dictation", is triggered.
    appleSpeech->stopResult = QStringLiteral("hello there");
    menuItem(2)->trigger();
    settle();
    EXPECT_EQ(menuItem(2)->text(), "Start Dictation");
    EXPECT_EQ(statusItem->symbol, "waveform");
    // The delivered dictation reached the store, whose change enabled the items.
    EXPECT_TRUE(menuItem(4)->isEnabled());
}

TEST_F(AppDelegateMenuTest, TheStoresChangesRefreshTheLastDictationItems)
{
    recordLastDictation(QStringLiteral("first words"));
    for (const int index : {4, 5, 6}) {
        EXPECT_TRUE(menuItem(index)->isEnabled()) << index;
    }
    // Retention switched off purges the stored dictation.
    lastDictation->purgePersisted();
    settle();
    for (const int index : {4, 5, 6}) {
        EXPECT_FALSE(menuItem(index)->isEnabled()) << index;
    }
}

TEST_F(AppDelegateMenuTest, AnAmpersandInAProfileNameShowsAsItself)
{
    matchProfile(QStringLiteral("R&D"), QStringLiteral("en"));
    // Filling in the fake's profile notifies nobody, so the refresh is asked for by hand.
    delegate->refreshMenu();
    // In an action's text a single ampersand marks a mnemonic, and iconText() strips it. Escaped
    // as "R&&D" the name comes back as "R&D"; unescaped it would come back as "RD".
    EXPECT_EQ(menuItem(0)->iconText(), "Ready | R&D (EN)");
}

// One stored text and paste result, with what must follow. A null `stored` records nothing;
// `outcome` is false for pasted, true for left on the clipboard and empty for no window.
struct PasteCase {
    const char* name;
    const char* stored;
    std::optional<bool> outcome;
    bool expectPaste;
    quillorna::DeliveryStatus recorded;
    QString statusLine = QStringLiteral("Ready");
};

// Takes WithParamInterface rather than TestWithParam, since the fixture already derives from
// ::testing::Test.
class PasteLastDictationTest : public AppDelegateMenuTest, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(PasteLastDictationTest, RecordsWhatBecameOfThePaste)
{
    const PasteCase& row = GetParam();
    if (row.stored) {
        recordLastDictation(QString::fromUtf8(row.stored));
    }
    // Read before the paste, to show afterwards that pasting again changes the delivery status but
    // not the moment of dictation.
    const std::optional<QDateTime> recordedAt = lastDictation->lastTranscribedAt();
    // Works after launch() because the delegate's paste function reads this member at each call.
    pasteOutcome = row.outcome;

    // With nothing stored there has been no settle() yet, so the item is still enabled and the
    // trigger reaches the handler.
    menuItem(4)->trigger();
    settle();

    // Records the attempt, not its success: the fixture notes the text before it returns the
    // outcome, so the case without a window expects it too.
    EXPECT_EQ(pasted, row.expectPaste ? QStringList {QString::fromUtf8(row.stored)} : QStringList {});
    EXPECT_EQ(lastDictation->lastDeliveryStatus(), row.recorded);
    EXPECT_EQ(menuItem(0)->text(), row.statusLine);
    // The text and its moment stay as they were.
    EXPECT_EQ(lastDictation->lastTranscribed(),
        row.stored ? std::optional<QString>(QString::fromUtf8(row.stored)) : std::nullopt);
    EXPECT_EQ(lastDictation->lastTranscribedAt(), recordedAt);
    // Pasting an old dictation again must not count as a new session.
    EXPECT_EQ(stats.totalSessions(), 0);
}

// The last argument turns each case's name into the end of its test name, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PasteLastDictationTest,
    ::testing::Values(PasteCase {"pasted", "hello", false, true, quillorna::DeliveryStatus::delivered},
        PasteCase {"leftOnClipboard", "hello", true, true, quillorna::DeliveryStatus::copiedToClipboard},
        PasteCase {"nothingStored", nullptr, false, false, quillorna::DeliveryStatus::none},
        // Without a window the paste keys would go nowhere known: no delivery, and the
        // menu says why.
        PasteCase {"noWindowToPasteInto", "hello", std::nullopt, true, quillorna::DeliveryStatus::failed,
            QStringLiteral("No window to paste into")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateMenuTest, TheNoWindowNoticeGivesWayToTheNextDictationState)
{
    recordLastDictation(QStringLiteral("hello"));
    pasteOutcome = std::nullopt;
    menuItem(4)->trigger();
    settle();
    ASSERT_EQ(menuItem(0)->text(), "No window to paste into");

    menuItem(2)->trigger();
    settle();
    EXPECT_NE(menuItem(0)->text(), "No window to paste into");
    // Compared with the manager's own text, so the test holds whichever state the start has
    // reached by now.
    EXPECT_EQ(menuItem(0)->text(), delegate->dictationManager()->statusText());
}

TEST_F(AppDelegateMenuTest, CopyPutsTheLastDictationOnTheClipboard)
{
    recordLastDictation(QStringLiteral("copy me"));
    menuItem(5)->trigger();
    // The fixture appends every copy to this list, so equality also proves that it happened just
    // once.
    EXPECT_EQ(clipboard, QStringList {"copy me"});
}

TEST_F(AppDelegateMenuTest, TheAlertShowsTheWholeTextAndItsCopyButtonCopies)
{
    recordLastDictation(QStringLiteral("words to read again"));
    QString shownText;
    answerAlert([&](quillorna::LastDictationAlert& alert) {
        EXPECT_EQ(alert.text(), "Last Dictation");
        shownText = alert.informativeText();
        EXPECT_EQ(alert.copyButton()->text(), "Copy to Clipboard");
        EXPECT_EQ(alert.closeButton()->text(), "Close");
        alert.copyButton()->click();
    });
    // Returns only after the queued answer has clicked Copy, which also closes the alert, so the
    // results can be checked straight away.
    menuItem(6)->trigger();
    EXPECT_EQ(shownText, "words to read again");
    EXPECT_EQ(clipboard, QStringList {"words to read again"});
}

TEST_F(AppDelegateMenuTest, ClosingTheAlertCopiesNothing)
{
    recordLastDictation(QStringLiteral("words"));
    answerAlert([](quillorna::LastDictationAlert& alert) { alert.closeButton()->click(); });
    delegate->showLastDictation();
    EXPECT_TRUE(clipboard.isEmpty());
}

TEST(LastDictationAlertTest, ALongDictationScrollsInsideTheAlert)
{
    QString longText;
    // Comes to about 9,000 characters, far more than fits the height allowed below.
    for (int sentence = 0; sentence < 200; ++sentence) {
        longText += QStringLiteral("Sentence number %1 of a very long dictation. ").arg(sentence);
    }
    // Markup at the end shows that dictated text is displayed literally.
    longText += QStringLiteral("<b>not bold</b>");
    quillorna::LastDictationAlert alert(longText);
    alert.show();
    auto* scroll = alert.findChild<QScrollArea*>(QStringLiteral("lastDictationScroll"));
    ASSERT_NE(scroll, nullptr);
    auto* label = qobject_cast<QLabel*>(scroll->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), longText);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LE(alert.height(), 600);
    // The label outgrows the viewport, so the text is really scrolled and not cut to fit.
    EXPECT_GT(label->height(), scroll->viewport()->height());
}

// The items' keys act while the menu is open, each once, and never while it is closed.
TEST_F(AppDelegateMenuTest, KeysActWhileTheMenuIsOpen)
{
    settle();
    recordLastDictation(QStringLiteral("by key"));

    ASSERT_TRUE(pressInOpenMenu(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(clipboard, QStringList {"by key"});
    EXPECT_FALSE(menu().isVisible());

    ASSERT_TRUE(pressInOpenMenu(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(pasted, QStringList {"by key"});

    // Start's key is the registered dictation shortcut, whatever it is.
    ASSERT_TRUE(pressInOpenMenu(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier));
    settle();
    EXPECT_EQ(appleSpeech->startCount, 0) << "no shortcut is registered";
    menu().close();
    // Plain F5 answers to this pair below. The test never calls refreshMenu() afterwards, so the
    // menu has to pick up the registration by itself.
    shortcut.registered = quillorna::RegisteredShortcut {96, 0};
    ASSERT_TRUE(pressInOpenMenu(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier));
    menu().close();
    // The modifiers must match exactly: F5 with Ctrl is a different key.
    ASSERT_TRUE(pressInOpenMenu(Qt::Key_F5, Qt::ControlModifier));
    menu().close();
    settle();
    EXPECT_EQ(appleSpeech->startCount, 0) << "neither Ctrl+Shift+D nor Ctrl+F5 is F5";
    ASSERT_TRUE(pressInOpenMenu(Qt::Key_F5, Qt::NoModifier));
    settle();
    EXPECT_EQ(appleSpeech->startCount, 1);
    EXPECT_TRUE(delegate->dictationManager()->isDictating());
    EXPECT_FALSE(menu().isVisible());

    ASSERT_TRUE(pressInOpenMenu(Qt::Key_Comma, Qt::ControlModifier));
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(delegate->settingsWindow()->isVisible());

    // Closed, the menu takes no keys: these reach the settings window and do nothing.
    QTest::keyClick(delegate->settingsWindow(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Dictation is still running here, so an F5 that reached the closed menu would show up as a
    // stop.
    QTest::keyClick(delegate->settingsWindow(), Qt::Key_F5);
    settle();
    EXPECT_EQ(clipboard.size(), 1);
    EXPECT_EQ(appleSpeech->startCount, 1);
    EXPECT_EQ(appleSpeech->stopCount, 0);
}

TEST_F(AppDelegateMenuTest, QuitAndCheckForUpdatesDoTheirWork)
{
    menuItem(8)->trigger();
    EXPECT_EQ(updater.userCheckCount, 1);

    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quit] { quit = true; });
    // Queued before exec() so that the key arrives while the main loop is running.
    QTimer::singleShot(0, [this] {
        menu().popup(QPoint(10, 10));
        QTest::keyClick(&menu(), Qt::Key_Q, Qt::ControlModifier);
    });
    // Ends the loop if the key does not. Its exit code of 1 tells a timeout from a real quit,
    // which returns 0.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace app_test
