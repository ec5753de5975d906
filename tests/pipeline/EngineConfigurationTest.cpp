/*
 * Runs a table of dictation starts and checks for each row which engine object started and what
 * was written to the engines. The test sets the global engine and, if the row asks for one, a
 * profile, then puts marker values into the fields a start may write. After one dictation start it
 * compares the engines with the row, those the row does not name included. That is how a write to
 * the wrong engine shows up, besides a missing one.
 */
#include "DictationManagerFixture.h"

#include <map>

namespace {

using testing_support::DictationManagerFixture;
using T = quillorna::STTEngineType;

// What the start of one dictation does to the engines: which object starts, which hints
// and target language it writes, Whisper's task, the locale and the announced name.
struct ConfigurationCase {
    const char* rule;
    // When false, the test ignores the override, the native translation flag and both languages of
    // the row.
    bool hasProfile;
    // Without a value the profile names no engine, and the global one decides.
    std::optional<T> engineOverride;
    bool translateNatively;
    QString input;
    QString output;
    T globalEngine;
    // Must be spelled exactly like a key of starts(). With an unknown name no engine counts as
    // chosen, and the row fails at the engine that did start.
    const char* startedEngine;
    // Hints that change; every other engine keeps the one it had.
    std::map<QString, QString> hints;
    // Without a value the target language must still hold the marker after the start.
    std::optional<QString> targetLanguage;
    bool whisperTranslateTask;
    // Empty: the current locale.
    QString localeName;
    QString loadingStatus;
};

// GoogleTest finds this overload by argument lookup and prints the rule for a row, where it would
// otherwise print raw bytes.
void PrintTo(const ConfigurationCase& c, std::ostream* out)
{
    *out << c.rule;
}

class EngineConfigurationTable : public DictationManagerFixture, public ::testing::WithParamInterface<ConfigurationCase>
{
protected:
    // The map holds pointers, so the test both writes the markers and reads the results through
    // it. The keys must match those in the rows' hints.
    std::map<QString, quillorna::LanguageHintedEngine*> hintedEngines()
    {
        return {{"whisper", whisper}, {"openAIRealtime", openAIRealtime}, {"openAITranslate", openAITranslate},
            {"deepgram", deepgram}};
    }
    // Start count and locale of each engine's last start.
    std::map<QString, std::pair<int, QLocale>> starts()
    {
        // The engines are of different classes; this lambda needs only the two members they share.
        // It copies their values, so starts() has to be called after the dictation has started.
        const auto of = [](const auto* engine) { return std::pair {engine->startCount, engine->lastLocale}; };
        return {{"appleSpeech", of(appleSpeech)}, {"whisper", of(whisper)}, {"parakeet", of(parakeet)},
            {"parakeetRealtime", of(parakeetRealtime)}, {"openAIRealtime", of(openAIRealtime)},
            {"openAITranslate", of(openAITranslate)}, {"deepgram", of(deepgram)}};
    }
};

// Must differ from every hint and target language in the table, or an unwanted write of that value
// would go unnoticed.
const QString untouched = QStringLiteral("untouched");

TEST_P(EngineConfigurationTable, StartsTheChosenEngineWithItsLanguageSettings)
{
    const ConfigurationCase& c = GetParam();
    settings.setSelectedEngine(c.globalEngine);
    // Set in all rows, so the Deepgram row can show that the announced name stays Nova-3 with
    // nova2 chosen.
    settings.setSelectedDeepgramModel(quillorna::DeepgramModel::nova2);
    if (c.hasProfile) {
        auto profile = makeProfile("P", c.input, c.output);
        profile.engineOverride = c.engineOverride;
        profile.translateNatively = c.translateNatively;
        profiles->profile = profile;
    }
    for (auto& [name, engine] : hintedEngines()) {
        engine->inputLanguageHint = untouched;
    }
    openAITranslate->targetLanguage = untouched;
    // Starts as the opposite of the expected value. A row that expects false therefore passes only
    // if the start really switches the task off.
    whisper->useTranslateTask = !c.whisperTranslateTask;

    startAndSettle();

    // An empty name must not reach the QLocale constructor that takes a name, which would give the
    // C locale and not the current one.
    const QLocale expectedLocale = c.localeName.isEmpty() ? QLocale() : QLocale(c.localeName);
    for (const auto& [name, start] : starts()) {
        const bool chosen = name == c.startedEngine;
        EXPECT_EQ(start.first, chosen ? 1 : 0) << c.rule << ": starts of " << name.toStdString();
        // Only the chosen engine has been started, so only its last locale means anything.
        if (chosen) {
            EXPECT_EQ(start.second, expectedLocale) << c.rule;
        }
    }
    for (auto& [name, engine] : hintedEngines()) {
        const auto expected = c.hints.find(name);
        EXPECT_EQ(engine->inputLanguageHint, expected == c.hints.end() ? untouched : expected->second)
            << c.rule << ": hint of " << name.toStdString();
    }
    EXPECT_EQ(openAITranslate->targetLanguage, c.targetLanguage.value_or(untouched)) << c.rule;
    EXPECT_EQ(whisper->useTranslateTask, c.whisperTranslateTask) << c.rule;
    EXPECT_EQ(statuses.first(), c.loadingStatus) << c.rule;
}

// An example is the row with global engine openAIRealtime, no override, and "en" into "pt-BR" with
// native translation. The languages differ, so openAITranslate starts; its hint is "en", its
// target "pt", and the locale "en". With "pt-BR" on both sides openAIRealtime starts instead, and
// its hint keeps the full "pt-BR".
INSTANTIATE_TEST_SUITE_P(Cases, EngineConfigurationTable,
    ::testing::Values(ConfigurationCase {"a Parakeet override with live translation transcribes without any hint", true,
                          T::parakeet, true, "de", "en", T::appleSpeech, "parakeet", {}, std::nullopt, false, "de",
                          "Loading NVIDIA Parakeet TDT..."},
        ConfigurationCase {"the same language twice does not translate and the hint is the code as stored", true,
            T::openAIRealtime, true, "pt-BR", "pt-BR", T::appleSpeech, "openAIRealtime", {{"openAIRealtime", "pt-BR"}},
            std::nullopt, false, "pt-BR", "Loading OpenAI Realtime (cloud)..."},
        ConfigurationCase {"spoken auto into French runs the translation engine", true, T::openAIRealtime, true, "auto",
            "fr", T::appleSpeech, "openAITranslate", {{"openAITranslate", "auto"}}, QStringLiteral("fr"), false, "",
            "Loading OpenAI Realtime Translate..."},
        ConfigurationCase {"letter case makes EN and en differ", true, T::openAIRealtime, true, "EN", "en",
            T::appleSpeech, "openAITranslate", {{"openAITranslate", "EN"}}, QStringLiteral("en"), false, "EN",
            "Loading OpenAI Realtime Translate..."},
        ConfigurationCase {"the target is the first two letters of the written language", true, std::nullopt, true,
            "en", "pt-BR", T::openAIRealtime, "openAITranslate", {{"openAITranslate", "en"}}, QStringLiteral("pt"),
            false, "en", "Loading OpenAI Realtime Translate..."},
        ConfigurationCase {"an empty written language never selects the translation engine", true, T::openAIRealtime,
            true, "de", "", T::appleSpeech, "openAIRealtime", {{"openAIRealtime", "de"}}, std::nullopt, false, "de",
            "Loading OpenAI Realtime (cloud)..."},
        ConfigurationCase {"no profile: the global engine, hint auto, the current locale", false, std::nullopt, false,
            "", "", T::openAIRealtime, "openAIRealtime", {{"openAIRealtime", "auto"}}, std::nullopt, false, "",
            "Loading OpenAI Realtime (cloud)..."},
        ConfigurationCase {"Whisper translates German into English itself", true, std::nullopt, false, "de", "en",
            T::whisper, "whisper", {{"whisper", "de"}}, std::nullopt, true, "de",
            "Loading Whisper (local, offline)..."},
        ConfigurationCase {"Whisper's task is switched off at a start with another engine", true, T::appleSpeech, false,
            "de", "en", T::whisper, "appleSpeech", {}, std::nullopt, false, "de", "Loading Built-in (PocketSphinx)..."},
        ConfigurationCase {"Deepgram is announced as Nova-3 whatever model is chosen", true, std::nullopt, false, "fr",
            "auto", T::deepgram, "deepgram", {{"deepgram", "fr"}}, std::nullopt, false, "fr",
            "Loading Deepgram Nova-3..."},
        ConfigurationCase {"the streaming Parakeet gets no hint", true, T::parakeetRealtime, false, "en", "en",
            T::deepgram, "parakeetRealtime", {}, std::nullopt, false, "en", "Loading Parakeet Live (English)..."}));

}  // namespace
