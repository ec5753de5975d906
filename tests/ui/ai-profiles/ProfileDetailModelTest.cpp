// What the profile editor says about engine, languages and translation, and its writes.

#include "ProfileEditingFixture.h"

#include "support/FakeDictationCollaborators.h"
#include "ui/ai-profiles/ProfileDetailModel.h"

#include "support/QtPrinters.h"

namespace {

using profile_editing_test::ProfileEditingFixture;
using quillorna::ProfileDetailModel;
using quillorna::STTEngineType;
using PathTone = ProfileDetailModel::PathTone;

const QString deepLText = QStringLiteral("Translation uses DeepL (your key is configured in the AI & Language tab). "
                                         "Fast, high quality, works on any Linux desktop.");
const QString noDeepLText = QStringLiteral("Linux has no built-in translation. Add a DeepL API key in the AI & "
                                           "Language tab to translate without AI post-processing.");
// The backend label when neither a DeepL key nor the live path applies.
const QString asSpoken = QStringLiteral("None (delivered as spoken)");
const QString aiOnlyText = QStringLiteral(
    "This language requires AI post-processing — enable it below and configure an API key in the AI & Language tab.");

// The model works on the fixture's first profile and asks the fake translator whether a DeepL key
// exists. The translator is declared before the model because the model is constructed with it.
class ProfileDetailModelTest : public ProfileEditingFixture
{
protected:
    // Applies a change to the stored profile without going through the model, then zeroes the
    // count so that this preparation is not taken for one of the model's writes.
    void edit(const std::function<void(quillorna::Profile&)>& change)
    {
        binding().update([&](quillorna::Profile& profile) {
            change(profile);
            return true;
        });
        profileWrites = 0;
    }

    testing_support::FakeTranslator translator;
    ProfileDetailModel model {binding(), translator};
};

TEST_F(ProfileDetailModelTest, TheTranslationPathAndBackendFollowTheOutputLanguageKeyAndLiveFlag)
{
    struct Case {
        const char* name;
        QString output;
        bool deepLKey;
        bool live;
        // Empty when the model has no sentence to show for the output language; the tone is then
        // not checked.
        std::optional<QString> path;
        PathTone tone;
        bool backendLine;
        QString backend;
        bool configured;
    };
    const QString same = QStringLiteral("Text will be output in the same language you speak. No translation.");
    // "auto" and "en" hide the backend line and the other codes show it. bg-BG needs AI even with
    // a key, so its path text stays a warning while the backend label still says DeepL. An unknown
    // code gives no path text at all. The live flag changes the label from DeepL to OpenAI
    // Realtime but leaves the path text as it was.
    const QList<Case> cases {
        {"auto", "auto", true, false, same, PathTone::secondary, false, "DeepL", true},
        {"en with DeepL", "en", true, false, deepLText, PathTone::success, false, "DeepL", true},
        {"en without", "en", false, false, noDeepLText, PathTone::secondary, false, asSpoken, false},
        {"bg-BG", "bg-BG", false, false, aiOnlyText, PathTone::warning, true, asSpoken, false},
        {"bg-BG with DeepL", "bg-BG", true, false, aiOnlyText, PathTone::warning, true, "DeepL", true},
        {"zh-CN", "zh-CN", true, false, deepLText, PathTone::success, true, "DeepL", true},
        {"unknown code", "xx-YY", false, false, std::nullopt, PathTone::secondary, true, asSpoken, false},
        {"live on OpenAI", "de", true, true, deepLText, PathTone::success, true, "OpenAI Realtime (live)", true},
    };
    // OpenAI Realtime is the engine for the whole table, so in each case the live flag alone
    // decides whether the live path is named.
    settings->setSelectedEngine(STTEngineType::openAIRealtime);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        translator.deepLKey = testCase.deepLKey ? std::optional<QString>("key:fx") : std::nullopt;
        edit([&](quillorna::Profile& profile) {
            profile.outputLanguageCode = testCase.output;
            profile.translateNatively = testCase.live;
        });
        const auto path = model.translationPath();
        // Turned into an optional text so that a missing path compares with nullopt instead of
        // being dereferenced.
        EXPECT_EQ(path ? std::optional(path->text) : std::nullopt, testCase.path);
        if (path) {
            EXPECT_EQ(path->tone, testCase.tone);
        }
        EXPECT_EQ(model.showsBackendLine(), testCase.backendLine);
        EXPECT_EQ(model.translationBackend().label, testCase.backend);
        EXPECT_EQ(model.translationBackend().configured, testCase.configured);
    }

    // The live flag names the live path only while OpenAI Realtime is the engine.
    translator.deepLKey.reset();
    // The profile still carries "de" and the live flag from the last case. With the key gone and
    // Deepgram overriding the global engine, no translation path is left.
    edit([](quillorna::Profile& profile) { profile.engineOverride = STTEngineType::deepgram; });
    EXPECT_EQ(model.translationBackend().label, asSpoken);
    EXPECT_FALSE(model.showsLiveTranslationToggle());
    // Hiding the toggle does not clear the flag, so the choice is still stored if the profile goes
    // back to OpenAI Realtime.
    EXPECT_TRUE(binding().profile()->translateNatively);
}

