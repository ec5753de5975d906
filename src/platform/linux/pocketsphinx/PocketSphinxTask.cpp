#include "platform/linux/pocketsphinx/PocketSphinxTask.h"

#include "platform/AudioConverter.h"
#include "platform/MainThread.h"
#include "platform/linux/pocketsphinx/PocketSphinxDecoders.h"
#include "platform/linux/pocketsphinx/UtterancePauses.h"

#include <pocketsphinx.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <thread>

namespace platform::pocketsphinx {
namespace {

// What the acoustic models were trained on.
const AudioFormat decoderFormat {16000, 1, AudioSampleType::int16};
// The recognizer takes the microphone's audio in batches this long: it wakes a few times a
// second, not for every buffer, and decodes a batch in one go while its tables are warm
// (a quarter less CPU time than buffer by buffer). The end of the audio is taken at once,
// however short.
constexpr std::chrono::milliseconds audioBatch {300};
// Partial text is looked up once a batch is decoded, when at least this much new audio went
// in: each batch's words show as soon as they are decoded, and the search's back-trace
// costs little.
constexpr int samplesBetweenPartials = 4800;

struct TaskState {
    std::atomic<bool> isReleased {false};
    std::shared_ptr<SpeechAudioBufferRecognitionRequest> request;
    SpeechRecognitionResultHandler handler;
};

void deliver(const std::shared_ptr<TaskState>& state, std::optional<SpeechRecognitionResult> result,
    std::optional<QString> error = std::nullopt)
{
    postToMain(nullptr, [state, result = std::move(result), error = std::move(error)] {
        // Checked on the main thread, where the task is released.
        if (!state->isReleased) {
            state->handler(result, error);
        }
    });
}

QString joined(const QString& finished, const char* hypothesis)
{
    const QString current = QString::fromUtf8(hypothesis ? hypothesis : "").trimmed();
    if (finished.isEmpty()) {
        return current;
    }
    return current.isEmpty() ? finished : finished + QLatin1Char(' ') + current;
}

class Recognition
{
public:
    Recognition(std::shared_ptr<TaskState> state, ps_decoder_t* decoder)
        : m_state(std::move(state))
        , m_decoder(decoder)
    {
    }

    void run()
    {
        ps_start_utt(m_decoder);
        std::deque<AudioBuffer> batch;
        while (!m_state->isReleased && m_state->request->takeAudio(batch, audioBatch)) {
            for (const AudioBuffer& buffer : batch) {
                decode(buffer);
            }
            batch.clear();
            if (m_samplesSincePartial >= samplesBetweenPartials) {
                reportPartial(joined(m_finishedText, ps_get_hyp(m_decoder, nullptr)));
            }
        }
        ps_end_utt(m_decoder);
        if (m_state->isReleased) {
            return;
        }
        deliver(m_state, SpeechRecognitionResult {joined(m_finishedText, ps_get_hyp(m_decoder, nullptr)), true});
    }

private:
    void decode(const AudioBuffer& buffer)
    {
        if (!m_converter || m_converter->sourceFormat() != buffer.format()) {
            m_converter = AudioConverter::make(buffer.format(), decoderFormat);
            if (!m_converter) {
                return;
            }
        }
        const auto converted = m_converter->convert(buffer);
        if (!converted || converted->isEmpty()) {
            return;
        }
        const auto samples = converted->int16Samples();
        std::span<const std::int16_t> rest = samples;
        while (!rest.empty()) {
            // Up to the end of the buffer, or to a pause where a long utterance may end.
            const std::optional<std::size_t> cut = m_pauses.cutIn(rest);
            const auto part = rest.first(cut.value_or(rest.size()));
            ps_process_raw(m_decoder, part.data(), part.size(), FALSE, FALSE);
            m_samplesSincePartial += int(part.size());
            rest = rest.subspan(part.size());
            if (cut) {
                finishUtterance();
            }
        }

        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        if (m_wasInSpeech && !inSpeech) {
            // The recognizer heard a pause: the utterance ends there.
            finishUtterance();
            m_pauses.startUtterance();
        }
        m_wasInSpeech = ps_get_in_speech(m_decoder) != 0;
    }

    // Ends the recognizer's utterance: its words are settled, and the next one starts
    // fresh. The settled words are partial text still; only the end of the audio makes the
    // final result.
    void finishUtterance()
    {
        ps_end_utt(m_decoder);
        m_finishedText = joined(m_finishedText, ps_get_hyp(m_decoder, nullptr));
        ps_start_utt(m_decoder);
        m_wasInSpeech = false;
        reportPartial(m_finishedText);
    }

    void reportPartial(const QString& text)
    {
        m_samplesSincePartial = 0;
        if (!m_state->request->shouldReportPartialResults || text.isEmpty() || text == m_lastPartial) {
            return;
        }
        m_lastPartial = text;
        deliver(m_state, SpeechRecognitionResult {text, false});
    }

    std::shared_ptr<TaskState> m_state;
    ps_decoder_t* m_decoder;
    std::unique_ptr<AudioConverter> m_converter;
    UtterancePauses m_pauses;
    QString m_finishedText;
    QString m_lastPartial;
    int m_samplesSincePartial = 0;
    bool m_wasInSpeech = false;
};

class PocketSphinxTask final : public SpeechRecognitionTask
{
public:
    explicit PocketSphinxTask(std::shared_ptr<TaskState> state)
        : m_state(std::move(state))
    {
    }
    ~PocketSphinxTask() override
    {
        m_state->isReleased = true;
        m_state->request->stopWaiting();
    }

private:
    std::shared_ptr<TaskState> m_state;
};

}  // namespace

std::unique_ptr<SpeechRecognitionTask> startPocketSphinxTask(const PocketSphinxModel& model,
    std::shared_ptr<PocketSphinxDecoders> decoders, std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
    SpeechRecognitionResultHandler handler)
{
    auto state = std::make_shared<TaskState>();
    state->request = std::move(request);
    state->handler = std::move(handler);
    // The thread holds what it needs, so it may finish after the task was released.
    std::thread([state, model, decoders] {
        // Named so that its share of the program's CPU time can be told apart.
        pthread_setname_np(pthread_self(), "recognizer");
        Decoder decoder = decoders->acquire(model);
        if (!decoder) {
            deliver(state, std::nullopt,
                QStringLiteral("The speech model in %1 could not be loaded.").arg(model.folderName));
            return;
        }
        Recognition(state, decoder.get()).run();
        decoders->release(model, std::move(decoder));
    }).detach();
    return std::make_unique<PocketSphinxTask>(state);
}

}  // namespace platform::pocketsphinx
