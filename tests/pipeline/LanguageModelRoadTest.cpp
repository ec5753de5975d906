// Whole dictations with a scripted engine and the real language-model and translation
// services, which talk to local servers; the settings live in a real settings file.

#include "pipeline/DictationManager.h"
#include "pipeline/LLMService.h"
#include "pipeline/TranslationService.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "settings/AppSettings.h"
#include "support/EventLoopWait.h"
#include "support/FakeDictationServices.h"
#include "support/FakeEngines.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;

// Distinctive values, so that a search through log lines and the settings file cannot match by
// chance.
const QString languageModelKey = "sk-test-4f9a1c0e7d";
const QString deepLKey = "dl-test-82b7e1:fx";

// Every service on the local server except the relay, which nobody answers.
quillorna::ServiceEndpoints endpointsWithoutRelay(const QUrl& origin)
{
    auto endpoints = localEndpoints(origin);
    // A request without a key then fails at once with a refused connection, which differs visibly
    // from an error reply of the local server.
    endpoints.relay = refusingOrigin();
    return endpoints;
}

// Runs the manager with a fake engine, fake delivery and a fake profile source around the two
// services under test. dictate() drives one session; tests then look at the delivered text, the
// server's requests, the status texts and the log.
class LanguageModelRoadTest : public ::testing::Test
{
protected:
    LanguageModelRoadTest()
    {
        quillorna::DictationManager::Engines engines;
        auto plain = std::make_unique<FakePlainEngine>(quillorna::STTEngineType::appleSpeech);
        // The plain pointer is taken before ownership moves into the manager, and stays valid as
        // long as the manager lives.
        engine = plain.get();
        engines.appleSpeech = std::move(plain);
        manager = std::make_unique<quillorna::DictationManager>(
            fakes.services(settings, {.languageModel = &llm, .translator = &translation}), std::move(engines));
        manager->profileMatcher();
        statusSubscription = manager->observeStatusText([this](const QString& status) { statuses.append(status); });
        // Drops what was recorded during set-up, so the list holds only what the dictations show.
        statuses.clear();
    }

    // An output of "auto" asks for no translation. With aiPostProcessing off and a target language
    // set, the text goes to the translator instead of the model.
    quillorna::Profile profile(const QString& input, const QString& output, bool aiPostProcessing)
    {
        quillorna::Profile made;
        made.id = QUuid::createUuid();
        made.name = "Work";
        made.inputLanguageCode = input;
        made.outputLanguageCode = output;
        made.aiPostProcessing = aiPostProcessing;
        return made;
    }

    // One dictation whose engine hears `heard`; returns once the text has been delivered.
    void dictate(const quillorna::Profile& active, const QString& heard)
    {
        profiles->profile = active;
        // Counted first, so that a second dictation in the same test waits for its own text and
        // not for the earlier one.
        const auto deliveredBefore = delivery.inserted.size();
        manager->startDictation();
        // Stopping has to wait until the engine is transcribing, and the result must be in place
        // before the stop, because that is when the engine hands it over.
        ASSERT_TRUE(runEventLoopUntil([this] { return engine->transcribing; }));
        engine->stopResult = heard;
        manager->stopDictation();
        ASSERT_TRUE(
            runEventLoopUntil([&] { return delivery.inserted.size() > deliveredBefore; }, std::chrono::seconds(60)));
    }

    // Declared first and so removed last, after the settings object that writes into it is gone.
    QTemporaryDir folder;
    LogCapture log;
    platform::JsonFileUserDefaults defaults {folder.filePath("settings.json")};
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::FakeClock clock;
    FakeDictationServices fakes {defaults, clock};
    // This and the references further down are shortcuts into fakes, which must be declared before
    // them.
    quillorna::DictationStats& stats = fakes.stats;
    platform::InMemoryKeyStore keys;
    LocalHttpServer server;
    QNetworkAccessManager network;
    // Only this service gets the refusing relay; both talk to the same server and are told apart
    // by path.
    quillorna::LLMService llm {defaults, keys, network, endpointsWithoutRelay(listening(server))};
    quillorna::TranslationService translation {keys, network, localEndpoints(listening(server))};
    FakeTextDelivery& delivery = fakes.delivery;
    FakePlainEngine* engine = nullptr;
    FakeProfileSource* profiles = &fakes.profileSource;
    // Declared after the services and fakes it uses, so it is destroyed before them.
    std::unique_ptr<quillorna::DictationManager> manager;
    platform::Subscription statusSubscription;
    QStringList statuses;
};

