// The engine page: the microphone binding, the default engine's banner and badges, the
// OpenAI key line, and the cloud engines' key blocks against a local server.

#include "EngineSettingsPageFixture.h"
#include "platform/BackgroundWork.h"
#include "support/EventLoopWait.h"

#include "pipeline/EngineChoice.h"
#include "settings/RawValueEnum.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/WhisperDownloads.h"

#include "support/Gate.h"
#include "support/QtPrinters.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <map>

namespace {

using quillorna::CloudKeyBlockModel;
using quillorna::STTEngineType;
using quillorna::WhisperDownloads;
using quillorna::WhisperModelSize;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using ui_test::microphones;
using ui_test::plantModelFolder;

using EngineSettingsPageTest = ui_test::EngineSettingsPageFixture;

// The picker's value system_default is never stored as such: choosing it takes the setting out, so
// the typed getter gives nullopt and the raw key is gone from the defaults. An identifier that
// matches no listed microphone stays stored until the user picks another entry.
TEST_F(EngineSettingsPageTest, TheMicrophoneBindingStoresIdentifiersAndKeepsAnUnknownOne)
{
    quillorna::EngineSettingsModel model(
        *settings, [this] { return devices; }, openAIKey);
    EXPECT_EQ(model.deviceChoice(), QStringLiteral("system_default"));
    model.setDeviceChoice(QStringLiteral("alsa_input.usb-headset"));
    EXPECT_EQ(settings->selectedInputDeviceUID(), QStringLiteral("alsa_input.usb-headset"));
    model.setDeviceChoice(QStringLiteral("system_default"));
    EXPECT_EQ(settings->selectedInputDeviceUID(), std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("selectedInputDeviceUID")));

    settings->setSelectedInputDeviceUID(QStringLiteral("alsa_input.unplugged"));
    auto page = makePage();
    ASSERT_TRUE(devicesListed());
    // The three entries are System Default and the fixture's two microphones. The unplugged
    // identifier gets no entry of its own, so the picker selects nothing (-1) instead of falling
    // back to System Default and seeming to have changed the choice.
    EXPECT_EQ(page->devicePicker()->count(), 3);
    EXPECT_EQ(page->devicePicker()->itemText(0), QStringLiteral("System Default"));
    EXPECT_EQ(page->devicePicker()->itemText(1), QStringLiteral("USB Headset"));
    EXPECT_EQ(page->devicePicker()->currentIndex(), -1);
    EXPECT_EQ(settings->selectedInputDeviceUID(), QStringLiteral("alsa_input.unplugged"));

    // QComboBox sends activated only for a user's pick, not when code moves the index, so the test
    // emits it by hand. Index 2 is the second microphone, because System Default holds index 0.
    emit page->devicePicker()->activated(2);
    EXPECT_EQ(settings->selectedInputDeviceUID(), QStringLiteral("alsa_input.builtin"));
}

TEST_F(EngineSettingsPageTest, ShowingThePageWritesNoSetting)
{
    settings->setSelectedInputDeviceUID(QStringLiteral("alsa_input.unplugged"));
    // Zeroed after the setup's own write, so that the count at the end holds only what showing the
    // page wrote. The unplugged identifier is the tempting case: a page that tidied it up would
    // write here.
    defaults.writeCount = 0;
    auto page = makePage();
    ASSERT_TRUE(devicesListed());
    page->hide();
    page->show();
    ASSERT_TRUE(devicesListed());
    EXPECT_EQ(page->devicePicker()->count(), 3);
    EXPECT_EQ(defaults.writeCount, 0);
}

