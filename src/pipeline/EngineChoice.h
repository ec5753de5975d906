#pragma once

#include "settings/EngineChoices.h"
#include "settings/Profile.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace quillorna {

// The user-facing name of an engine type, used in status texts and views.
QString displayName(STTEngineType type);

// The name under which diagnostic lines mention an engine type; it differs from
// displayName() only for the built-in recognizer.
QString logName(STTEngineType type);

// The name under which the live translation engine is announced.
inline const QString realtimeTranslateDisplayName = QStringLiteral("OpenAI Realtime Translate");

// The profile's engine override, else the global engine setting.
STTEngineType effectiveEngineType(const std::optional<Profile>& profile, STTEngineType globalEngine);

// Whether the live translation engine replaces the OpenAI Realtime engine: the profile
// asks for it and the spoken and written languages differ in their first two characters.
bool usesRealtimeTranslate(const std::optional<Profile>& profile, STTEngineType effectiveType, const QString& output);

// Everything the start of one dictation decides about its engine.
struct EngineChoice {
    STTEngineType effectiveType;
    // The spoken and written languages exactly as the profile stores them ("auto"/"en"
    // without a profile).
    QString input;
    QString output;
    bool realtimeTranslate;
    // Whisper translates into English itself: spoken language known, not English, written "en".
    bool whisperTranslateTask;
    QLocale locale;
    QString displayName;
    bool isCloud;
};

EngineChoice chooseEngine(const std::optional<Profile>& profile, STTEngineType globalEngine);

}  // namespace quillorna