TEST_F(LanguageModelRoadTest, PostProcessingDeliversTheModelsText)
{
    llm.setProvider(LLMProvider::openAI);
    // Waits for the save to finish, since a dictation started without a stored key would take the
    // relay route.
    ASSERT_TRUE(testing_support::awaited(llm.setAPIKey(languageModelKey, LLMProvider::openAI)).saved);
    answerChatCompletions(server, jsonResponse(200, chatCompletionReply(" Hello, world.\n")));

    dictate(profile("en", "auto", true), "um hello world [Music]");

    EXPECT_EQ(delivery.inserted, QStringList {"Hello, world."});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().back().path, "/v1/chat/completions");
    // The "[Music]" marker is removed before the text is sent, while "um" is left for the model to
    // deal with.
    EXPECT_TRUE(server.requests().back().body.contains("<dictation>um hello world</dictation>"));
    EXPECT_EQ(stats.totalAIProcessed(), 1);
    const auto processingShown = statuses.indexOf("AI processing...");
    // indexOf gives -1 when the text is missing, and the next line would then look at the first
    // status.
    ASSERT_GE(processingShown, 0);
    // Delivery must directly follow the processing text, with no error status in between.
    EXPECT_EQ(statuses.value(processingShown + 1), "Delivered");
}

TEST_F(LanguageModelRoadTest, AServerErrorDeliversTheCleanedTextAndShowsTheError)
{
    ASSERT_TRUE(testing_support::awaited(llm.setAPIKey(languageModelKey, LLMProvider::openAI)).saved);
    answerChatCompletions(server, jsonResponse(500, R"({"error":"overloaded"})"));

    dictate(profile("en", "auto", true), "um hello world [Music]");

    // The fallback is the text as cleaned before the model was asked: the marker is gone, but "um"
    // remains.
    EXPECT_EQ(delivery.inserted, QStringList {"um hello world"});
    EXPECT_TRUE(log.contains("[Murmelink] LLM post-processing failed: API error (HTTP 500)"));
    const auto errorShown = statuses.indexOf("AI error, delivering raw text");
    ASSERT_GE(errorShown, 0);
    EXPECT_EQ(statuses.value(errorShown + 1), "Delivered");
    // A failed call does not count as AI processing, yet the dictation still counts as a session.
    EXPECT_EQ(stats.totalAIProcessed(), 0);
    EXPECT_EQ(stats.totalSessions(), 1);
}

TEST_F(LanguageModelRoadTest, WithoutAKeyTheRelayIsAskedAndWhenNoneAnswersTheCleanedTextIsKept)
{
    // No key and no provider are set here; the log line below shows that OpenAI is the provider in
    // that case.
    dictate(profile("en", "auto", true), "um hello world [Music]");

    EXPECT_EQ(delivery.inserted, QStringList {"um hello world"});
    // Nothing arrives at the local server, so the service did not try the provider directly
    // without a key.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains("[Quillorna] LLM cleanup: route=proxy, provider=OpenAI, model=gpt-5-mini, "
                             "outputLang=Same as spoken (no translation), skipTranslation=false"));
    // Both are said: that no key is stored, and why the relay did not answer.
    EXPECT_TRUE(log.contains("[Murmelink] LLM post-processing failed: No OpenAI key is stored, and the relay service "
                             "could not be reached (Connection refused)"));
    EXPECT_TRUE(statuses.contains("AI error, delivering raw text"));
}

