/*
 * Builds the page as a real widget over the fixture's in-memory services, works its buttons,
 * fields and slider, and checks both what is shown and what reached the settings and keys. The
 * page has to be on screen first, because a child of a hidden window doesn't count as visible.
 * Actions that touch stored keys are followed by settle(), since the keyring answers on the event
 * loop. Checks of geometry come after the pending layout events have been processed.
 */
#include "AISettingsFixture.h"

#include "support/EventLoopWait.h"
#include "support/TaskOutcome.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/ai-profiles/DeepLKeySection.h"
#include "ui/ai-profiles/LanguageModelSections.h"
#include "ui/ai-profiles/PageControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

using namespace testing_support;
using quillorna::AISettingsView;
using quillorna::LLMProvider;

// Adds the page's widget to the model fixture; the services are the fixture's members and so
// outlive a view held by a test.
class AISettingsViewTest : public AISettingsFixture
{
protected:
    // Returns the page shown and with its stored keys loaded. Keys and settings that a test wants
    // to find there at the start must be planted before this call.
    std::unique_ptr<AISettingsView> openView()
    {
        auto view = std::make_unique<AISettingsView>(keyServices, settings);
        view->resize(700, 900);
        view->show();
        // The page asks the keyring for its keys; the answers come on the event loop.
        settle();
        return view;
    }
};

// Filling widgets from the model makes them send change signals. None of these may come back as a
// write, or looking at the page would alter the settings.
TEST_F(AISettingsViewTest, BuildingAndRedrawingThePageWritesNothing)
{
    storeKey(LLMProvider::openAI, "sk-stored");
    defaults.setString("llmModel", "gpt-4o");
    settings.setTranslateStopWaitSeconds(4.5);
    defaults.writeCount = 0;

    const auto view = openView();
    testing_support::awaited(llm.setAPIKey("sk-other", LLMProvider::groq));  // redraws the page
    // Sets the value it already has. The setter writes even so, and this is the one write
    // expected; opening and redrawing add none.
    settings.setTranslateStopWaitSeconds(4.5);
    const int writesBySetters = 1;

    EXPECT_EQ(defaults.writeCount, writesBySetters);
    EXPECT_EQ(view->modelSection()->picker()->currentText(), "GPT-4o — High quality");
    EXPECT_EQ(view->modelSection()->picker()->count(), 9);
    // 4.5 s in half-second steps.
    EXPECT_EQ(view->stopWaitSlider()->value(), 9);
    EXPECT_EQ(view->stopWaitValue()->text(), "4.5s");
    EXPECT_EQ(view->apiKeySection()->keyRow()->field()->text(), "sk-stored");
    EXPECT_EQ(view->apiKeySection()->keyRow()->field()->echoMode(), QLineEdit::Password);
}

// The local service needs setup instructions in place of a key, so the two sections swap as the
// provider changes.
TEST_F(AISettingsViewTest, ChoosingOllamaShowsLocalSetupAndAnotherProviderBringsTheKeyBack)
{
    storeKey(LLMProvider::gemini, "AIza-stored");
    const auto view = openView();
    auto* buttons = view->providerSection()->buttons();

    // The group's button ids are the numeric values of the providers.
    buttons->button(static_cast<int>(LLMProvider::ollama))->click();
    EXPECT_EQ(defaults.string("llmProvider"), "ollama");
    EXPECT_TRUE(view->localSetupSection()->isVisible());
    EXPECT_FALSE(view->apiKeySection()->isVisible());
    EXPECT_EQ(view->modelSection()->picker()->currentText(), "Llama 3.1 8B — Good balance — local");
    EXPECT_EQ(view->howItWorksProviderStep()->text(),
        "If AI post-processing is ON, text is sent to Ollama for cleanup + translation");

    buttons->button(static_cast<int>(LLMProvider::gemini))->click();
    // Gemini's key is read in the background, and the field is filled when it arrives.
    settle();
    EXPECT_FALSE(view->localSetupSection()->isVisible());
    EXPECT_TRUE(view->apiKeySection()->isVisible());
    EXPECT_EQ(view->apiKeySection()->keyRow()->field()->text(), "AIza-stored");
    EXPECT_TRUE(view->apiKeySection()->removeButton()->isVisible());
    EXPECT_TRUE(view->providerSection()->descriptionLabel()->text().startsWith("Google's models."));
}

// A redraw also sets the picker's row, so the page must store a model on the user's pick alone and
// not on every change of index.
TEST_F(AISettingsViewTest, ThePickerStoresOnlyTheUsersChoice)
{
    const auto view = openView();
    QComboBox* picker = view->modelSection()->picker();
    defaults.writeCount = 0;

    // Changes the row from code, for which QComboBox doesn't emit activated().
    picker->setCurrentIndex(3);
    EXPECT_EQ(defaults.writeCount, 0);
    // Qt emits this signal when the user picks an entry; here it is sent by hand for row 3.
    emit picker->activated(3);
    EXPECT_EQ(defaults.string("llmModel"), "gpt-5-mini");
}

