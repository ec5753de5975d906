// How fast the built-in recognizer (PocketSphinx with the US English model) decodes: the
// real-time factor is decoding time divided by the length of the audio, measured on a
// sentence synthesized with flite and sox (as in the tests), fed as 48 kHz stereo float.

#include "platform/MainThread.h"
#include "platform/SpeechRecognition.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using platform::AudioFormat;
using platform::AudioSampleType;

const AudioFormat microphone {48000, 2, AudioSampleType::float32};

QByteArray synthesizedSentence()
{
    return testing_support::synthesizeSpeech(
        QStringLiteral("Please send the report to the team by Friday. The meeting moves to nine in the morning, "
                       "and the budget needs one more review."),
        QStringLiteral("-r 48000 -c 2 -b 32 -e floating-point"), nullptr)
        .value_or(QByteArray());
}

void BM_RecognizerRealTimeFactor(benchmark::State& state)
{
    static const QByteArray speech = synthesizedSentence();
    if (speech.isEmpty()) {
        state.SkipWithError("flite and sox are needed to make the speech sample");
        return;
    }
    const double audioSeconds = double(speech.size()) / microphone.bytesPerFrame() / microphone.sampleRate;
    platform::pocketsphinx::PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!recognizer) {
        state.SkipWithError("no PocketSphinx model for US English");
        return;
    }
    QString lastText;
    // One decoding of the whole sample: feeds it as a microphone would, ends the audio and
    // waits for the final result. Returns the seconds it took.
    auto decode = [&] {
        auto request = std::make_shared<platform::SpeechAudioBufferRecognitionRequest>();
        request->shouldReportPartialResults = true;
        bool finished = false;
        const auto task = recognizer->recognitionTask(request,
            [&](const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>& error) {
                if (result) {
                    lastText = result->formattedString;
                }
                finished = finished || error || (result && result->isFinal);
            });
        QElapsedTimer elapsed;
        elapsed.start();
        const qsizetype bufferBytes = 1024 * microphone.bytesPerFrame();
        for (qsizetype offset = 0; offset < speech.size(); offset += bufferBytes) {
            request->append(platform::AudioBuffer(microphone, speech.mid(offset, bufferBytes)));
        }
        request->endAudio();
        // The results come back as posted events, which wake the loop.
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return double(elapsed.nsecsElapsed()) / 1e9;
    };
    // The first dictation of a session also loads the model; later ones reuse it.
    const double firstDecoding = decode();
    double decodingSeconds = 0;
    for (auto _ : state) {
        decodingSeconds += decode();
    }
    state.counters["audio_seconds"] = audioSeconds;
    state.counters["first_dictation_seconds"] = firstDecoding;
    state.counters["real_time_factor"] = decodingSeconds / (audioSeconds * double(state.iterations()));
    state.SetLabel(lastText.toStdString());
}
BENCHMARK(BM_RecognizerRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

// Words read without a stop, for the long dictations below.
const QString runOnSpeech = QStringLiteral(
    "we started the project in the spring with a small team and a short list of goals the first goal was to make "
    "the system easy to use for people who have never seen it before so we spent the first weeks talking to "
    "users and writing down what they needed the second goal was to keep the costs low which meant that we had "
    "to choose our tools with care and avoid anything that would need a lot of work later the third goal was to "
    "finish before the end of the year and we knew from the start that this would be hard because the team was "
    "small and the list kept growing by the summer we had a first version that people could try and most of them "
    "liked it but they also found many small problems that we had to fix one by one in the fall we moved the "
    "system to the new servers and added the reports that the managers had asked for and in the last weeks of "
    "the year we wrote the guides and trained the people who would support the system after we left it was a "
    "busy year but we learned a lot and we are proud of what the team has done together next year we want to "
    "build on this work and bring the system to two more offices which means that we will need more people and a "
    "larger budget we have already talked to the board about this and they have asked us for a plan by the end "
    "of the first month the plan will show how many people we need in each office how much the new servers will "
    "cost and how long it will take to train the staff we hope to start in the spring and to finish by the end "
    "of the summer");

// Run-on speech of about `seconds`, 16 kHz mono, with the words it says.
std::pair<QByteArray, QString> runOnSpeechOf(double seconds)
{
    const QStringList words = runOnSpeech.split(QLatin1Char(' '));
    // flite reads about four words a second.
    const QString spoken = words.mid(0, std::min<qsizetype>(words.size(), qsizetype(seconds * 4.2))).join(u' ');
    return {testing_support::speechAs16kMono(spoken, nullptr).value_or(QByteArray()), spoken};
}

// A long dictation as the user makes it: the audio comes in as it is spoken, then the user
// stops. Measures
// the time from the end of the audio to the final text, and the accuracy of the final text
// and of the last partial text before it.
void BM_StopToFinalText(benchmark::State& state)
{
    const auto [speech, spoken] = runOnSpeechOf(double(state.range(0)));
    if (speech.isEmpty()) {
        state.SkipWithError("flite and sox are needed to make the speech sample");
        return;
    }
    const AudioFormat format {16000, 1, AudioSampleType::int16};
    platform::pocketsphinx::PocketSphinxRecognition recognition;
    const auto recognizer = recognition.makeRecognizer(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!recognizer) {
        state.SkipWithError("no PocketSphinx model for US English");
        return;
    }
    double stopSeconds = 0;
    double finalRate = 0;
    double partialRate = 0;
    for (auto _ : state) {
        auto request = std::make_shared<platform::SpeechAudioBufferRecognitionRequest>();
        request->shouldReportPartialResults = true;
        QString partial;
        QString finalText;
        bool finished = false;
        const auto task = recognizer->recognitionTask(request,
            [&](const std::optional<platform::SpeechRecognitionResult>& result, const std::optional<QString>& error) {
                if (result && result->isFinal) {
                    finalText = result->formattedString;
                } else if (result) {
                    partial = result->formattedString;
                }
                finished = finished || error || (result && result->isFinal);
            });
        const qsizetype bufferBytes = 1024 * format.bytesPerFrame();
        QElapsedTimer feeding;
        feeding.start();
        for (qsizetype offset = 0; offset < speech.size(); offset += bufferBytes) {
            request->append(platform::AudioBuffer(format, speech.mid(offset, bufferBytes)));
            const qint64 due = qint64(double(offset + bufferBytes) / format.bytesPerFrame() / format.sampleRate * 1000);
            while (feeding.elapsed() < due) {
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
        }
        const QString partialAtStop = partial;
        QElapsedTimer stopping;
        stopping.start();
        request->endAudio();
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        stopSeconds += double(stopping.nsecsElapsed()) / 1e9;
        finalRate += testing_support::wordErrorRate(spoken, finalText);
        partialRate += testing_support::wordErrorRate(spoken, partialAtStop);
    }
    const double runs = double(state.iterations());
    state.counters["audio_seconds"] = double(speech.size()) / format.bytesPerFrame() / format.sampleRate;
    state.counters["stop_to_text_seconds"] = stopSeconds / runs;
    state.counters["final_wer"] = finalRate / runs;
    state.counters["partial_wer_at_stop"] = partialRate / runs;
}
BENCHMARK(BM_StopToFinalText)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
