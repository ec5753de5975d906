#pragma once

#include "settings/RawValueEnum.h"

namespace quillorna {

// The speech engines a user can select. The live translation engine is not one of them:
// the pipeline picks it when a profile asks for live translation.
enum class STTEngineType {
    appleSpeech,
    whisper,
    parakeet,
    parakeetRealtime,
    openAIRealtime,
    deepgram,
    elevenLabsScribe
};

enum class WhisperModelSize { tiny, base, small, medium, large, largeTurbo };
enum class ParakeetModelVersion { v2, v3 };
enum class ParakeetRealtimeChunkSize { ms160, ms320 };
enum class DeepgramModel { nova3, nova2 };
enum class OpenAIRealtimeModel { miniTranscribe, transcribe, whisperStreaming };
enum class ElevenLabsScribeModel { scribeV2Realtime };
enum class DictationMode { toggle, holdToTalk };

// Whether the program follows the desktop's light or dark scheme or forces one.
enum class AppearanceMode { system, light, dark };

// True for the engines that stream audio to a network service.
bool isCloud(STTEngineType engine);

template <> struct RawValueCases<STTEngineType> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {STTEngineType::appleSpeech, std::string_view("apple_speech")},
        std::pair {STTEngineType::whisper, std::string_view("whisper")},
        std::pair {STTEngineType::parakeet, std::string_view("parakeet")},
        std::pair {STTEngineType::parakeetRealtime, std::string_view("parakeet_realtime")},
        std::pair {STTEngineType::openAIRealtime, std::string_view("openai_realtime")},
        std::pair {STTEngineType::deepgram, std::string_view("deepgram")},
        std::pair {STTEngineType::elevenLabsScribe, std::string_view("elevenlabs_scribe")},
    };
};

template <> struct RawValueCases<WhisperModelSize> {
    static constexpr bool hasJsonForm = true;
    // The raw value is the size part of the on-device model's folder name, hence the
    // mixed separators of the turbo size.
    static constexpr std::array table {
        std::pair {WhisperModelSize::tiny, std::string_view("tiny")},
        std::pair {WhisperModelSize::base, std::string_view("base")},
        std::pair {WhisperModelSize::small, std::string_view("small")},
        std::pair {WhisperModelSize::medium, std::string_view("medium")},
        std::pair {WhisperModelSize::large, std::string_view("large-v3")},
        std::pair {WhisperModelSize::largeTurbo, std::string_view("large-v3_turbo")},
    };
};

template <> struct RawValueCases<ParakeetModelVersion> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {ParakeetModelVersion::v2, std::string_view("v2")},
        std::pair {ParakeetModelVersion::v3, std::string_view("v3")},
    };
};

template <> struct RawValueCases<ParakeetRealtimeChunkSize> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {ParakeetRealtimeChunkSize::ms160, std::string_view("160ms")},
        std::pair {ParakeetRealtimeChunkSize::ms320, std::string_view("320ms")},
    };
};

template <> struct RawValueCases<DeepgramModel> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {DeepgramModel::nova3, std::string_view("nova-3")},
        std::pair {DeepgramModel::nova2, std::string_view("nova-2")},
    };
};

template <> struct RawValueCases<OpenAIRealtimeModel> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {OpenAIRealtimeModel::miniTranscribe, std::string_view("gpt-4o-mini-transcribe")},
        std::pair {OpenAIRealtimeModel::transcribe, std::string_view("gpt-4o-transcribe")},
        std::pair {OpenAIRealtimeModel::whisperStreaming, std::string_view("gpt-realtime-whisper")},
    };
};

template <> struct RawValueCases<ElevenLabsScribeModel> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {ElevenLabsScribeModel::scribeV2Realtime, std::string_view("scribe_v2_realtime")},
    };
};

template <> struct RawValueCases<DictationMode> {
    // Only ever stored as its raw string under its own key.
    static constexpr bool hasJsonForm = false;
    static constexpr std::array table {
        std::pair {DictationMode::toggle, std::string_view("toggle")},
        std::pair {DictationMode::holdToTalk, std::string_view("hold_to_talk")},
    };
};

template <> struct RawValueCases<AppearanceMode> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {AppearanceMode::system, std::string_view("system")},
        std::pair {AppearanceMode::light, std::string_view("light")},
        std::pair {AppearanceMode::dark, std::string_view("dark")},
    };
};

}  // namespace quillorna