// Follows one key from typing through saving to removal, with the buttons and the mark changing at
// each step.
TEST_F(AISettingsViewTest, TypingAKeyEnablesSaveAndSavingShowsTheMarkAndRemove)
{
    const auto view = openView();
    auto* section = view->apiKeySection();
    EXPECT_FALSE(section->saveButton()->isEnabled());
    EXPECT_FALSE(section->savedMark()->isVisible());
    EXPECT_FALSE(section->removeButton()->isVisible());

    QTest::keyClicks(section->keyRow()->field(), "  ");
    EXPECT_FALSE(section->saveButton()->isEnabled());
    // The field now holds "  sk-typed", with the two spaces from before; the key stored below is
    // "sk-typed".
    QTest::keyClicks(section->keyRow()->field(), "sk-typed");
    EXPECT_TRUE(section->saveButton()->isEnabled());
    section->keyRow()->revealButton()->click();
    EXPECT_EQ(section->keyRow()->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(section->keyRow()->revealButton()->text(), "Hide");

    section->saveButton()->click();
    settle();
    EXPECT_EQ(storedKey(LLMProvider::openAI), "sk-typed");
    EXPECT_TRUE(section->savedMark()->isVisible());
    EXPECT_TRUE(section->removeButton()->isVisible());

    section->removeButton()->click();
    settle();
    EXPECT_FALSE(storedKey(LLMProvider::openAI));
    // Removal also empties the field, so the removed key can't be saved again by a stray click.
    EXPECT_EQ(section->keyRow()->field()->text(), "");
    EXPECT_FALSE(section->removeButton()->isVisible());
}

// Remove goes once the key is gone: the keyboard stays on the key's own field, not on the
// next section's control, where a second Space would act.
TEST_F(AISettingsViewTest, RemovingTheKeyLeavesTheKeyboardOnItsField)
{
    const auto view = openView();
    auto* section = view->apiKeySection();
    QTest::keyClicks(section->keyRow()->field(), "sk-typed");
    section->saveButton()->click();
    settle();
    // Qt reports a focus widget only for the active window, so the test can't go on until the
    // window system has activated this one.
    view->activateWindow();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return QApplication::activeWindow() == view.get(); }));
    // click() doesn't move the focus, so the button is given it here as the Tab key would.
    section->removeButton()->setFocus(Qt::TabFocusReason);

    section->removeButton()->click();
    settle();
    // The button must be gone for the next check to mean anything: hiding a focused widget makes
    // Qt pass the focus on along the tab order.
    ASSERT_FALSE(section->removeButton()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), section->keyRow()->field()) << QApplication::focusWidget();
}

// "Stored securely in your desktop's keyring" is said only where a keyring takes the keys.
TEST_F(AISettingsViewTest, TheStorageNoteShowsOnlyWhereAKeyringTakesTheKeys)
{
    for (const bool running : {true, false}) {
        // Set before the view is built, and with a new view for each state, so both sections start
        // out with the keyring as it is.
        keys.keyringRunning = running;
        const auto view = openView();
        EXPECT_EQ(view->apiKeySection()->storageNoteLabel()->isVisible(), running) << running;
        EXPECT_EQ(view->deepLSection()->storageNoteLabel()->isVisible(), running) << running;
    }
}

// Without a keyring the typed key can't be stored, and the page says so under the field instead of
// showing the saved mark.
TEST_F(AISettingsViewTest, ARefusedSaveShowsTheStoresSentenceInRed)
{
    keys.keyringRunning = false;
    const auto view = openView();
    auto* section = view->apiKeySection();
    QTest::keyClicks(section->keyRow()->field(), "sk-typed");
    section->saveButton()->click();
    settle();

    EXPECT_TRUE(section->failureLabel()->isVisible());
    EXPECT_EQ(section->failureLabel()->text(), platform::KeyStore::keyringNeededMessage());
    EXPECT_FALSE(section->savedMark()->isVisible());

    // The sentence gets every line it wraps onto.
    view->resize(520, 900);
    // The new width reaches the labels when the layout events are processed; before that the old
    // geometry would be measured.
    QCoreApplication::processEvents();
    QLabel* sentence = section->failureLabel();
    // heightForWidth() gives the height that the wrapped text needs at the label's present width.
    // A smaller label would cut off its last lines.
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    // The taller label must push the hint down and not run into it.
    EXPECT_LE(sentence->geometry().bottom(), section->hintLabel()->geometry().top());
}

// The held reply keeps the test in progress long enough to look at the busy button.
TEST_F(AISettingsViewTest, TheTestButtonIsBusyUntilTheResultLineShows)
{
    storeKey(LLMProvider::openAI, "sk-key");
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply("Hi")));
    server.hold("/v1/chat/completions");
    const auto view = openView();
    auto* section = view->connectionTestSection();

    section->testButton()->click();
    // Disabled within the click itself, which leaves no moment for a second click to start another
    // test.
    EXPECT_FALSE(section->testButton()->isEnabled());
    EXPECT_TRUE(section->testButton()->isBusy());
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    server.release("/v1/chat/completions");
    ASSERT_TRUE(runEventLoopUntil([&] { return section->testButton()->isEnabled(); }));

    EXPECT_FALSE(section->testButton()->isBusy());
    EXPECT_EQ(section->resultLine()->text(), "Success: \"Hi\"");
    EXPECT_TRUE(section->resultLine()->showsSuccess());
}