// A sound server that takes its time: the page is up and the event loop runs while the
// listing waits on another thread.
TEST_F(EngineSettingsPageTest, MicrophonesAreListedOffTheMainThreadWhileThePageWaitsNeutral)
{
    settings->setSelectedInputDeviceUID(QStringLiteral("alsa_input.builtin"));
    // The listing runs on a worker, so it holds its future and its atomic by shared ownership and
    // touches no local of this body. If an assertion leaves the body early, the promise dies
    // unset, which also makes the future ready and ends the worker's wait.
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> release = released->get_future().share();
    auto listedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    listDevices = [this, release, listedOn] {
        listedOn->store(QThread::currentThread());
        // The wait is bounded, so a listing that is never released still returns after ten seconds
        // and the fixture's wait for background work can end.
        release.wait_for(std::chrono::seconds(10));
        return devices;
    };
    auto page = makePage();
    // The stored thread pointer shows that the worker is inside the listing. Without this wait the
    // checks below could run before the listing had begun and would say nothing about a page that
    // is waiting.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return listedOn->load() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_NE(listedOn->load(), QThread::currentThread());
    // Until the listing answers, the picker holds System Default alone, is disabled and selects
    // nothing, although a microphone is stored. Showing System Default as the current entry would
    // misstate the user's setting.
    EXPECT_EQ(page->devicePicker()->count(), 1);
    EXPECT_EQ(page->devicePicker()->itemText(0), QStringLiteral("System Default"));
    EXPECT_FALSE(page->devicePicker()->isEnabled());
    EXPECT_EQ(page->devicePicker()->currentIndex(), -1);

    // This wakes the worker, but its list still has to reach the main thread, so the picker is
    // read only after devicesListed has run the event loop. The stored identifier then selects
    // Built-in Microphone, and the setting is unchanged.
    released->set_value();
    ASSERT_TRUE(devicesListed());
    EXPECT_EQ(page->devicePicker()->count(), 3);
    EXPECT_TRUE(page->devicePicker()->isEnabled());
    EXPECT_EQ(page->devicePicker()->currentText(), QStringLiteral("Built-in Microphone"));
    EXPECT_EQ(settings->selectedInputDeviceUID(), QStringLiteral("alsa_input.builtin"));
}

TEST_F(EngineSettingsPageTest, AMicrophoneListingThatAnswersAfterThePageIsGoneTouchesNothing)
{
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> release = released->get_future().share();
    auto started = std::make_shared<std::atomic<bool>>(false);
    listDevices = [this, release, started] {
        started->store(true);
        release.wait_for(std::chrono::seconds(10));
        return devices;
    };
    auto page = makePage();
    // The page must go while its listing is under way. Resetting it before the lambda was entered
    // would test a different case.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return started->load(); }));
    page.reset();
    // Zeroed between the page's end and the release, so that a write counted below can come only
    // from the late answer. The wait that follows also keeps the fixture's device list alive while
    // the lambda reads it.
    defaults.writeCount = 0;
    released->set_value();
    ASSERT_TRUE(devicesListed());
    EXPECT_EQ(defaults.writeCount, 0);
}

TEST_F(EngineSettingsPageTest, BannerBadgesAndRadiosFollowTheDefaultEngineChangedElsewhere)
{
    auto page = makePage();
    EXPECT_EQ(page->bannerEngineLabel()->text(), QStringLiteral("Built-in (PocketSphinx)"));
    EXPECT_EQ(page->badge(STTEngineType::deepgram)->text(), QStringLiteral("Profile-override only"));

    // The engine is changed on the settings object, not through a radio button. The page redraws
    // in a later turn of the event loop, so the labels are read only after processEvents.
    settings->setSelectedEngine(STTEngineType::deepgram);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->bannerEngineLabel()->text(), QStringLiteral("Deepgram Nova-3"));
    EXPECT_EQ(page->badge(STTEngineType::deepgram)->text(), QStringLiteral("Active"));
    EXPECT_EQ(page->badge(STTEngineType::openAIRealtime)->text(), QStringLiteral("Profile-override only"));
    // A button's id is the position of its engine in the list of enum cases: Deepgram is 5 and
    // Whisper, clicked next, is 1. Reordering the enum moves these ids.
    EXPECT_EQ(page->engineGroup()->checkedId(), 5);

    page->engineGroup()->button(1)->click();
    EXPECT_EQ(settings->selectedEngine(), STTEngineType::whisper);
}

