/*
 * Checks the enums whose raw strings are written to the settings store. Typed tests run the same
 * rules over every enum in AllStoredEnums: distinct raw values, an exact round trip and a listing
 * in declaration order. Tables then pin actual spellings, because a renamed raw value could still
 * round-trip while no longer matching what users have stored. The last tests cover which engines
 * are cloud services and how the enums are read from JSON.
 */
#include "settings/EngineChoices.h"
#include "settings/AIPreset.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quillorna;

namespace {

// Holds no state; the template exists so that each enum type gets its own instance of the typed
// tests.
template <class E> class RawValueEnumTest : public ::testing::Test
{
};

using AllStoredEnums
    = ::testing::Types<STTEngineType, WhisperModelSize, ParakeetModelVersion, ParakeetRealtimeChunkSize, DeepgramModel,
        OpenAIRealtimeModel, ElevenLabsScribeModel, DictationMode, AppearanceMode, AIPreset>;
// An enum takes part in the typed tests only by being in this list, so a new stored enum has to be
// added there.
TYPED_TEST_SUITE(RawValueEnumTest, AllStoredEnums);

// Case matters as well as spacing. For "v3" the upper-case "V3" must give nothing, whereas a raw
// value without lower-case letters equals its own upper-case form and must still parse.
TYPED_TEST(RawValueEnumTest, EveryCaseRoundTripsThroughItsOwnDistinctRawValue)
{
    QSet<QString> seen;
    for (const TypeParam value : allCases<TypeParam>()) {
        const QString raw = rawValue(value);
        EXPECT_FALSE(raw.isEmpty());
        // Two cases sharing one raw value would make reading ambiguous: one of them would come
        // back as the other after a restart.
        EXPECT_FALSE(seen.contains(raw)) << raw.toStdString();
        seen.insert(raw);
        EXPECT_EQ(fromRawValue<TypeParam>(raw), value) << raw.toStdString();
        // Only the exact spelling is a value.
        EXPECT_EQ(fromRawValue<TypeParam>(raw.toUpper()), raw.toUpper() == raw ? std::optional(value) : std::nullopt);
        EXPECT_EQ(fromRawValue<TypeParam>(QLatin1Char(' ') + raw), std::nullopt);
        EXPECT_EQ(fromRawValue<TypeParam>(raw + QLatin1Char(' ')), std::nullopt);
    }
    EXPECT_EQ(fromRawValue<TypeParam>(QString()), std::nullopt);
}

// Casting each case to its position requires enumerator values that run 0, 1, 2 and so on. An
// explicit value or a swapped pair in the list breaks this.
TYPED_TEST(RawValueEnumTest, CasesAreListedInDeclarationOrder)
{
    const auto cases = allCases<TypeParam>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
    }
}

// The expected case is held as an int, so one row type serves every enum; no value means that the
// text must be refused.
struct ParseCase {
    const char* text;
    std::optional<int> expected;
};

template <class E> void expectParses(const std::vector<ParseCase>& cases)
{
    for (const auto& [text, expected] : cases) {
        const auto parsed = fromRawValue<E>(QString::fromUtf8(text));
        // Keeps "not parsed" apart from the case numbered 0, which a plain int could not do.
        const std::optional<int> asInt = parsed ? std::optional(static_cast<int>(*parsed)) : std::nullopt;
        EXPECT_EQ(asInt, expected) << "\"" << text << "\"";
    }
}

// Each enum is tried with real raw values, and most also with near misses such as the C++ case
// name, other capitals or a missing unit.
TEST(EngineChoicesTest, MakingAValueFromAStringIsExactAndCaseSensitive)
{
    expectParses<STTEngineType>({
        {"apple_speech", int(STTEngineType::appleSpeech)},
        {"Apple_Speech", std::nullopt},
        {" apple_speech", std::nullopt},
        {"appleSpeech", std::nullopt},
        {"openai_realtime", int(STTEngineType::openAIRealtime)},
        {"elevenlabs_scribe", int(STTEngineType::elevenLabsScribe)},
    });
    // The hyphenated turbo spelling is refused here on purpose: translating it is the job of
    // settings loading, and the parser stays exact.
    expectParses<WhisperModelSize>({
        {"large-v3_turbo", int(WhisperModelSize::largeTurbo)},
        {"large-v3-turbo", std::nullopt},
        {"large", std::nullopt},
        {"large-v3", int(WhisperModelSize::large)},
    });
    expectParses<ParakeetRealtimeChunkSize>({
        {"160ms", int(ParakeetRealtimeChunkSize::ms160)},
        {"320ms", int(ParakeetRealtimeChunkSize::ms320)},
        {"160", std::nullopt},
        {"160 ms", std::nullopt},
    });
    expectParses<DeepgramModel>({{"nova-2", int(DeepgramModel::nova2)}, {"nova2", std::nullopt}});
    expectParses<OpenAIRealtimeModel>({
        {"gpt-4o-mini-transcribe", int(OpenAIRealtimeModel::miniTranscribe)},
        {"gpt-4o-transcribe", int(OpenAIRealtimeModel::transcribe)},
        {"gpt-realtime-whisper", int(OpenAIRealtimeModel::whisperStreaming)},
    });
    expectParses<DictationMode>({{"hold_to_talk", int(DictationMode::holdToTalk)}, {"holdToTalk", std::nullopt}});
    expectParses<AppearanceMode>({{"dark", int(AppearanceMode::dark)}, {"Dark", std::nullopt}});
    expectParses<AIPreset>({
        {"clean_correct", int(AIPreset::cleanCorrect)},
        {"cleanCorrect", std::nullopt},
        {"qa_format", int(AIPreset::qaFormat)},
        {"custom", int(AIPreset::custom)},
    });
}

