/*
 * Runs whole dictations through a real manager with faked services, and checks which road the text
 * takes after the stop: a language model rewrite, a translation, or delivery as it was spoken. A
 * profile is put in place, a dictation is started, the engine is given the text it will return,
 * and the stop carries that text through cleaning, rewriting or translating to the delivery. The
 * outcome is read from what the fakes recorded and from the log, the status texts and the
 * statistics. The last tests skip the dictation and ask the manager directly for its instruction
 * and overlay texts.
 */
#include "DictationManagerFixture.h"

namespace {

using testing_support::DictationManagerFixture;

// One dictation whose engine returns `text` at the stop, with the given profile.
class DeliveryRoadTest : public DictationManagerFixture
{
protected:
    // The order matters: the manager matches the profile at the start and keeps it for the whole
    // dictation, so it must be in place first. The text is needed only when the engine is stopped,
    // so it can be set in between.
    void dictate(const std::optional<quillorna::Profile>& profile, const QString& text)
    {
        profiles->profile = profile;
        startAndSettle();
        engineInUse()->stopResult = text;
        stopAndSettle();
    }
    // Callers of dictate() must leave the selected engine at its default, since this is the engine
    // that gets the text.
    testing_support::FakePlainEngine* engineInUse() { return appleSpeech; }
};

// One row of the table below. Rows are filled by position, so a new or moved field means changing
// every row. The expected log lines must be present, but other lines may be there too.
struct RoadCase {
    const char* rule;
    QString input;
    QString output;
    bool aiPostProcessing;
    // No value means no key is stored, which sends the translation to the system instead of DeepL.
    std::optional<QString> deepLKey;
    // No value stands for a service that gave no answer. A blank string is a separate case that
    // must end the same way.
    std::optional<QString> deepLResult;
    QString delivered;
    int languageModelRequests;
    int deepLRequests;
    QStringList expectedLines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoadCase. With it a failing row is named by its rule instead of by a dump of its bytes.
void PrintTo(const RoadCase& c, std::ostream* out)
{
    *out << c.rule;
}

class DeliveryRoadTable : public DeliveryRoadTest, public ::testing::WithParamInterface<RoadCase>
{
};

// Each row gets a fresh fixture, so request counts start at zero and no row depends on another.
TEST_P(DeliveryRoadTable, ChoosesLanguageModelTranslationOrNeither)
{
    const RoadCase& c = GetParam();
    auto profile = makeProfile("P", c.input, c.output);
    profile.aiPostProcessing = c.aiPostProcessing;
    translator.deepLKey = c.deepLKey;
    translator.deepLResult = c.deepLResult;
    // The double space and the tag make every row check the cleaning as well: what is left is
    // "hello world", and that is also the text delivered when nothing rewrites or translates it.
    dictate(profile, "hello  world [Music]");

    EXPECT_EQ(delivery.inserted, QStringList {c.delivered}) << c.rule;
    // The cast avoids comparing a signed with an unsigned number; the DeepL list is a Qt list,
    // whose size is signed already.
    EXPECT_EQ(int(languageModel.requests.size()), c.languageModelRequests) << c.rule;
    EXPECT_EQ(translator.deepLRequests.size(), c.deepLRequests) << c.rule;
    for (const QString& line : c.expectedLines) {
        EXPECT_TRUE(log.contains(line)) << c.rule << ": missing " << line.toStdString();
    }
}

// Expected by the two rows where en to de ends without any translation: DeepL gave no answer, or
// there was no key to ask it with.
const QString nilLineEnDe = "[Murmelink] Translation en → de returned nil — delivering source";

// Rows that must not translate still carry a key and the answer "x". A wrong turn would therefore
// show twice, as a DeepL request too many and as "x" in the delivery. In the first row the model
// wins although the key is there, so the text is the fake model's "rewritten", with one model
// request and no DeepL request.
INSTANTIATE_TEST_SUITE_P(Cases, DeliveryRoadTable,
    ::testing::Values(RoadCase {"post-processing sends one request and no translation", "en", "fr", true, "k", "x",
                          "rewritten", 1, 0, {}},
        RoadCase {"written auto is never translated", "en", "auto", false, "k", "x", "hello world", 0, 0, {}},
        RoadCase {"spoken auto is never translated without the model", "auto", "de", false, "k", "x", "hello world", 0,
            0, {}},
        RoadCase {"a language DeepL may not take is delivered as spoken", "en", "sv-SE", false, "k", "x", "hello world",
            0, 0,
            {"[Murmelink] Apple Translation does not support sv-SE — delivering source. Enable AI Post-Processing "
             "on this profile to translate."}},
        RoadCase {"a code outside the list is not translated", "pt-BR", "PT", false, "k", "x", "hello world", 0, 0,
            {"[Murmelink] Apple Translation does not support PT — delivering source. Enable AI Post-Processing "
             "on this profile to translate."}},
        RoadCase {"the same language twice sends nothing", "en", "en", false, "k", "x", "hello world", 0, 0,
            {"[Murmelink] Translation en → en returned nil — delivering source"}},
        RoadCase {"DeepL translates", "en", "de", false, "k", "Hallo Welt", "Hallo Welt", 0, 1, {}},
        RoadCase {"DeepL without answer falls back and the source is delivered", "en", "de", false, "k", std::nullopt,
            "hello world", 0, 1,
            {"[Murmelink][DeepL] Falling back to Apple Translation", "[Murmelink] Translation requires macOS 26.0+",
                nilLineEnDe}},
        RoadCase {"a blank DeepL answer is no answer", "en", "de", false, "k", "  ", "hello world", 0, 1,
            {"[Murmelink][DeepL] Falling back to Apple Translation"}},
        RoadCase {"without a DeepL key the system translation is asked", "en", "de", false, std::nullopt, std::nullopt,
            "hello world", 0, 0, {"[Murmelink] Translation requires macOS 26.0+", nilLineEnDe}}));

// The status line names the language in full, while the overlay gets the shorter text without it.
TEST_F(DeliveryRoadTest, TranslationStatusNamesTheWrittenLanguage)
{
    translator.deepLKey = QStringLiteral("k");
    translator.deepLResult = QStringLiteral("Hallo");
    dictate(makeProfile("P", "en", "de"), "hello");
    EXPECT_TRUE(statuses.contains("Translating to German..."));
    EXPECT_TRUE(overlay->calls.contains("update Translating..."));
    // The fake notes a request as text, spoken language, written language and key, joined by bars.
    EXPECT_EQ(translator.deepLRequests, QStringList {"hello|en|de|k"});
}

// With English as the written language Whisper does the translation itself, so what it returns is
// already in the target language. The key is set so that a second translation would leave a
// request behind.
TEST_F(DeliveryRoadTest, WhisperThatTranslatedIntoEnglishIsNotTranslatedAgain)
{
    translator.deepLKey = QStringLiteral("k");
    profiles->profile = makeProfile("P", "de", "en");
    // Also when the user picks another engine while the dictation runs: it stays Whisper's.
    for (const bool engineChangedMeanwhile : {false, true}) {
        SCOPED_TRACE(engineChangedMeanwhile ? "engine changed meanwhile" : "same engine");
        // Both rounds share one fixture, so the first round's delivery has to go. The DeepL list
        // is not cleared because it must stay empty throughout.
        delivery.inserted.clear();
        settings.setSelectedEngine(T::whisper);
        startAndSettle();
        EXPECT_TRUE(whisper->useTranslateTask);
        if (engineChangedMeanwhile) {
            // The selection changes after the start and before the stop. The text must still come
            // from Whisper and still count as translated, so the manager may not look up the
            // selected engine again at the stop.
            settings.setSelectedEngine(T::appleSpeech);
        }
        whisper->stopResult = QStringLiteral("translated by whisper");
        stopAndSettle();
        EXPECT_TRUE(translator.deepLRequests.isEmpty());
        EXPECT_EQ(delivery.inserted, QStringList {"translated by whisper"});
    }
}

// Checks the whole content of the request: cleaned text, both languages, the preset's instruction
// and the glossary. The model gets both languages because it does the translating too when it is
// switched on.
TEST_F(DeliveryRoadTest, LanguageModelRequestCarriesInstructionLanguagesAndVocabulary)
{
    quillorna::GlossaryEntry entry;
    entry.id = QUuid::createUuid();
    entry.canonical = QStringLiteral("Quillorna");
    entry.aliases = {QStringLiteral("quill orna")};
    settings.setGlossary({entry});
    auto profile = makeProfile("P", "de", "en");
    profile.aiPostProcessing = true;
    profile.aiPreset = quillorna::AIPreset::bulletPoints;
    dictate(profile, "eins zwei [BLANK_AUDIO]");
    ASSERT_EQ(languageModel.requests.size(), 1u);
    const auto& request = languageModel.requests[0];
    EXPECT_EQ(request.text, "eins zwei");
    EXPECT_EQ(request.inputLanguage, "de");
    EXPECT_EQ(request.outputLanguage, "en");
    EXPECT_EQ(request.instruction, "Restructure into clear, organized bullet points.");
    EXPECT_FALSE(request.skipTranslation);
    ASSERT_EQ(request.glossary.size(), 1);
    EXPECT_EQ(request.glossary[0].canonical, "Quillorna");
    // Cut from "Stopping..." on, so that the loading and listening texts before it don't matter.
    // No "Translating" text may appear between the model's work and the delivery.
    EXPECT_EQ(statuses.mid(statuses.indexOf("Stopping...")),
        (QStringList {"Stopping...", "AI processing...", "Delivered", "Ready"}));
    EXPECT_EQ(stats.totalAIProcessed(), 1);
}

// A reply made only of white space counts as a failure, just like an error from the service. In
// both cases the cleaned text goes out, so "raw  text" arrives as "raw text".
TEST_F(DeliveryRoadTest, ALanguageModelFailureOrBlankReplyDeliversTheCleanedText)
{
    struct Case {
        const char* name;
        std::optional<QString> error;
        QString reply;
        QString failure;
    };
    const Case cases[] = {
        {"failure", QStringLiteral("The service answered 500."), QString(),
            QStringLiteral("The service answered 500.")},
        {"blank reply", std::nullopt, QStringLiteral(" \n "),
            QStringLiteral("The language model returned an empty reply.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        languageModel.error = c.error;
        languageModel.reply = c.reply;
        delivery.inserted.clear();
        statuses.clear();
        // Statuses, log and deliveries are compared per case, so each one starts empty. The
        // statistics are left to add up and are checked after the loop.
        log.clear();
        auto profile = makeProfile("P", "en", "de");
        profile.aiPostProcessing = true;
        // A key is there on purpose: falling back to DeepL after the model failed would be
        // possible, and must not happen.
        translator.deepLKey = QStringLiteral("k");
        dictate(profile, "raw  text");
        EXPECT_EQ(delivery.inserted, QStringList {"raw text"});
        EXPECT_TRUE(statuses.contains("AI error, delivering raw text"));
        EXPECT_TRUE(translator.deepLRequests.isEmpty()) << "no translation follows the language model";
        EXPECT_EQ(log.linesStartingWith("[Murmelink] LLM post-processing failed: "),
            QStringList {"[Murmelink] LLM post-processing failed: " + c.failure});
    }
    // Two dictations were delivered, one per case, but neither counts as processed by the model
    // because it contributed no text.
    EXPECT_EQ(stats.totalSessions(), 2);
    EXPECT_EQ(stats.totalAIProcessed(), 0);
}

// Covers two places where an exception could swallow the text: the translation request and the
// engine's stop. Each has its own fallback, the source text and the last partial result.
TEST_F(DeliveryRoadTest, AServiceThatThrowsInsteadOfAnsweringNeverLosesTheDictation)
{
    translator.deepLKey = QStringLiteral("k");
    translator.deepLError = QStringLiteral("The connection was reset.");
    dictate(makeProfile("P", "en", "de"), "hello world");
    EXPECT_TRUE(log.contains("[Murmelink][DeepL] Falling back to Apple Translation"));
    EXPECT_EQ(delivery.inserted, QStringList {"hello world"}) << "delivered in the spoken language";

    startAndSettle();
    appleSpeech->emitResult("words so far", false);
    settle();
    appleSpeech->stopError = QStringLiteral("The recognizer crashed.");
    // Without a profile the second dictation has no translation, so only the engine's failure is
    // tested here.
    profiles->profile.reset();
    stopAndSettle();
    // The first dictation's text is still in the list, hence the last entry.
    EXPECT_EQ(delivery.inserted.last(), "words so far");
    EXPECT_EQ(manager->statusText(), "Ready");
    EXPECT_FALSE(manager->isDictating());
}

// Cleaning leaves an empty text here. That ends the dictation with its own overlay message and
// without counting a session.
TEST_F(DeliveryRoadTest, OnlyTagsLeftMeansNothingToDeliver)
{
    dictate(std::nullopt, "[BLANK_AUDIO]");
    EXPECT_TRUE(delivery.inserted.isEmpty());
    EXPECT_TRUE(overlay->finishes().contains("finish Nothing to deliver processing 1"));
    EXPECT_EQ(stats.totalSessions(), 0);
    EXPECT_EQ(manager->statusText(), "Ready");
}

// Here the engine ends the dictation by itself and no stop follows. The status must still get back
// to "Ready" although there was no delivery to lead it there.
TEST_F(DeliveryRoadTest, OnlyTagsFromALocalEnginesOwnFinalResultEndsAtReadyNotProcessing)
{
    startAndSettle();
    appleSpeech->emitResult("[BLANK_AUDIO]", true);
    settle();
    EXPECT_FALSE(manager->isDictating());
    EXPECT_TRUE(delivery.inserted.isEmpty());
    EXPECT_EQ(manager->statusText(), "Ready");
}

// A paste that could not reach its target is still a finished dictation: it counts as a session,
// and the last dictation remembers that the text is on the clipboard.
TEST_F(DeliveryRoadTest, TextLeftOnTheClipboardSaysSoAndStillCounts)
{
    delivery.leaveOnClipboard = true;
    dictate(std::nullopt, "hello");
    EXPECT_TRUE(log.contains("[Murmelink][deliver] .copiedToClipboard — target activation failed, text in clipboard"));
    EXPECT_TRUE(overlay->finishes().contains("finish Copied to clipboard — paste with Ctrl+V processing 2.5"));
    EXPECT_EQ(stats.totalSessions(), 1);
    settle();
    EXPECT_EQ(lastDictation.lastDeliveryStatus(), quillorna::DeliveryStatus::copiedToClipboard);
}

TEST_F(DeliveryRoadTest, KeepInClipboardLeavesTheDictationOnTheClipboardAfterAPaste)
{
    settings.setKeepInClipboard(true);
    dictate(std::nullopt, "keep me");
    EXPECT_EQ(delivery.clipboard, "keep me");
    settle();
    EXPECT_EQ(lastDictation.lastTranscribed(), QStringLiteral("keep me"));
    EXPECT_EQ(lastDictation.lastDeliveryStatus(), quillorna::DeliveryStatus::delivered);
    // The test sets no target, so the log line shows nil.
    EXPECT_TRUE(log.contains("[Murmelink][deliver] attempting insertText into target=nil"));
}

// Walks down the order of precedence by changing one profile step by step, so each expectation
// builds on the fields set before it.
TEST_F(DeliveryRoadTest, AiInstructionPrefersBuiltInThenCustomPresetThenTonePrompt)
{
    quillorna::CustomPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Pirate");
    preset.promptText = QStringLiteral("Talk like a pirate.");
    settings.setCustomPresets({preset});

    auto profile = makeProfile("P");
    profile.tonePrompt = QStringLiteral("Be brief.");
    EXPECT_EQ(manager->aiInstruction(std::nullopt), "");
    EXPECT_EQ(manager->aiInstruction(profile), "Be brief.") << "no preset behaves like custom";
    profile.aiPreset = quillorna::AIPreset::professional;
    // Both a built-in preset and a custom one are set now; the built-in one has to win.
    profile.customPresetID = preset.id;
    EXPECT_EQ(manager->aiInstruction(profile),
        "Rephrase in a professional, polished tone suitable for business communication.");
    profile.aiPreset = quillorna::AIPreset::custom;
    EXPECT_EQ(manager->aiInstruction(profile), "Talk like a pirate.");
    // A fresh id matches no stored preset, just as when the preset was deleted.
    profile.customPresetID = QUuid::createUuid();
    EXPECT_EQ(manager->aiInstruction(profile), "Be brief.") << "a deleted preset falls back to the tone prompt";
}

// Differs from having no profile at all, which gives an empty instruction.
TEST_F(DeliveryRoadTest, ANewProfileIsRewrittenWithTheCleanAndCorrectInstructionItsPageShows)
{
    // No preset and no instruction of its own: what every new profile has.
    const auto profile = makeProfile("New");
    EXPECT_EQ(manager->aiInstruction(profile),
        "Fix grammar, punctuation, and remove filler words. Keep the original meaning and tone.");
}

// The line appears only when there is a written language to name. A code without a known name is
// shown as it is, so "xx" gives "→ xx".
TEST_F(DeliveryRoadTest, OverlayLanguageLine)
{
    EXPECT_FALSE(quillorna::DictationManager::overlayLanguageInfo(std::nullopt).has_value());
    EXPECT_FALSE(quillorna::DictationManager::overlayLanguageInfo(makeProfile("P", "en", "auto")).has_value());
    EXPECT_EQ(quillorna::DictationManager::overlayLanguageInfo(makeProfile("P", "en", "zh-CN")),
        QStringLiteral("→ Chinese (Simplified)"));
    EXPECT_EQ(quillorna::DictationManager::overlayLanguageInfo(makeProfile("P", "en", "xx")), QStringLiteral("→ xx"));
}

}  // namespace
