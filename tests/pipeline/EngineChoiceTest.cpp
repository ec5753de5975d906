/*
 * Checks how a profile and the global setting together decide which speech engine runs, whether it
 * translates live, whether the Whisper translation task is used, and what name is shown. The rules
 * are rows of a parameter table, each run through chooseEngine and compared field by field. The
 * tests after it cover the languages and locale in the result and the names used for display and
 * for the log.
 */
#include "pipeline/EngineChoice.h"

#include <gtest/gtest.h>

namespace {

using quillorna::EngineChoice;
using quillorna::Profile;
using quillorna::STTEngineType;

// Builds a profile from the four settings that the rules look at. An empty override means that the
// profile follows the global engine.
Profile profileWith(std::optional<STTEngineType> override, bool translateNatively, QString input, QString output)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("P");
    profile.engineOverride = override;
    profile.translateNatively = translateNatively;
    profile.inputLanguageCode = std::move(input);
    profile.outputLanguageCode = std::move(output);
    return profile;
}

// One rule with its input, the profile and the global engine, and the result expected for it. The
// rule text goes into the failure messages.
struct ChoiceCase {
    const char* rule;
    std::optional<Profile> profile;
    STTEngineType global;
    STTEngineType effective;
    bool realtimeTranslate;
    bool whisperTranslateTask;
    QString displayName;
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// ChoiceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.rule;
}

using T = STTEngineType;

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and the instantiation
// below both use.
class EngineChoiceTable : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(EngineChoiceTable, ChoosesEngineTranslationAndWhisperTask)
{
    const ChoiceCase& c = GetParam();
    const EngineChoice choice = quillorna::chooseEngine(c.profile, c.global);
    EXPECT_EQ(choice.effectiveType, c.effective) << c.rule;
    EXPECT_EQ(choice.realtimeTranslate, c.realtimeTranslate) << c.rule;
    EXPECT_EQ(choice.whisperTranslateTask, c.whisperTranslateTask) << c.rule;
    EXPECT_EQ(choice.displayName, c.displayName) << c.rule;
    // The cloud flag is worked out from the expected engine, so the rows need not state it. A new
    // engine that streams to a service has to be added here.
    const bool streamsToAService
        = c.effective == T::openAIRealtime || c.effective == T::deepgram || c.effective == T::elevenLabsScribe;
    EXPECT_EQ(choice.isCloud, streamsToAService) << c.rule;
}

