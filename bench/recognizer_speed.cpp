// How fast the built-in recognizer (PocketSphinx with the US English model) decodes: the
// real-time factor is decoding time divided by the length of the audio, measured on a
// sentence synthesized with flite and sox (as in the tests), fed as 48 kHz stereo float.

#include "platform/MainThread.h"
#include "platform/SpeechRecognition.h"
#include "platform/linux/pocketsphinx/PocketSphinxRecognition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using platform::AudioFormat;
using platform::AudioSampleType;

const AudioFormat microphone {48000, 2, AudioSampleType::float32};

QByteArray synthesizedSentence()
{
    QTemporaryDir folder;
    const QString wave = folder.filePath(QStringLiteral("speech.wav"));
    const QString raw = folder.filePath(QStringLiteral("speech.raw"));
    if (QProcess::execute(QStringLiteral("flite"),
            {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"),
                QStringLiteral("Please send the report to the team by Friday. The meeting moves to nine in the "
                               "morning, and the budget needs one more review."),
                QStringLiteral("-o"), wave})
            != 0
        || QProcess::execute(QStringLiteral("sox"),
               {wave, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
                   QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"), QStringLiteral("floating-point"),
                   QStringLiteral("-t"), QStringLiteral("raw"), raw})
            != 0) {
        return {};
    }
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