// The slider and the setting follow each other in both directions, which must not become a loop.
TEST_F(AISettingsViewTest, TheSliderWritesHalfSecondsAndFollowsTheSetting)
{
    const auto view = openView();
    // Step 7 is 3.5 s. Setting the value from code emits the same valueChanged() as a drag.
    view->stopWaitSlider()->setValue(7);
    EXPECT_EQ(settings.translateStopWaitSeconds(), 3.5);
    EXPECT_EQ(view->stopWaitValue()->text(), "3.5s");

    defaults.writeCount = 0;
    settings.setTranslateStopWaitSeconds(11.0);
    EXPECT_EQ(view->stopWaitSlider()->value(), 22);
    EXPECT_EQ(view->stopWaitValue()->text(), "11.0s");
    // The setting moved the slider to 22. Had the slider written that back, the count would be 2,
    // since the setter writes even an unchanged value.
    EXPECT_EQ(defaults.writeCount, 1);
}

// At 520 pixels the choices don't fit in one row and must move to further rows, not force the page
// wider than its window.
TEST_F(AISettingsViewTest, TheProviderChoicesWrapInsteadOfWideningANarrowPage)
{
    const auto view = openView();
    view->resize(520, 900);
    QCoreApplication::processEvents();
    auto* section = view->providerSection();
    const QList<QAbstractButton*> buttons = section->buttons()->buttons();
    const QRect description = section->descriptionLabel()->geometry();
    for (const QAbstractButton* button : buttons) {
        EXPECT_LE(button->geometry().right(), section->width()) << button->text().toStdString();
        // The description has to start below the last row of buttons, however many rows there are.
        EXPECT_LT(button->geometry().bottom(), description.top()) << button->text().toStdString();
    }
    // Proves that wrapping took place; the checks above would also hold for a single row that
    // fits.
    EXPECT_GT(buttons.last()->geometry().top(), buttons.first()->geometry().top());
    // Content no wider than the viewport means that the page needs no horizontal scrolling.
    EXPECT_LE(view->widget()->width(), view->viewport()->width());
}

// The placeholder follows the provider at once, with no wait for the keyring. Local Ollama is left
// out because it has no key section, and Ollama Cloud shows no hint.
TEST_F(AISettingsViewTest, TheKeyFieldShowsTheStartOfTheProvidersKeys)
{
    const auto view = openView();
    const struct {
        LLMProvider provider;
        QString placeholder;
    } cases[] = {{LLMProvider::openAI, "sk-..."}, {LLMProvider::groq, "gsk_..."}, {LLMProvider::gemini, "AIza..."},
        {LLMProvider::openRouter, "sk-or-..."}, {LLMProvider::ollamaCloud, ""}};
    for (const auto& c : cases) {
        view->model().selectProvider(c.provider);
        EXPECT_EQ(view->apiKeySection()->keyRow()->field()->placeholderText(), c.placeholder)
            << rawValue(c.provider).toStdString();
    }
    // DeepL's hint doesn't depend on the language-model provider, the last of which is still
    // chosen here.
    EXPECT_EQ(
        view->deepLSection()->keyRow()->field()->placeholderText(), "DeepL API key (ends with :fx for free tier)");
}

// Unlike the language-model test, this one tries the key in the field before it is saved, so the
// button depends on typed text.
TEST_F(AISettingsViewTest, TheDeepLTestButtonNeedsAKeyAndShowsItsLine)
{
    server.serve("/v2/usage", jsonResponse(200, "{}"));
    const auto view = openView();
    auto* section = view->deepLSection();
    EXPECT_FALSE(section->testButton()->isEnabled());
    EXPECT_FALSE(section->headingCheck()->isVisible());

    // The ending :fx marks a key of DeepL's free tier, whose host is the fixture's main server;
    // the paid host is a separate one.
    QTest::keyClicks(section->keyRow()->field(), "key:fx");
    ASSERT_TRUE(section->testButton()->isEnabled());
    section->testButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return section->resultLine()->isVisible(); }));

    EXPECT_EQ(section->resultLine()->text(), "✓ Key valid");
    EXPECT_TRUE(section->resultLine()->showsSuccess());
    EXPECT_TRUE(section->testButton()->isEnabled());

    section->saveButton()->click();
    settle();
    EXPECT_TRUE(section->savedMark()->isVisible());
    EXPECT_TRUE(section->headingCheck()->isVisible());
    EXPECT_TRUE(section->removeButton()->isVisible());
    // Saving clears the result of the earlier test, and the saved mark and heading check take
    // over.
    EXPECT_FALSE(section->resultLine()->isVisible());
}

}  // namespace