TEST_F(LanguageModelRoadTest, DeepLTranslatesWhenTheProfileAsksWithoutTheModel)
{
    // The key is stored before the dictation because the translator reads it from the same key
    // store.
    ASSERT_TRUE(testing_support::awaited(translation.saveDeepLKey(deepLKey)).saved);
    answerDeepL(server, jsonResponse(200, deepLReply("Hallo Welt")));

    // The last argument turns the model off, so the target language "de" alone brings in DeepL.
    dictate(profile("en", "de", false), "hello world");

    EXPECT_EQ(delivery.inserted, QStringList {"Hallo Welt"});
    EXPECT_EQ(server.requests().back().path, "/v2/translate");
    EXPECT_TRUE(statuses.contains("Translating to German..."));
}

// This desktop has no translation of its own to fall back on: the source text goes out.
TEST_F(LanguageModelRoadTest, WhenDeepLFailsTheSourceIsDeliveredWithoutASystemTranslation)
{
    ASSERT_TRUE(testing_support::awaited(translation.saveDeepLKey(deepLKey)).saved);
    answerDeepL(server, jsonResponse(500, R"({"message":"overloaded"})"));

    dictate(profile("en", "de", false), "hello world");

    EXPECT_EQ(delivery.inserted, QStringList {"hello world"});
    // Keeps the lines that mention DeepL or Translation, then compares the rest as a whole. This
    // fixes their order as well: the HTTP error, the fallback, its refusal, and the decision to
    // deliver the source.
    QStringList translationLines = log.lines();
    translationLines.removeIf(
        [](const QString& line) { return !line.contains("DeepL") && !line.contains("Translation"); });
    EXPECT_EQ(translationLines,
        (QStringList {"[Murmelink][DeepL] HTTP 500", "[Murmelink][DeepL] Falling back to Apple Translation",
            "[Murmelink] Translation requires macOS 26.0+",
            "[Murmelink] Translation en → de returned nil — delivering source"}));
}

TEST_F(LanguageModelRoadTest, NoKeyReachesALogLineOrTheSettingsFile)
{
    // Choosing a provider also puts an entry into the settings file, which the check for
    // "llmProvider" relies on.
    llm.setProvider(LLMProvider::openAI);
    ASSERT_TRUE(testing_support::awaited(llm.setAPIKey(languageModelKey, LLMProvider::openAI)).saved);
    ASSERT_TRUE(testing_support::awaited(translation.saveDeepLKey(deepLKey)).saved);
    // A refusing service quotes the key it was sent, as real ones do.
    answerChatCompletions(
        server, jsonResponse(401, ("{\"error\":\"Incorrect API key provided: " + languageModelKey + "\"}").toUtf8()));
    answerDeepL(server, jsonResponse(403, ("{\"message\":\"Wrong key " + deepLKey + "\"}").toUtf8()));

    // The first dictation takes the model's route and the second the translator's, so both keys
    // are sent and both refusals are handled.
    dictate(profile("en", "auto", true), "first dictation");
    dictate(profile("en", "de", false), "second dictation");
    // Settings are written in the background; reading the file earlier could miss the latest
    // content.
    defaults.waitForWrites();

    ASSERT_EQ(server.requests().size(), 2u);
    // Proves that both keys were really in use. Without this, their absence from the log would
    // show nothing.
    EXPECT_EQ(header(server.requests()[0], "Authorization"), "Bearer " + languageModelKey.toUtf8());
    EXPECT_EQ(header(server.requests()[1], "Authorization"), "DeepL-Auth-Key " + deepLKey.toUtf8());
    EXPECT_TRUE(log.contains("[Murmelink][DeepL] HTTP 403"));

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // An empty or unrelated file would pass the search for keys trivially, so the file must first
    // be shown to hold settings.
    EXPECT_TRUE(written.contains("llmProvider")) << "the settings file holds the service's choice";
    const QString everythingLogged = log.lines().join('\n');
    // Each key is looked for in both places, since an error reply that quotes a key could carry it
    // into either.
    for (const QString& key : {languageModelKey, deepLKey}) {
        EXPECT_FALSE(written.contains(key)) << key.toStdString();
        EXPECT_FALSE(everythingLogged.contains(key)) << key.toStdString();
    }
}

}  // namespace
