#pragma once

#include "CloudEngineFixture.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"

namespace testing_support {

// Each cloud service's messages as a test plays it: one with a finished segment, and one
// with the text of the segment under way.
template <typename Engine> struct ServiceMessages;

template <> struct ServiceMessages<quillorna::DeepgramEngine> {
    static QString finished(const QString& text) { return deepgramResults(text, true); }
    static QString underWay(const QString& text) { return deepgramResults(text, false); }
};

template <> struct ServiceMessages<quillorna::OpenAIRealtimeEngine> {
    static QString finished(const QString& text)
    {
        return jsonText({{"type", "conversation.item.input_audio_transcription.completed"}, {"item_id", "item-1"},
            {"transcript", text}});
    }
    static QString underWay(const QString& text)
    {
        return jsonText(
            {{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", "item-2"}, {"delta", text}});
    }
};

template <> struct ServiceMessages<quillorna::OpenAITranslateEngine> {
    static QString finished(const QString& text)
    {
        return jsonText({{"type", "session.output_transcript.done"}, {"transcript", text}});
    }
    static QString underWay(const QString& text)
    {
        return jsonText({{"type", "session.output_transcript.delta"}, {"delta", text}});
    }
};

template <> struct ServiceMessages<quillorna::ElevenLabsScribeRealtimeEngine> {
    static QString finished(const QString& text)
    {
        return jsonText({{"message_type", "committed_transcript"}, {"text", text}});
    }
    static QString underWay(const QString& text)
    {
        return jsonText({{"message_type", "partial_transcript"}, {"text", text}});
    }
};

}  // namespace testing_support
