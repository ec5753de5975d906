/*
 * Settles which engine a dictation uses, under which name, and whether that engine also
 * translates. chooseEngine() fixes the engine type and the two languages first, because both
 * translation flags, the locale and the name are worked out from them. The functions keep no
 * state, so a changed profile or setting takes effect only when a new choice is made.
 */
#include "pipeline/EngineChoice.h"

namespace quillorna {

QString displayName(STTEngineType type)
{
    switch (type) {
    case STTEngineType::appleSpeech:
        // What really recognizes: the stored value keeps the name of another system.
        return QStringLiteral("Built-in (PocketSphinx)");
    case STTEngineType::whisper:
        return QStringLiteral("Whisper (local, offline)");
    case STTEngineType::parakeet:
        return QStringLiteral("NVIDIA Parakeet TDT");
    case STTEngineType::parakeetRealtime:
        return QStringLiteral("Parakeet Live (English)");
    case STTEngineType::openAIRealtime:
        return QStringLiteral("OpenAI Realtime (cloud)");
    case STTEngineType::deepgram:
        return QStringLiteral("Deepgram Nova-3");
    case STTEngineType::elevenLabsScribe:
        return QStringLiteral("ElevenLabs Scribe v2 Realtime");
    }
    // Reached only by a value outside the enumerators; a new engine needs its own case or it shows
    // an empty name.
    return QString();
}

QString logName(STTEngineType type)
{
    return type == STTEngineType::appleSpeech ? QStringLiteral("Apple Speech") : displayName(type);
}

STTEngineType effectiveEngineType(const std::optional<Profile>& profile, STTEngineType globalEngine)
{
    if (profile && profile->engineOverride) {
        return *profile->engineOverride;
    }
    return globalEngine;
}

bool usesRealtimeTranslate(const std::optional<Profile>& profile, STTEngineType effectiveType, const QString& output)
{
    if (!profile || !profile->translateNatively || effectiveType != STTEngineType::openAIRealtime) {
        return false;
    }
    // Neither value names a language to translate into.
    if (output.isEmpty() || output == u"auto") {
        return false;
    }
    // "en-US" and "en-GB" count as the same language, "de" and "en-US" do not. A spoken "auto"
    // differs from "en" and so does translate.
    return profile->inputLanguageCode.left(2) != output.left(2);
}

EngineChoice chooseEngine(const std::optional<Profile>& profile, STTEngineType globalEngine)
{
    EngineChoice choice;
    choice.effectiveType = effectiveEngineType(profile, globalEngine);
    choice.input = profile ? profile->inputLanguageCode : QStringLiteral("auto");
    choice.output = profile ? profile->outputLanguageCode : QStringLiteral("en");
    choice.realtimeTranslate = usesRealtimeTranslate(profile, choice.effectiveType, choice.output);
    // The written language must be exactly "en", while any spoken code starting with "en", in
    // either case, counts as English: "de" to "en" sets the flag, "EN-gb" to "en" does not. It
    // never joins realtimeTranslate, which needs another engine.
    choice.whisperTranslateTask = choice.effectiveType == STTEngineType::whisper && choice.output == u"en"
        && choice.input != u"auto" && !choice.input.toLower().startsWith(u"en");
    // "auto" is no locale name, so the application's default locale stands in.
    choice.locale = choice.input == u"auto" ? QLocale() : QLocale(choice.input);
    choice.displayName = choice.realtimeTranslate ? realtimeTranslateDisplayName : displayName(choice.effectiveType);
    choice.isCloud = isCloud(choice.effectiveType);
    return choice;
}

}  // namespace quillorna