// Live translation needs the realtime engine, the profile's consent and a written language that is
// neither empty nor "auto". The first two letters are compared with their case: "pt-BR" to "pt-BR"
// stays untranslated, while "EN" to "en" translates. The Whisper task differs: it ignores the
// consent, accepts English alone as its target, treats "EN" as English and refuses "auto" as the
// spoken language, which live translation accepts. The shown name changes when live translation is
// on.
INSTANTIATE_TEST_SUITE_P(Cases, EngineChoiceTable,
    ::testing::Values(ChoiceCase {"no profile uses the global engine", std::nullopt, T::deepgram, T::deepgram, false,
                          false, "Deepgram Nova-3"},
        ChoiceCase {"no profile never translates live", std::nullopt, T::openAIRealtime, T::openAIRealtime, false,
            false, "OpenAI Realtime (cloud)"},
        ChoiceCase {"an override wins over the global engine", profileWith(T::parakeet, true, "de", "en"),
            T::appleSpeech, T::parakeet, false, false, "NVIDIA Parakeet TDT"},
        ChoiceCase {"same first two letters do not translate", profileWith(T::openAIRealtime, true, "pt-BR", "pt-BR"),
            T::appleSpeech, T::openAIRealtime, false, false, "OpenAI Realtime (cloud)"},
        ChoiceCase {"spoken auto translates live", profileWith(T::openAIRealtime, true, "auto", "fr"), T::appleSpeech,
            T::openAIRealtime, true, false, "OpenAI Realtime Translate"},
        ChoiceCase {"letter case differs, so it translates", profileWith(T::openAIRealtime, true, "EN", "en"),
            T::appleSpeech, T::openAIRealtime, true, false, "OpenAI Realtime Translate"},
        ChoiceCase {"an empty written language never translates", profileWith(T::openAIRealtime, true, "de", ""),
            T::appleSpeech, T::openAIRealtime, false, false, "OpenAI Realtime (cloud)"},
        ChoiceCase {"written auto never translates", profileWith(T::openAIRealtime, true, "de", "auto"), T::appleSpeech,
            T::openAIRealtime, false, false, "OpenAI Realtime (cloud)"},
        ChoiceCase {"live translation needs the profile's consent", profileWith(T::openAIRealtime, false, "de", "en"),
            T::appleSpeech, T::openAIRealtime, false, false, "OpenAI Realtime (cloud)"},
        ChoiceCase {"whisper translates German into English", profileWith(std::nullopt, false, "de", "en"), T::whisper,
            T::whisper, false, true, "Whisper (local, offline)"},
        ChoiceCase {"whisper does not translate English", profileWith(std::nullopt, false, "en", "en"), T::whisper,
            T::whisper, false, false, "Whisper (local, offline)"},
        ChoiceCase {"whisper does not translate upper-case English", profileWith(std::nullopt, false, "EN", "en"),
            T::whisper, T::whisper, false, false, "Whisper (local, offline)"},
        ChoiceCase {"whisper does not translate unknown speech", profileWith(std::nullopt, false, "auto", "en"),
            T::whisper, T::whisper, false, false, "Whisper (local, offline)"},
        ChoiceCase {"whisper translates only into English", profileWith(std::nullopt, false, "fr", "de"), T::whisper,
            T::whisper, false, false, "Whisper (local, offline)"},
        ChoiceCase {"the whisper task needs the whisper engine", profileWith(T::appleSpeech, false, "de", "en"),
            T::whisper, T::appleSpeech, false, false, "Built-in (PocketSphinx)"}));

TEST(EngineChoice, LanguagesAndLocale)
{
    // Without a profile the spoken language is left open, the written one is English, and the
    // locale is the application's default.
    const EngineChoice withoutProfile = quillorna::chooseEngine(std::nullopt, T::appleSpeech);
    EXPECT_EQ(withoutProfile.input, "auto");
    EXPECT_EQ(withoutProfile.output, "en");
    EXPECT_EQ(withoutProfile.locale, QLocale());

    // Two letters are enough to compare languages, but the locale is built from the whole code, so
    // the region must not be lost on the way: "pt-BR" has to give Brazil.
    const EngineChoice brazilian
        = quillorna::chooseEngine(profileWith(std::nullopt, false, "pt-BR", "pt-BR"), T::appleSpeech);
    EXPECT_EQ(brazilian.locale.language(), QLocale::Portuguese);
    EXPECT_EQ(brazilian.locale.territory(), QLocale::Brazil);
}

// Log names equal display names except for one engine, whose log name stays put although the shown
// name says what really runs. Changing one of the two must not change the other by accident.
TEST(EngineChoice, DisplayNamesSayWhatRunsAndLogLinesKeepTheirNames)
{
    const std::vector<std::pair<STTEngineType, QString>> names = {
        {T::appleSpeech, "Built-in (PocketSphinx)"},
        {T::whisper, "Whisper (local, offline)"},
        {T::parakeet, "NVIDIA Parakeet TDT"},
        {T::parakeetRealtime, "Parakeet Live (English)"},
        {T::openAIRealtime, "OpenAI Realtime (cloud)"},
        {T::deepgram, "Deepgram Nova-3"},
        {T::elevenLabsScribe, "ElevenLabs Scribe v2 Realtime"},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(quillorna::displayName(type), name);
        // The exception is written into the expectation, so a second engine with a differing log
        // name would fail here until it is added.
        EXPECT_EQ(quillorna::logName(type), type == T::appleSpeech ? QStringLiteral("Apple Speech") : name);
    }
}

}  // namespace