TEST_F(EngineSettingsPageTest, TheOnDeviceEnginesSayTheyDoNotRunInThisBuildYetStayChoosable)
{
    auto page = makePage();
    // isVisibleTo asks whether the label would show if the page did, so the answer doesn't depend
    // on the state of the page's own window.
    EXPECT_FALSE(page->bannerProblemLabel()->isVisibleTo(page.get())) << "the built-in recognizer runs";
    const std::array onDevice {STTEngineType::whisper, STTEngineType::parakeet, STTEngineType::parakeetRealtime};
    for (const STTEngineType engine : onDevice) {
        const auto engines = quillorna::allCases<STTEngineType>();
        // The id is worked out from the enum's order, as the page numbers its radio buttons, so
        // this loop needs no fixed numbers. The two plain checks after it do use fixed ids, 0 and
        // 5.
        const int id = int(std::find(engines.begin(), engines.end(), engine) - engines.begin());
        EXPECT_EQ(page->engineGroup()->button(id)->text(), displayName(engine) + " (does not run in this build)");
        page->engineGroup()->button(id)->click();
        // The click stores the choice, and the banner and badge follow in the redraw of the next
        // turn. Each pass leaves its engine selected, so the next pass starts from another
        // on-device engine and must replace its banner text.
        QCoreApplication::processEvents();
        EXPECT_EQ(settings->selectedEngine(), engine) << "the choice is stored all the same";
        EXPECT_EQ(page->bannerEngineLabel()->text(), displayName(engine));
        EXPECT_TRUE(page->bannerProblemLabel()->isVisibleTo(page.get()));
        EXPECT_TRUE(page->bannerProblemLabel()->text().contains("does not run on Linux in this build"))
            << page->bannerProblemLabel()->text().toStdString();
        EXPECT_EQ(page->badge(engine)->text(), "Active (does not run in this build)");
    }
    EXPECT_EQ(page->engineGroup()->button(0)->text(), displayName(STTEngineType::appleSpeech));
    EXPECT_EQ(page->engineGroup()->button(5)->text(), displayName(STTEngineType::deepgram));
}

// Only OpenAI keys count for this line. A key under the app's llm-openai entry or under the older
// service makes it ready, while a Groq key or a key made of two spaces leaves it asking.
TEST_F(EngineSettingsPageTest, TheOpenAILineAsksForTheKeyTheOpenAIEnginesUse)
{
    const QString missing = QStringLiteral("OpenAI API key required. Add one in the Connections tab.");
    const QString ready = QStringLiteral("API key configured — ready to use.");
    const QString app = QStringLiteral("com.murmelink.app");
    const QString older = QStringLiteral("com.murmelink.openai-api-key");
    struct Case {
        const char* name;
        std::function<void()> store;
        QString line;
    };
    const Case cases[] {
        {"no key", [] {}, missing},
        // The language-model provider answers for Groq here, and is not asked.
        {"only a Groq key, Groq chosen",
            [&] {
                // The provider is not set back between cases, only the keys are cleared. The later
                // cases therefore run with Groq still chosen, and the two that expect a ready line
                // show that the choice of provider plays no part.
                llm->setProvider(quillorna::LLMProvider::groq);
                keys.save(app, QStringLiteral("llm-groq"), QStringLiteral("gsk-1"));
            },
            missing},
        {"a key of the older service", [&] { keys.plant(older, QStringLiteral("openai"), QStringLiteral("sk-old")); },
            ready},
        {"a key", [&] { keys.save(app, QStringLiteral("llm-openai"), QStringLiteral("sk-new")); }, ready},
        {"a blank key", [&] { keys.plant(app, QStringLiteral("llm-openai"), QStringLiteral("  ")); }, missing},
    };
    // One page serves all the cases, so each expected line also proves that the page dropped what
    // it had read for the case before.
    auto page = makePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop walks a copy of the stored items, since removing entries from the map being
        // walked would invalidate the iterator. Each item's key is the pair of service and account
        // that remove takes.
        for (const auto& [item, key] : std::map(keys.items())) {
            keys.remove(item.first, item.second);
        }
        c.store();
        // Each showing reads the key anew.
        page->hide();
        page->show();
        ASSERT_TRUE(keyringAnswered());
        EXPECT_EQ(page->openAIKeyLineLabel()->text(), c.line);
    }
}

