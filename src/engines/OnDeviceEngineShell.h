#pragma once

#include "engines/OnDeviceCapture.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class Clock;
}

namespace quillorna {

class AppSettings;
class AudioCaptureService;

// What an on-device engine runs on, apart from its runtime: the microphone, the settings and
// the clock.
struct OnDeviceServices {
    AudioCaptureService& capture;
    AppSettings& settings;
    platform::Clock& clock;

    // This system's microphone, settings and clock.
    static OnDeviceServices ofThisSystem();
};

// What the on-device engines do the same way around their own recognizer, on the engine's
// `Protocol`: what they run on, the microphone of their dictations, the dictation under way
// and the opening of its capture, and the one model load at a time. `Runtime` is the engine's
// runtime, `Dictation` its dictation (an OnDeviceDictation). Each engine keeps its own order
// of tearing down. Lives on the main thread.
template <typename Protocol, typename Runtime, typename Dictation> class OnDeviceEngineShell : public Protocol
{
public:
    bool isTranscribing() const override { return m_capture.isTranscribing(); }
    std::optional<QString> transcriptionUnavailableReason() const override
    {
        return m_runtime.transcriptionUnavailableReason();
    }

    bool isLoading() const { return m_isLoading; }
    // Rebuilds the capture after the audio engine raised during a reconfiguration.
    QCoro::Task<> restartCapture() { return m_capture.restartCapture(); }

protected:
    OnDeviceEngineShell(
        AudioCaptureService& capture, AppSettings& settings, Runtime& runtime, platform::Clock& clock, QString tag)
        : m_settings(settings)
        , m_runtime(runtime)
        , m_clock(clock)
        , m_capture(capture, std::move(tag))
    {
    }

    // An engine on this system's microphone, settings, runtime and clock.
    template <typename Engine> static std::unique_ptr<Engine> makeEngine()
    {
        const OnDeviceServices services = OnDeviceServices::ofThisSystem();
        return std::make_unique<Engine>(services.capture, services.settings, Runtime::shared(), services.clock);
    }

    AppSettings& settings() const { return m_settings; }
    Runtime& runtime() const { return m_runtime; }
    platform::Clock& clock() const { return m_clock; }
    OnDeviceCapture& capture() { return m_capture; }

    // The dictation under way, or none.
    const std::shared_ptr<Dictation>& currentDictation() const { return m_dictation; }
    // Ends the dictation's part here: none is under way any more.
    std::shared_ptr<Dictation> takeDictation() { return std::exchange(m_dictation, nullptr); }

    // Makes `dictation` the one under way and opens the microphone for it. A capture start
    // that fails ends the dictation, when it still is the one under way, and is thrown on.
    // True when it still is the one under way once the microphone runs; false also when the
    // engine went meanwhile.
    QCoro::Task<bool> startDictation(std::shared_ptr<Dictation> dictation)
    {
        QPointer<OnDeviceCapture> alive(&m_capture);
        m_dictation = dictation;
        m_capture.beginDictation();
        try {
            co_await m_capture.startCapture();
        } catch (...) {
            if (alive && m_dictation == dictation) {
                abandonDictation();
            }
            throw;
        }
        co_return alive&& m_dictation == dictation;
    }

    // Nothing of a dictation that could not start, or of a gone engine, stays running.
    void abandonDictation()
    {
        if (const auto dictation = takeDictation()) {
            m_capture.abandon(*dictation);
        }
    }

    // Runs one model load: `isLoading()` from now until it ended, however it ends. The
    // recognizer `make` made, or none when the engine went meanwhile; throws what it throws.
    template <typename Recognizer>
    QCoro::Task<std::shared_ptr<Recognizer>> load(std::function<QCoro::Task<std::shared_ptr<Recognizer>>()> make)
    {
        QPointer<OnDeviceCapture> alive(&m_capture);
        m_isLoading = true;
        std::shared_ptr<Recognizer> recognizer;
        try {
            recognizer = co_await make();
        } catch (...) {
            if (alive) {
                m_isLoading = false;
            }
            throw;
        }
        if (!alive) {
            co_return std::shared_ptr<Recognizer>();
        }
        m_isLoading = false;
        co_return recognizer;
    }

private:
    AppSettings& m_settings;
    Runtime& m_runtime;
    platform::Clock& m_clock;
    OnDeviceCapture m_capture;
    bool m_isLoading = false;
    std::shared_ptr<Dictation> m_dictation;
};

}  // namespace quillorna