TEST_F(ProfileDetailModelTest, TheEngineChoiceWritesOnceAndNamesTheGlobalEngine)
{
    // The global engine is not part of the profile list, so the count is still 0 when the first
    // choice is made.
    settings->setSelectedEngine(STTEngineType::whisper);
    EXPECT_EQ(model.engineChoice(), QStringLiteral("global"));
    EXPECT_EQ(model.globalEngineRowText(), QStringLiteral("Use global setting (Whisper (local, offline))"));
    // Without an override there is nothing to explain, and the caption is empty.
    EXPECT_EQ(model.overrideCaption(), QString());
    EXPECT_EQ(model.effectiveEngine(), STTEngineType::whisper);

    model.setEngineChoice(QStringLiteral("openai_realtime"));
    EXPECT_EQ(profileWrites, 1);
    EXPECT_EQ(model.engineChoice(), QStringLiteral("openai_realtime"));
    EXPECT_EQ(model.overrideCaption(),
        QStringLiteral("This profile will use OpenAI Realtime (cloud) regardless of the global engine setting."));
    EXPECT_TRUE(model.showsLiveTranslationToggle());

    // Choosing the same engine again is written again: the setter does not compare with the stored
    // value, and the count goes to 2.
    model.setEngineChoice(QStringLiteral("openai_realtime"));
    EXPECT_EQ(profileWrites, 2);
    // An identifier that names no engine clears the override, so the profile falls back to the
    // global engine. It is still a write, the third.
    model.setEngineChoice(QStringLiteral("no_such_engine"));
    EXPECT_EQ(model.engineChoice(), QStringLiteral("global"));
    model.setEngineChoice(QStringLiteral("global"));
    // Four calls to setEngineChoice() make four writes, whether or not the stored value changed.
    EXPECT_EQ(profileWrites, 4);
    EXPECT_EQ(binding().profile()->engineOverride, std::nullopt);
}

TEST_F(ProfileDetailModelTest, TheInputCaptionNamesTheSpokenLanguageOrTheCode)
{
    // The caption uses the bare language name, so zh-CN reads "Chinese" without its variant. A
    // code with no known name is put into the sentence as it is.
    const QList<std::pair<QString, QString>> cases {
        {"auto",
            "The speech engine will auto-detect your language. Set a specific language for better accuracy on short "
            "dictations."},
        {"zh-CN", "Speech engine and AI will expect Chinese. This improves accuracy, especially for short phrases."},
        {"xx", "Speech engine and AI will expect xx. This improves accuracy, especially for short phrases."},
    };
    for (const auto& [code, caption] : cases) {
        model.setInputLanguage(code);
        EXPECT_EQ(model.inputLanguageCaption(), caption) << code.toStdString();
    }
}

TEST_F(ProfileDetailModelTest, TheDefaultNoteAndTheNoApplicationWarningFollowTheRules)
{
    // The fixture's profile starts without rules, and that is what makes it a default profile.
    EXPECT_TRUE(model.showsDefaultProfileNote());
    EXPECT_FALSE(model.showsNoApplicationWarning());

    // The new rule has an empty application identifier. It is enough to end the default state but
    // names no application, so the note gives way to the warning.
    model.addApp();
    EXPECT_EQ(profileWrites, 1);
    ASSERT_EQ(binding().profile()->detectionRules.size(), 1);
    EXPECT_TRUE(binding().profile()->detectionRules.first().appBundleIdentifier.isEmpty());
    EXPECT_FALSE(model.showsDefaultProfileNote());
    EXPECT_TRUE(model.showsNoApplicationWarning());

    // The empty rule stays in the list beside the new one; a single rule that names an application
    // is enough to silence the warning.
    edit([](quillorna::Profile& profile) { profile.detectionRules.append(rule(QStringLiteral("org.example.Chat"))); });
    EXPECT_FALSE(model.showsNoApplicationWarning());
}

TEST_F(ProfileDetailModelTest, EachFieldIsOneWriteAndTheNameIsKeptAsTyped)
{
    model.setName(QStringLiteral(" Work "));
    model.setOutputLanguage(QStringLiteral("bg-BG"));
    model.setTranslateNatively(true);
    model.setAIPostProcessing(true);
    // Each setter stores its own field at once, so four calls give four writes rather than one
    // combined save.
    EXPECT_EQ(profileWrites, 4);
    const quillorna::Profile stored = *binding().profile();
    // The surrounding spaces survive; trimming on each write would eat a space typed between two
    // words.
    EXPECT_EQ(stored.name, QStringLiteral(" Work "));
    EXPECT_EQ(stored.outputLanguageCode, QStringLiteral("bg-BG"));
    EXPECT_TRUE(stored.translateNatively);
    EXPECT_TRUE(stored.aiPostProcessing);
}

}  // namespace