TEST_F(EngineSettingsPageTest, ThePageReadsKeysOffTheMainThreadAndShowsThemWhenTheyArrive)
{
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("llm-openai"), QStringLiteral("sk-1"));
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-key"));
    keys.reads = 0;
    // A keyring slow to answer: the page is shown whole all the same.
    keys.holdReads();
    // makePage waits for the lower sections to be built, not for background work to end, so it can
    // return while the key reads are held. Waiting for the keyring here would stall, because
    // nothing releases the reads until later.
    auto page = makePage();
    quillorna::CloudKeyBlock* deepgram = page->deepgramKeyBlock();
    // Nothing is guessed before the keyring has answered.
    EXPECT_EQ(page->openAIKeyLineLabel()->text(), QString());
    // With the field still empty and the stored key unknown, there is nothing to test. The button
    // comes on below once the read has delivered dg-key.
    EXPECT_FALSE(deepgram->testButton()->isEnabled());

    keys.releaseReads();
    ASSERT_TRUE(keyringAnswered());
    EXPECT_EQ(page->openAIKeyLineLabel()->text(), QStringLiteral("API key configured — ready to use."));
    EXPECT_EQ(deepgram->keyField()->text(), QStringLiteral("dg-key"));
    EXPECT_FALSE(deepgram->storedMark()->isHidden());
    EXPECT_TRUE(deepgram->testButton()->isEnabled());

    // Removed on another page: the next showing finds out.
    keys.remove(QStringLiteral("com.murmelink.app"), QStringLiteral("llm-openai"));
    keys.remove(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"));
    page->hide();
    page->show();
    ASSERT_TRUE(keyringAnswered());
    EXPECT_EQ(
        page->openAIKeyLineLabel()->text(), QStringLiteral("OpenAI API key required. Add one in the Connections tab."));
    EXPECT_TRUE(deepgram->storedMark()->isHidden());
    EXPECT_EQ(deepgram->keyField()->text(), QStringLiteral("dg-key")) << "the field is the user's once filled";

    // This guards the check after it: had the page read no key at all, a main-thread count of zero
    // would prove nothing.
    EXPECT_GT(keys.reads, 0);
    EXPECT_EQ(keys.mainThreadReads, 0);
}

TEST_F(EngineSettingsPageTest, KeyTestsSendTheirHeaderAndReadOnly200AsValid)
{
    struct Case {
        const char* name;
        LocalHttpServer::Response response;
        QString status;
    };
    LocalHttpServer::Response notHttp;
    notHttp.notHttp = QByteArrayLiteral("nonsense\r\n\r\n");
    // Only status 200 means a valid key. The 204 case is there because it is also an HTTP success,
    // so a check for the whole 2xx range would wrongly accept it.
    const QList<Case> cases {
        {"200", {200}, "✓ Key valid"},
        {"204", {204}, "✗ Invalid key (HTTP 204)"},
        {"401", {401}, "✗ Invalid key (HTTP 401)"},
    };
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-key"));
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("elevenlabs"), QStringLiteral("el-key"));
    // The helpers return a bare new model that somebody must own. In the page tests it is handed
    // over with the page's services; here the unique_ptr takes it.
    std::unique_ptr<CloudKeyBlockModel> deepgram(deepgramModel());
    std::unique_ptr<CloudKeyBlockModel> scribe(scribeModel());
    // A model reads its stored key off the main thread once it is built. Pressing Test before that
    // answer has come would find neither a stored nor a typed key and send nothing.
    ASSERT_TRUE(keyringAnswered());
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.serve(QStringLiteral("/v1/auth/token"), testCase.response);
        server.serve(QStringLiteral("/v1/user"), testCase.response);
        deepgram->test();
        scribe->test();
        ASSERT_TRUE(testFinished(*deepgram) && testFinished(*scribe));
        EXPECT_EQ(deepgram->testStatus(), testCase.status);
        EXPECT_EQ(scribe->testStatus(), testCase.status);
    }
    ASSERT_GE(server.requests().size(), 2u);
    // Both tests of a round run at once, so their requests may arrive in either order and are told
    // apart by path. The loop waits for both before the next round, so entries 0 and 1 belong to
    // the first round.
    const auto& first
        = server.requests().at(0).path == u"/v1/auth/token" ? server.requests().at(0) : server.requests().at(1);
    const auto& second
        = server.requests().at(0).path == u"/v1/auth/token" ? server.requests().at(1) : server.requests().at(0);
    EXPECT_EQ(first.method, QByteArrayLiteral("GET"));
    EXPECT_EQ(first.headers.value("authorization"), QByteArrayLiteral("Token dg-key"));
    EXPECT_EQ(second.headers.value("xi-api-key"), QByteArrayLiteral("el-key"));
    EXPECT_FALSE(second.headers.contains("authorization"));

    // No HTTP answer: the network's own description.
    LocalHttpServer::Response closed;
    closed.closeWithoutAnswer = true;
    // Listening on a free port and closing again yields a port where nobody answers, so the
    // connection is refused. The port must be read before close, as a server that no longer
    // listens reports 0.
    QTcpServer nobody;
    ASSERT_TRUE(nobody.listen(QHostAddress::LocalHost));
    QUrl refusing(QStringLiteral("http://127.0.0.1/v1/auth/token"));
    refusing.setPort(nobody.serverPort());
    nobody.close();
    std::unique_ptr<CloudKeyBlockModel> unreachable(new CloudKeyBlockModel(
        {quillorna::KeychainProvider::Entry::deepgram, keyServices}, {refusing, "Authorization", "Token "}));
    ASSERT_TRUE(keyringAnswered());
    const std::pair<const char*, CloudKeyBlockModel*> failures[] {
        {"closed without an answer", deepgram.get()}, {"not HTTP", scribe.get()}, {"refused", unreachable.get()}};
    // These replace the 401 answers left from the last round. The Deepgram model now meets a
    // connection closed without a reply, the Scribe model bytes that are not HTTP; the third model
    // uses its own refused address.
    server.serve(QStringLiteral("/v1/auth/token"), closed);
    server.serve(QStringLiteral("/v1/user"), notHttp);
    for (const auto& [name, model] : failures) {
        SCOPED_TRACE(name);
        model->test();
        ASSERT_TRUE(testFinished(*model));
        ASSERT_TRUE(model->testStatus());
        EXPECT_TRUE(model->testStatus()->startsWith(QStringLiteral("✗ Network error: ")))
            << model->testStatus()->toStdString();
    }
}