TEST(EngineChoicesTest, ListsOfAllCasesBeginWithTheFirstDeclaredCase)
{
    EXPECT_EQ(allCases<STTEngineType>().front(), STTEngineType::appleSpeech);
    EXPECT_EQ(allCases<WhisperModelSize>().front(), WhisperModelSize::tiny);
    EXPECT_EQ(allCases<ParakeetModelVersion>().front(), ParakeetModelVersion::v2);
    EXPECT_EQ(allCases<ParakeetRealtimeChunkSize>().front(), ParakeetRealtimeChunkSize::ms160);
    EXPECT_EQ(allCases<DeepgramModel>().front(), DeepgramModel::nova3);
    EXPECT_EQ(allCases<OpenAIRealtimeModel>().front(), OpenAIRealtimeModel::miniTranscribe);
    EXPECT_EQ(allCases<ElevenLabsScribeModel>().front(), ElevenLabsScribeModel::scribeV2Realtime);
    EXPECT_EQ(allCases<DictationMode>().front(), DictationMode::toggle);
    // The pinned sizes also notice a case missing from the end of a list, which comparing
    // positions cannot show.
    EXPECT_EQ(allCases<AIPreset>().size(), 9u);
    EXPECT_EQ(allCases<STTEngineType>().size(), 7u);
    EXPECT_EQ(rawValue(WhisperModelSize::largeTurbo), QStringLiteral("large-v3_turbo"));
}

// Lists all seven engines, so the local ones are checked as firmly as the cloud ones.
TEST(EngineChoicesTest, OnlyTheThreeStreamingServicesAreCloudEngines)
{
    const std::vector<std::pair<STTEngineType, bool>> cases {
        {STTEngineType::appleSpeech, false},
        {STTEngineType::whisper, false},
        {STTEngineType::parakeet, false},
        {STTEngineType::parakeetRealtime, false},
        {STTEngineType::openAIRealtime, true},
        {STTEngineType::deepgram, true},
        {STTEngineType::elevenLabsScribe, true},
    };
    for (const auto& [engine, cloud] : cases) {
        EXPECT_EQ(isCloud(engine), cloud) << rawValue(engine).toStdString();
    }
}

TEST(EngineChoicesTest, JsonStringDecodingAcceptsOnlyRawValues)
{
    // Checked at compile time: giving this enum JSON support, or taking it from the three below,
    // stops the build.
    static_assert(!JsonRawValueEnum<DictationMode>, "the shortcut mode is only ever stored as its raw string");
    static_assert(JsonRawValueEnum<STTEngineType> && JsonRawValueEnum<AIPreset> && JsonRawValueEnum<AppearanceMode>);

    EXPECT_EQ(toJson(STTEngineType::whisper), QJsonValue(QStringLiteral("whisper")));
    const auto whisper = enumFromJson<STTEngineType>(QJsonValue(QStringLiteral("whisper")));
    ASSERT_TRUE(whisper);
    EXPECT_EQ(*whisper, STTEngineType::whisper);

    const auto capitalised = enumFromJson<STTEngineType>(QJsonValue(QStringLiteral("Whisper")));
    ASSERT_FALSE(capitalised);
    // The error has to quote the text it found and name an accepted value, so that a log line is
    // enough to see what is wrong.
    EXPECT_TRUE(capitalised.error().description().contains(QStringLiteral("\"Whisper\"")));
    EXPECT_TRUE(capitalised.error().description().contains(QStringLiteral("apple_speech")));

    // A number is not taken as a case index, and null is an error here and not an absent value.
    EXPECT_FALSE(enumFromJson<AIPreset>(QJsonValue(3)));
    EXPECT_FALSE(enumFromJson<AppearanceMode>(QJsonValue(QJsonValue::Null)));
}

}  // namespace
