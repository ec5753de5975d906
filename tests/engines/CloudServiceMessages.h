/*
 * Pairs each cloud engine type with the JSON its service would send and with a reader for the
 * audio the engine itself sends, so that one typed test can drive several engines through the same
 * three static calls. A test picks the specialization by engine type, sends what finished and
 * underWay build over the local server's connection, and hands received messages to sentAudio. The
 * primary template is only declared, so using an engine without a specialization fails to compile.
 * Nothing here keeps state between calls.
 */
#pragma once

#include "CloudEngineFixture.h"

#include "engines/DeepgramEngine.h"
#include "engines/ElevenLabsScribeRealtimeEngine.h"
#include "engines/OpenAIRealtimeEngine.h"
#include "engines/OpenAITranslateEngine.h"

#include <optional>

namespace testing_support {

// Each cloud service's messages as a test plays it: one with a finished segment, and one
// with the text of the segment under way; and the samples an engine sent in a message of
// its own, nothing when it carries no audio.
template <typename Engine> struct ServiceMessages;

namespace detail {

// The base64 samples under `field` of a JSON message whose `typeField` is `type`.
inline std::optional<QByteArray> base64Audio(
    const LocalWebSocketServer::Message& message, const QString& typeField, const QString& type, const QString& field)
{
    // Nothing is returned rather than an empty array, so a message of another kind stays distinct
    // from an audio message that holds no samples.
    if (message.isBinary) {
        return std::nullopt;
    }
    // Text that is not JSON, or JSON that is not an object, becomes an empty object here; its type
    // then reads as an empty string and fails the comparison below.
    const QJsonObject object = QJsonDocument::fromJson(message.payload).object();
    if (object.value(typeField).toString() != type) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(object.value(field).toString().toLatin1());
}

}  // namespace detail

template <> struct ServiceMessages<quillorna::DeepgramEngine> {
    static QString finished(const QString& text) { return deepgramResults(text, true); }
    static QString underWay(const QString& text) { return deepgramResults(text, false); }
    static std::optional<QByteArray> sentAudio(const LocalWebSocketServer::Message& message)
    {
        // Samples travel as raw binary frames, so the payload is the audio; text frames such as
        // CloseStream give nothing.
        return message.isBinary ? std::optional(message.payload) : std::nullopt;
    }
};

template <> struct ServiceMessages<quillorna::OpenAIRealtimeEngine> {
    static QString finished(const QString& text)
    {
        return jsonText({{"type", "conversation.item.input_audio_transcription.completed"}, {"item_id", "item-1"},
            {"transcript", text}});
    }
    static QString underWay(const QString& text)
    {
        // The id differs from the "item-1" of the finished message, so this text belongs to a new
        // segment and not to the completed one.
        return jsonText(
            {{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", "item-2"}, {"delta", text}});
    }
    static std::optional<QByteArray> sentAudio(const LocalWebSocketServer::Message& message)
    {
        return detail::base64Audio(message, "type", "input_audio_buffer.append", "audio");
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
    static std::optional<QByteArray> sentAudio(const LocalWebSocketServer::Message& message)
    {
        return detail::base64Audio(message, "type", "session.input_audio_buffer.append", "audio");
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
    static std::optional<QByteArray> sentAudio(const LocalWebSocketServer::Message& message)
    {
        // The discriminator is "message_type" here, not "type". The final commit has the same type
        // as a chunk, so it comes back as empty audio, not as nothing.
        return detail::base64Audio(message, "message_type", "input_audio_chunk", "audio_base_64");
    }
};

}  // namespace testing_support