TEST_F(EngineSettingsPageTest, TheStoredKeyIsTestedBeforeTheTypedOneAndBlanksAreNeverSent)
{
    server.serve(QStringLiteral("/v1/auth/token"), {200});
    std::unique_ptr<CloudKeyBlockModel> deepgram(deepgramModel());
    ASSERT_TRUE(keyringAnswered());

    // Nothing stored, only blanks typed: Save may run, Test does nothing.
    deepgram->setKeyInput(QStringLiteral("   "));
    // Blanks count as input for the buttons because saving them has a meaning: it removes the
    // stored key. Test trims them to nothing and so returns without a request and without an
    // outcome.
    EXPECT_TRUE(deepgram->canSave());
    EXPECT_TRUE(deepgram->canTest());
    deepgram->test();
    EXPECT_FALSE(deepgram->isTesting());
    EXPECT_FALSE(deepgram->testStatus());
    EXPECT_TRUE(server.requests().empty());

    // A typed key is tested trimmed while nothing is stored.
    deepgram->setKeyInput(QStringLiteral("  typed-key \n"));
    // The key is trimmed before it is checked for control characters. The trailing newline
    // therefore does no harm here, and the header carries "Token typed-key", while a control
    // character inside a key is refused.
    deepgram->test();
    ASSERT_TRUE(testFinished(*deepgram));
    EXPECT_EQ(server.requests().back().headers.value("authorization"), QByteArrayLiteral("Token typed-key"));

    // Once a key is stored, it is what Test checks.
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("stored-key"));
    // The key was saved straight to the store, behind the model's back. Without the reload the
    // model would still believe that nothing is stored and would test the typed key.
    ASSERT_TRUE(reloadKey(*deepgram));
    deepgram->setKeyInput(QStringLiteral("other-typed"));
    deepgram->test();
    ASSERT_TRUE(testFinished(*deepgram));
    EXPECT_EQ(server.requests().back().headers.value("authorization"), QByteArrayLiteral("Token stored-key"));

    // Save trims, and blanks remove the stored key; each clears the outcome.
    deepgram->setKeyInput(QStringLiteral("  new-key  "));
    deepgram->save();
    // Save does its work in the background, so storedKey is looked at only once nothing is in
    // flight. The same wait follows the second save, which takes the key out.
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(deepgram->storedKey(), QStringLiteral("new-key"));
    EXPECT_FALSE(deepgram->testStatus());
    deepgram->setKeyInput(QStringLiteral(" "));
    deepgram->save();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    EXPECT_EQ(deepgram->storedKey(), std::nullopt);
}

TEST_F(EngineSettingsPageTest, ARefusedSaveShowsTheStoresSentenceInRedAndKeepsTheOldKey)
{
    struct Case {
        const char* name;
        QString typed;
        bool keyringRunning;
        std::optional<QString> keyringRefusal;
        QString sentence;
    };
    // The cases refuse at different places: the key itself is unfit, no keyring is running, or the
    // keyring answers with a reason of its own. Each must bring its own sentence to the label, not
    // a general failure.
    const Case cases[] {
        {"a control character", QStringLiteral("bad\u0007key"), true, std::nullopt,
            *platform::keyRefusal(QStringLiteral("bad\u0007key"))},
        {"no keyring", QStringLiteral("new-key"), false, std::nullopt, platform::KeyStore::keyringNeededMessage()},
        {"a keyring that says no", QStringLiteral("new-key"), true, QStringLiteral("the collection is locked"),
            platform::KeyStore::keyringRefusedMessage(QStringLiteral("the collection is locked"))},
    };
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("good-key"));
    auto page = makePage();
    ASSERT_TRUE(keyringAnswered());
    quillorna::CloudKeyBlock* block = page->deepgramKeyBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set in each pass, so no case inherits the keyring state of the one
        // before.
        keys.keyringRunning = c.keyringRunning;
        keys.refusal = c.keyringRefusal;
        block->keyField()->setText(c.typed);
        // setText does not send textEdited, which Qt keeps for the user's typing. The signal is
        // emitted by hand so that the block takes the new text as typed input before Save is
        // clicked.
        emit block->keyField()->textEdited(c.typed);
        block->saveButton()->click();
        ASSERT_TRUE(keyringAnswered());
        EXPECT_EQ(block->statusLabel()->text(), QStringLiteral("✗ ") + c.sentence);
        EXPECT_FALSE(block->statusLabel()->isHidden());
        EXPECT_EQ(block->statusLabel()->palette().color(QPalette::WindowText),
            quillorna::readableText(quillorna::standardColors::red(), *block->statusLabel()));
        // The keyring is started again so that the next line can read what is really stored. The
        // refusal stays set in the last case and does not stop the read: it applies to saving.
        keys.keyringRunning = true;
        EXPECT_EQ(
            keys.read(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram")), QStringLiteral("good-key"));
        EXPECT_EQ(block->model().storedKey(), QStringLiteral("good-key"));
    }
}

TEST_F(EngineSettingsPageTest, AKeyWithAControlCharacterIsNeverSent)
{
    // Written by another tool: refused before any request.
    keys.plant(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("bad\u0001key"));
    std::unique_ptr<CloudKeyBlockModel> deepgram(deepgramModel());
    ASSERT_TRUE(keyringAnswered());
    deepgram->test();
    // No turn of the event loop lies between test and this check, so the refusal must come from
    // within the call itself. The outcome is already set, and no request is left waiting to go
    // out.
    EXPECT_FALSE(deepgram->isTesting());
    ASSERT_TRUE(deepgram->testStatus());
    EXPECT_TRUE(deepgram->testStatus()->startsWith(QStringLiteral("✗ ")));

    // Typed while nothing is stored: the same.
    keys.remove(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"));
    ASSERT_TRUE(reloadKey(*deepgram));
    deepgram->setKeyInput(QStringLiteral("typed\u0002key"));
    deepgram->test();
    EXPECT_FALSE(deepgram->isTesting());
    EXPECT_TRUE(deepgram->testStatus()->startsWith(QStringLiteral("✗ ")));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EngineSettingsPageTest, TheBlockDisablesTestWhileItRunsAndTheOtherEngineStaysFree)
{
    server.serve(QStringLiteral("/v1/auth/token"), {200});
    // Holding the answer keeps the test running for as long as the checks need. Without it the
    // reply could arrive early and the disabled button would be a matter of timing.
    server.hold(QStringLiteral("/v1/auth/token"));
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("deepgram"), QStringLiteral("dg-key"));
    keys.save(QStringLiteral("com.murmelink.app"), QStringLiteral("elevenlabs"), QStringLiteral("el-key"));
    auto page = makePage();
    ASSERT_TRUE(keyringAnswered());
    quillorna::CloudKeyBlock* deepgram = page->deepgramKeyBlock();
    EXPECT_FALSE(deepgram->storedMark()->isHidden());
    deepgram->testButton()->click();
    EXPECT_FALSE(deepgram->testButton()->isEnabled());
    EXPECT_TRUE(page->scribeKeyBlock()->testButton()->isEnabled());
    // The request must have reached the server before it is released, so that the release lets go
    // of this very request.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    server.release(QStringLiteral("/v1/auth/token"));
    ASSERT_TRUE(testFinished(deepgram->model()));
    EXPECT_TRUE(deepgram->testButton()->isEnabled());
    EXPECT_EQ(deepgram->statusLabel()->text(), QStringLiteral("✓ Key valid"));

    // Save with an empty field is off; a test whose page went away touches nothing: the
    // page opened again shows the stored key, untested, and offers Test.
    deepgram->keyField()->clear();
    emit deepgram->keyField()->textEdited(QString());
    EXPECT_FALSE(deepgram->saveButton()->isEnabled());
    server.hold(QStringLiteral("/v1/auth/token"));
    // The field is empty, yet Test still runs, because the stored key is what gets tested. Save
    // has nothing to work with and is off.
    deepgram->testButton()->click();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    page.reset();
    // The network manager belongs to the fixture and outlives the page, so it can still report the
    // reply. The spy is in place before the answer is released and so cannot miss it.
    QSignalSpy answered(&network, &QNetworkAccessManager::finished);
    server.release(QStringLiteral("/v1/auth/token"));
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_EQ(server.requests().size(), 2u);

    page = makePage();
    ASSERT_TRUE(keyringAnswered());
    deepgram = page->deepgramKeyBlock();
    EXPECT_FALSE(deepgram->storedMark()->isHidden());
    EXPECT_EQ(deepgram->keyField()->text(), QStringLiteral("dg-key"));
    EXPECT_TRUE(deepgram->statusLabel()->text().isEmpty());
    EXPECT_TRUE(deepgram->testButton()->isEnabled());
}

}  // namespace

TEST_F(EngineSettingsPageTest, WhisperRowsShowReadyWithTheSizeMeasuredAtEachRefresh)
{
    struct Case {
        WhisperModelSize size;
        std::optional<qint64> bytes;  // none: listed, but its folder has gone
        QString readyText;
    };
    // Sizes are shown in decimal units: 1,000,000,000 bytes is still "1000 MB", 1,500,000,000 is
    // "1.5 GB". A size that cannot be measured leaves a plain "Ready" with no figure.
    const std::vector<Case> cases {
        {WhisperModelSize::tiny, 1'000'000'000, QStringLiteral("Ready (1000 MB)")},
        {WhisperModelSize::base, 1'500'000'000, QStringLiteral("Ready (1.5 GB)")},
        {WhisperModelSize::small, std::nullopt, QStringLiteral("Ready")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plantModelFolder(models.modelFolder(c.size), c.bytes.value_or(1)));
    }
    models.refreshDownloadedModels();
    // The order matters: the manager lists the small model while its folder exists, and only then
    // does the folder go. Removed before the refresh, it would not be listed and the row would
    // offer Download.
    QDir(models.modelFolder(WhisperModelSize::small)).removeRecursively();
    auto page = makePage();
    QCoreApplication::processEvents();
    const WhisperDownloads& downloads = WhisperDownloads::of(models);
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.size).toStdString());
        EXPECT_EQ(downloads.state(c.size), WhisperDownloads::RowState::ready);
        EXPECT_EQ(page->whisperRow(c.size).readyText->text(), c.readyText);
        EXPECT_FALSE(page->whisperRow(c.size).ready->isHidden());
        EXPECT_TRUE(page->whisperRow(c.size).download->isHidden());
    }
    EXPECT_FALSE(page->whisperRow(WhisperModelSize::medium).download->isHidden());
    EXPECT_TRUE(page->whisperRow(WhisperModelSize::medium).ready->isHidden());

    // The size is read afresh, not remembered from the first look.
    ASSERT_TRUE(plantModelFolder(models.modelFolder(WhisperModelSize::tiny), 2'000'000'000));
    page->refresh();
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    // A second wait is needed because the redraw after the refresh starts its own look at the
    // folders. The size on the row is current only when that look has answered as well.
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(page->whisperRow(WhisperModelSize::tiny).readyText->text(), QStringLiteral("Ready (2.0 GB)"));

    ui_test::click(page->whisperRow(WhisperModelSize::tiny).deleteButton);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    ASSERT_TRUE(redrawn());
    EXPECT_FALSE(QFileInfo::exists(models.modelFolder(WhisperModelSize::tiny)));
    EXPECT_FALSE(page->whisperRow(WhisperModelSize::tiny).download->isHidden());
    EXPECT_EQ(settings->selectedWhisperModel(), WhisperModelSize::base) << "a delete leaves the selection alone";
}

TEST_F(EngineSettingsPageTest, AWhisperDownloadTicksRefusesASecondOneAndOutlivesThePage)
{
    testing_support::Gate gate;
    // The scripted runtime stops here before loading, so the download stays under way until the
    // gate opens. Gate and lambda are used by reference, so the download has to end before this
    // body does.
    whisper.beforeLoad = [&](const QString&) { return gate.wait(); };
    auto page = makePage();
    ui_test::click(page->whisperRow(WhisperModelSize::small).download);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    QCoreApplication::processEvents();

    EXPECT_EQ(models.downloadingModel.value(), QStringLiteral("small"));
    // The reference points into the page and must not be used after page.reset() below. The checks
    // on the second page ask for their rows anew.
    const auto& row = page->whisperRow(WhisperModelSize::small);
    EXPECT_FALSE(row.progress->isHidden());
    EXPECT_TRUE(row.download->isHidden());
    EXPECT_EQ(row.elapsed->text(), QStringLiteral("Elapsed: 0s"));
    // Elapsed time comes from the fixture's fake clock, so 60 seconds pass at once and the text
    // goes from "0s" to "1m 0s" without real waiting.
    clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.elapsed->text(), QStringLiteral("Elapsed: 1m 0s"));

    // One on-device download at a time: every other Download is off and a start is refused.
    for (const WhisperModelSize size : quillorna::allCases<WhisperModelSize>()) {
        if (size != WhisperModelSize::small) {
            EXPECT_FALSE(page->whisperRow(size).download->isEnabled()) << rawValue(size).toStdString();
        }
    }
    // This goes past the disabled buttons to the download object itself. The request count stays
    // at 1, which shows that the refused start never reached the runtime.
    EXPECT_FALSE(WhisperDownloads::of(models).startDownload(WhisperModelSize::medium));
    EXPECT_EQ(whisper.requests.size(), 1u);

    // Switching tabs deletes the page; the download goes on and the next page shows it ended.
    page.reset();
    gate.open();
    // The manager belongs to the fixture, so it can be watched without a page. Only when it names
    // no downloading model is the next page built, which must then show Ready and offer the other
    // downloads again.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }));
    EXPECT_TRUE(models.isDownloaded(WhisperModelSize::small));
    page = makePage();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->whisperRow(WhisperModelSize::small).ready->isHidden());
    EXPECT_TRUE(page->whisperRow(WhisperModelSize::medium).download->isEnabled());
    EXPECT_EQ(settings->selectedWhisperModel(), WhisperModelSize::base) << "a download leaves the selection alone";
}

TEST_F(EngineSettingsPageTest, AFailedWhisperDownloadShowsItsErrorUntilTheNextPress)
{
    // The error is set for one model by name, so only the medium row fails. The tiny row is
    // checked further down to show that an error stays with its own row.
    whisper.loadErrors[quillorna::ModelManager::modelName(WhisperModelSize::medium)] = QStringLiteral("Hub refused");
    auto page = makePage();
    const auto& row = page->whisperRow(WhisperModelSize::medium);
    ui_test::click(row.download);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !row.error->isHidden(); }));
    EXPECT_EQ(row.error->text(), QStringLiteral("Hub refused"));
    EXPECT_FALSE(row.download->isHidden());
    EXPECT_TRUE(row.download->isEnabled());
    EXPECT_TRUE(page->whisperRow(WhisperModelSize::tiny).error->isHidden());

    // With the scripted error gone, the second press succeeds. The old text must vanish along with
    // it, and the row must not show Ready and an error side by side.
    whisper.loadErrors.clear();
    ui_test::click(row.download);
    testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !row.ready->isHidden(); }));
    EXPECT_TRUE(row.error->isHidden());
}

TEST_F(EngineSettingsPageTest, TheWhisperPickerWritesOnlyTheUsersChoice)
{
    // Ten bytes are enough, since a model counts as downloaded by the component planted in its
    // folder and not by its size.
    ASSERT_TRUE(plantModelFolder(models.modelFolder(WhisperModelSize::large), 10));
    models.refreshDownloadedModels();
    defaults.writeCount = 0;
    auto page = makePage();
    QCoreApplication::processEvents();
    QComboBox* picker = page->whisperPicker();
    ASSERT_EQ(picker->count(), 6);
    EXPECT_EQ(picker->itemText(4), QStringLiteral("Large V3 (3GB)"));
    EXPECT_FALSE(picker->itemIcon(4).isNull()) << "a downloaded size carries the check mark";
    EXPECT_TRUE(picker->itemIcon(0).isNull());
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("base"));
    EXPECT_EQ(defaults.writeCount, 0);

    // A choice made elsewhere moves the picker's current entry but sends no activated signal, so
    // the page does not take it for the user's own and write it back.
    settings->setSelectedWhisperModel(WhisperModelSize::medium);
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("medium"));

    // Only this signal stands for the user's pick. Entry 5 follows Large V3 at 4 and is the turbo
    // size, which is stored even though it has not been downloaded.
    emit picker->activated(5);
    EXPECT_EQ(settings->selectedWhisperModel(), WhisperModelSize::largeTurbo);
}
